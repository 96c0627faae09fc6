#include "objexport/obj_export.h"

#include "common/little_endian.h"
#include "model/materials.h"
#include "model/output_bounds.h"

#include <charconv>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

void appendFormat(std::string* out, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

void appendFormat(std::string* out, const char* format, ...)
{
    char buffer[128];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    if (n > 0)
        out->append(buffer, size_t(n) < sizeof(buffer) ? size_t(n) : sizeof(buffer) - 1);
}

// Longest text of one number: a float in %g form ("-1.23457e+38") or a 64-bit index.
constexpr size_t kNumberChars = 20;

// Writes value as formatObjFloat gives it, then separator, at p (room for kNumberChars + 1 characters); returns
// the end.
char* putFloat(char* p, float value, char separator)
{
    // The C library's %g differs between systems (a negative NaN is "nan" on Windows); to_chars gives the same
    // text everywhere.
    char* end = std::to_chars(p, p + kNumberChars, double(value), std::chars_format::general, 6).ptr;
    *end = separator;
    return end + 1;
}

// Writes "<separator><index>/<index>" at p (room for 2 * kNumberChars + 2 characters); returns the end.
char* putFaceCorner(char* p, char separator, uint64_t index)
{
    *p++ = separator;
    char* digits = p;
    p = std::to_chars(p, p + kNumberChars, index).ptr;
    const size_t length = size_t(p - digits);
    *p++ = '/';
    std::memcpy(p, digits, length);
    return p + length;
}

// Most bytes the OBJ text of models can take, every line at its longest (a material name counted as 64
// characters), so that the text is built without growing its buffer.
size_t objTextCapacity(const std::vector<const SrcModel*>& models)
{
    size_t bytes = 0;
    for (const SrcModel* m : models)
        for (const SrcGeometry& g : m->geometries) {
            size_t vertexLine = 0;
            if (srcHasComponent(g.declaration, kComponentPosition))
                vertexLine += 2 + 3 * (kNumberChars + 1) + 1; // "v x\ty\tz\t\n"
            if (srcHasComponent(g.declaration, kComponentTexCoord0))
                vertexLine += 3 + 2 * (kNumberChars + 1); // "vt u v\n"
            bytes += 2 + size_t(g.vertexCount) * vertexLine;
            bytes += 8 + 64 + size_t(g.indexCount / 3) * (1 + 3 * (2 * kNumberChars + 2) + 1);
        }
    return bytes;
}

} // namespace

std::string formatObjFloat(float value)
{
    char text[kNumberChars + 1];
    return std::string(text, putFloat(text, value, ' ') - 1);
}

std::vector<const SrcModel*> chooseObjModels(const SrcDrawable& drawable)
{
    std::vector<const SrcModel*> models;
    for (uint32_t level = 0; level < 3; ++level) {
        const SrcLodList& lod = drawable.lods[level];
        if (!lod.present)
            continue;
        for (size_t i = 0; i < lod.models.size() && i < 3; ++i)
            if (lod.models[i] >= 0 && models.size() < 2)
                models.push_back(&drawable.models[size_t(lod.models[i])]);
    }
    return models;
}

std::string buildMtlText(const SrcDrawable& drawable, const Settings& settings)
{
    std::string text;
    for (const SrcShader& shader : drawable.shaderGroup.shaders) {
        ShaderTextures t = findShaderTextures(shader);
        appendFormat(&text, "newmtl %" PRIu32 "-%" PRIu32 "\n", shader.nameHash, shader.fileNameHash);
        if (t.diffuse)
            text += std::string("\tmap_Ka ") + t.diffuse + "\n";
        if (settings.bExportNormalMap && t.normalMap)
            text += std::string("\tmap_bump ") + t.normalMap + "\n";
    }
    return text;
}

bool planObjExport(const SrcDrawable& drawable, ObjPlan* plan, std::string* whyNot)
{
    *plan = ObjPlan();
    plan->drawable = &drawable;
    plan->models = chooseObjModels(drawable);
    for (const SrcModel* m : plan->models)
        for (const SrcGeometry& g : m->geometries) {
            const SrcVertexDeclaration& d = g.declaration;
            bool positionFits = !srcHasComponent(d, kComponentPosition) || srcVertexSpanFits(g, 0, 12);
            bool uvFits = !srcHasComponent(d, kComponentTexCoord0) ||
                          srcVertexSpanFits(g, d.standardOffset[kComponentTexCoord0], 8);
            if (!positionFits || !uvFits) {
                if (whyNot)
                    *whyNot = "a vertex position or texture coordinate lies past the vertex data's block";
                return false;
            }
        }
    plan->bound = drawableRecordsBound(drawable) + modelVisitsBound(plan->models);
    return true;
}

std::string buildObjText(const ObjPlan& plan)
{
    const SrcDrawable& drawable = *plan.drawable;
    const std::vector<const SrcModel*>& models = plan.models;
    std::string out;
    out.reserve(objTextCapacity(models));
    for (const SrcModel* m : models)
        for (const SrcGeometry& g : m->geometries) {
            out += "\n\n";
            const SrcVertexDeclaration& d = g.declaration;
            bool hasPosition = srcHasComponent(d, kComponentPosition);
            bool hasUv = srcHasComponent(d, kComponentTexCoord0);
            uint32_t uvOffset = d.standardOffset[kComponentTexCoord0];
            for (uint32_t i = 0; i < g.vertexCount; ++i) {
                const uint8_t* v = srcVertex(g, i);
                // Each line is put together in line and appended with one call.
                char line[8 + 3 * (kNumberChars + 1)];
                if (hasPosition) {
                    char* p = line;
                    *p++ = 'v';
                    *p++ = ' ';
                    p = putFloat(p, loadLeF32(v), '\t');
                    p = putFloat(p, loadLeF32(v + 4), '\t');
                    p = putFloat(p, loadLeF32(v + 8), '\t');
                    *p++ = '\n';
                    out.append(line, size_t(p - line));
                }
                if (hasUv) {
                    char* p = line;
                    *p++ = 'v';
                    *p++ = 't';
                    *p++ = ' ';
                    p = putFloat(p, loadLeF32(v + uvOffset), ' ');
                    p = putFloat(p, -loadLeF32(v + uvOffset + 4), '\n');
                    out.append(line, size_t(p - line));
                }
            }
        }

    uint64_t base = 1;
    for (const SrcModel* m : models)
        for (uint32_t gi = 0; gi < m->geometries.size(); ++gi) {
            const SrcGeometry& g = m->geometries[gi];
            // The material name is the shader's diffuse texture name; without one no usemtl line is written.
            const SrcShader* shader = srcShaderFor(drawable, *m, gi);
            const char* material = shader ? findShaderTextures(*shader).diffuse : nullptr;
            if (material) {
                out += "usemtl ";
                out += material;
                out += '\n';
            }
            for (uint32_t t = 0; t < g.indexCount / 3; ++t) {
                uint64_t a = base + srcIndex(g, 3 * t), b = base + srcIndex(g, 3 * t + 1),
                         c = base + srcIndex(g, 3 * t + 2);
                char line[4 + 3 * (2 * kNumberChars + 2)];
                char* p = line;
                *p++ = 'f';
                p = putFaceCorner(p, ' ', a);
                p = putFaceCorner(p, '\t', b);
                p = putFaceCorner(p, '\t', c);
                *p++ = '\n';
                out.append(line, size_t(p - line));
            }
            base += g.vertexCount;
        }
    return out;
}

void buildObjExport(const ObjPlan& plan, const Settings& settings, std::string* mtl, std::string* obj)
{
    *obj = buildObjText(plan);
    *mtl = buildMtlText(*plan.drawable, settings);
}

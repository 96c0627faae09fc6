#include "objexport/obj_export.h"

#include "common/little_endian.h"
#include "model/materials.h"
#include "model/output_bounds.h"

#include <charconv>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>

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

} // namespace

std::string formatObjFloat(float value)
{
    // The C library's %g differs between systems (a negative NaN is "nan" on Windows); to_chars gives the same
    // text everywhere.
    char buffer[64];
    std::to_chars_result r = std::to_chars(buffer, buffer + sizeof(buffer), double(value), std::chars_format::general, 6);
    return std::string(buffer, r.ptr);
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
    for (const SrcModel* m : models)
        for (const SrcGeometry& g : m->geometries) {
            out += "\n\n";
            const SrcVertexDeclaration& d = g.declaration;
            bool hasPosition = srcHasComponent(d, kComponentPosition);
            bool hasUv = srcHasComponent(d, kComponentTexCoord0);
            uint32_t uvOffset = d.standardOffset[kComponentTexCoord0];
            for (uint32_t i = 0; i < g.vertexCount; ++i) {
                const uint8_t* v = srcVertex(g, i);
                if (hasPosition)
                    out += "v " + formatObjFloat(loadLeF32(v)) + "\t" + formatObjFloat(loadLeF32(v + 4)) + "\t" +
                           formatObjFloat(loadLeF32(v + 8)) + "\t\n";
                if (hasUv)
                    out += "vt " + formatObjFloat(loadLeF32(v + uvOffset)) + " " +
                           formatObjFloat(-loadLeF32(v + uvOffset + 4)) + "\n";
            }
        }

    uint64_t base = 1;
    for (const SrcModel* m : models)
        for (uint32_t gi = 0; gi < m->geometries.size(); ++gi) {
            const SrcGeometry& g = m->geometries[gi];
            // The material name is the shader's diffuse texture name; without one no usemtl line is written.
            const SrcShader* shader = srcShaderFor(drawable, *m, gi);
            const char* material = shader ? findShaderTextures(*shader).diffuse : nullptr;
            if (material)
                out += std::string("usemtl ") + material + "\n";
            for (uint32_t t = 0; t < g.indexCount / 3; ++t) {
                uint64_t a = base + srcIndex(g, 3 * t), b = base + srcIndex(g, 3 * t + 1),
                         c = base + srcIndex(g, 3 * t + 2);
                appendFormat(&out, "f %" PRIu64 "/%" PRIu64 "\t%" PRIu64 "/%" PRIu64 "\t%" PRIu64 "/%" PRIu64 "\n", a,
                             a, b, b, c, c);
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

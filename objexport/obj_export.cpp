#include "objexport/obj_export.h"

#include "common/little_endian.h"
#include "common/parallel_parts.h"
#include "model/materials.h"

#include <algorithm>
#include <charconv>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <utility>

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

constexpr size_t kNumberChars = kObjNumberChars;

// The bytes of v in the opposite order.
inline uint64_t reverseBytes(uint64_t v)
{
    v = ((v & 0x00FF00FF00FF00FFu) << 8) | ((v >> 8) & 0x00FF00FF00FF00FFu);
    v = ((v & 0x0000FFFF0000FFFFu) << 16) | ((v >> 16) & 0x0000FFFF0000FFFFu);
    return (v << 32) | (v >> 32);
}

// Eight characters as one number, the first character in the lowest byte, on a host of either byte order.
inline uint64_t loadChars8(const char* p)
{
    return loadLe64(reinterpret_cast<const uint8_t*>(p));
}

inline void storeChars8(char* p, uint64_t v)
{
    storeLe64(reinterpret_cast<uint8_t*>(p), v);
}

// The %g text of value from the exact value rounded to six significant digits.
char* putFloatByPrecision(char* p, float value)
{
    // The C library's %g differs between systems (a negative NaN is "nan" on Windows); to_chars gives the same
    // text everywhere.
    return std::to_chars(p, p + kNumberChars, double(value), std::chars_format::general, 6).ptr;
}

// Writes "<index>/<index>" at p (room for 2 * kNumberChars + 1 characters); returns the end.
char* putCornerText(char* p, uint64_t index)
{
    char digits[kNumberChars] = {};
    const size_t length = size_t(std::to_chars(digits, digits + sizeof(digits), index).ptr - digits);
    if (length <= 8) {
        // Indices of up to eight digits (all but the largest models) are copied eight bytes at a time, which costs
        // no library call; the bytes past the digits are overwritten or lie past the text's end.
        std::memcpy(p, digits, 8);
        p[length] = '/';
        std::memcpy(p + 1 + length, digits, 8);
    } else {
        std::memcpy(p, digits, length);
        p[length] = '/';
        std::memcpy(p + 1 + length, digits, length);
    }
    return p + 1 + 2 * length;
}

// Writes value as putObjFloat does, then separator, at p (room for kNumberChars + 1 characters); returns the end.
char* putFloat(char* p, float value, char separator)
{
    char* end = putObjFloat(p, value);
    *end = separator;
    return end + 1;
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

// The texts "<index>/<index>" of recently written face corners, by index. A vertex is a corner of about six faces,
// which mostly lie near each other in the index list, so that most corners cost one table look-up.
class RecentCornerTexts {
public:
    // Writes "<separator><index>/<index>" at p (room for 2 * kNumberChars + 2 characters); returns the end.
    char* put(char* p, char separator, uint64_t index)
    {
        *p++ = separator;
        if (index > kLargestIndex)
            return putCornerText(p, index);
        Entry& e = entries_[index & (kEntries - 1)];
        if (e.index != index) {
            // Written in place, then kept; the bytes copied past the text are overwritten or cut off later.
            char* end = putCornerText(p, index);
            std::memcpy(e.text, p, sizeof(e.text));
            e.length = uint32_t(end - p);
            e.index = index;
            return end;
        }
        std::memcpy(p, e.text, sizeof(e.text));
        return p + e.length;
    }

private:
    // Indices of up to eight digits, whose texts have at most 17 characters. Every entry starts as the text of
    // index 0.
    static constexpr uint64_t kLargestIndex = 99999999;
    struct Entry {
        uint64_t index = 0;
        uint32_t length = 3;
        char text[20] = {'0', '/', '0'};
    };
    static_assert(sizeof(Entry::text) <= 2 * kNumberChars + 1, "put copies a whole entry's text into the caller's room");
    static constexpr size_t kEntries = 1024;
    std::vector<Entry> entries_ = std::vector<Entry>(kEntries);
};

// A text built straight into the bytes of a vector, whose capacity is reserved once. The vector's size runs ahead
// of the text by at most one step of zeroed bytes, so the zeroing stays near the text's own length; each piece is
// written through the pointer that room() returns, after asking it for the piece's longest length, and finish()
// cuts the vector back to the text. room() keeps any write inside the vector's size, and it also stays correct
// (growing the vector, at the cost of a copy) if a text ever outgrew the reserved capacity.
class TextBytes {
public:
    TextBytes(std::vector<uint8_t>* bytes, size_t capacity) : bytes_(bytes)
    {
        bytes_->clear();
        bytes_->reserve(capacity);
        end_ = limit_ = begin();
    }

    // Room for at least n characters at the text's end; the caller writes there and hands the new end to advance.
    char* room(size_t n)
    {
        if (size_t(limit_ - end_) < n)
            grow(n);
        return end_;
    }
    void advance(char* end) { end_ = end; }

    void append(const char* text, size_t n)
    {
        std::memcpy(room(n), text, n);
        end_ += n;
    }

    void finish() { bytes_->resize(used()); }

private:
    static constexpr size_t kStep = 32 * 1024;

    size_t used() const { return size_t(end_ - begin()); }
    char* begin() const { return reinterpret_cast<char*>(bytes_->data()); }

    void grow(size_t n)
    {
        const size_t used = this->used();
        const size_t stepped = used + kStep < bytes_->capacity() ? used + kStep : bytes_->capacity();
        bytes_->resize(stepped > used + n ? stepped : used + n);
        end_ = begin() + used;
        limit_ = begin() + bytes_->size();
    }

    std::vector<uint8_t>* bytes_;
    char* end_ = nullptr;
    char* limit_ = nullptr;
};

} // namespace

std::string formatObjFloat(float value)
{
    char text[kNumberChars];
    return std::string(text, putObjFloat(text, value));
}

// The precision call rounds the exact value to six digits, which costs about twice the shortest round-trip digits
// of the float. Those digits decide the same rounding for every normal float but one kind:
// - at most 6 digits: the exact value lies within half a float step (a relative 2^-24) of them, far inside their
//   six-digit rounding interval (a relative 5e-7 at least);
// - 8 or 9 digits: a rounding boundary (a 7-digit decimal ending in 5) at or between the exact value and the
//   digits would read back as the same float and so be shorter; both lie on the same side of every boundary;
// - 7 digits not ending in 5: such a boundary would read back as the same float and lie closer to the exact value,
//   and the shortest digits are the closest ones of their length;
// - 7 digits ending in 5: the digits are a boundary themselves and only the exact value tells the side.
// Subnormals fall outside the first case (their float step is large against their value); they, the ties,
// infinities and NaNs take the precision call.
char* putObjFloat(char* p, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    const uint32_t magnitudeBits = bits & 0x7FFFFFFFu;
    if (magnitudeBits - 0x00800000u >= 0x7F800000u - 0x00800000u) {
        if (magnitudeBits != 0)
            return putFloatByPrecision(p, value);
        *p = '-';
        p += bits >> 31;
        *p++ = '0';
        return p;
    }

    // The shortest digits of the magnitude: "d.ddde+XX" or "de+XX", at most 9 digits, and always two exponent
    // digits for a normal float. What follows works on the digits eight at a time, one character a byte (the first
    // in the lowest byte), with few branches: the digits of mesh data are random.
    float magnitude;
    std::memcpy(&magnitude, &magnitudeBits, sizeof(magnitude));
    char shortest[32];
    const char* end =
        std::to_chars(shortest, shortest + sizeof(shortest), magnitude, std::chars_format::scientific).ptr;
    const int absExponent = 10 * (end[-2] - '0') + (end[-1] - '0');
    int exponent = end[-3] == '-' ? -absExponent : absExponent;
    const int count = end - shortest > 5 ? int(end - shortest) - 5 : 1;

    // The first 8 digits, '0' past the last one.
    constexpr uint64_t kZeros = 0x3030303030303030u;
    constexpr uint64_t kSix = 0x0000FFFFFFFFFFFFu;
    uint64_t digits = (loadChars8(shortest + 1) & ~uint64_t(0xFF)) | uint8_t(shortest[0]);
    const uint64_t kept = count >= 8 ? ~uint64_t(0) : (uint64_t(1) << (8 * count)) - 1;
    digits = (digits & kept) | (kZeros & ~kept);
    const unsigned seventh = unsigned(digits >> 48) & 0xFF;
    if (count == 7 && seventh == '5')
        return putFloatByPrecision(p, value);

    // Six digits, plus one in the last place when the rest of the shortest digits is at least half of it (a tie
    // among them went to the exact value above). The digits are reversed so that the carry runs upwards: each
    // digit value is raised by 0xF6, so that a 9 becomes 0xFF and passes the carry on, wrapping to 0; the bytes
    // that did not wrap get their 0xF6 back. The seventh byte catches a carry out of the first digit (999999
    // rounding up), which then reads 100000 and raises the exponent.
    uint64_t reversed = reverseBytes((digits & kSix) << 16) - (kZeros & kSix);
    reversed += 0x00F6F6F6F6F6F6F6u + (seventh >= '5');
    reversed -= ((reversed & 0x0080808080808080u) >> 7) * 0xF6;
    const uint64_t carry = reversed >> 48;
    exponent += int(carry);
    reversed |= carry << 40;
    const uint64_t six = (reverseBytes(reversed) >> 16) + (kZeros & kSix);
    // Without trailing zeros: one more than the place of the last digit that is not 0 (the first one never is).
    const uint64_t nonZero = six ^ (kZeros & kSix);
    int length = 1;
    for (int i = 1; i < 6; ++i)
        length += (nonZero >> (8 * i)) != 0;

    // %g: fixed notation for exponents -4 to 5, otherwise d.ddddde±XX; no trailing zeros and no bare point. Each
    // branch stores eight characters at once (within the kNumberChars the caller gives) and keeps those it needs.
    *p = '-';
    p += bits >> 31;
    if (exponent >= 0 && exponent < 6) {
        // The first exponent + 1 digits, the point, the rest.
        const int whole = exponent + 1;
        const uint64_t low = (uint64_t(1) << (8 * whole)) - 1;
        storeChars8(p, (six & low) | (uint64_t('.') << (8 * whole)) | ((six & ~low) << 8));
        return p + (length <= whole ? whole : length + 1);
    }
    if (exponent < 0 && exponent >= -4) {
        // "0.", -exponent - 1 zeros, the digits.
        const int lead = 1 - exponent;
        storeChars8(p, 0x3030303030302E30u);
        storeChars8(p + lead, six);
        return p + lead + length;
    }
    storeChars8(p, (six & 0xFF) | (uint64_t('.') << 8) | ((six & ~uint64_t(0xFF)) << 8));
    p += length == 1 ? 1 : length + 1;
    const int e = exponent < 0 ? -exponent : exponent;
    p[0] = 'e';
    p[1] = exponent < 0 ? '-' : '+';
    p[2] = char('0' + e / 10);
    p[3] = char('0' + e % 10);
    return p + 4;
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

namespace {

// The material name of geometry gi of m: its shader's diffuse texture name, or null for no usemtl line.
const char* objMaterial(const SrcDrawable& drawable, const SrcModel& m, uint32_t gi)
{
    const SrcShader* shader = srcShaderFor(drawable, m, gi);
    return shader ? findShaderTextures(*shader).diffuse : nullptr;
}

// Lengths of names, each measured once however many records share it.
class NameLengths {
public:
    uint64_t of(const char* name)
    {
        auto found = lengths_.find(name);
        if (found == lengths_.end())
            found = lengths_.emplace(name, uint64_t(std::strlen(name))).first;
        return found->second;
    }

private:
    std::unordered_map<const char*, uint64_t> lengths_;
};

// Decimal digits of n.
uint64_t digitsOf(uint64_t n)
{
    uint64_t digits = 1;
    for (; n >= 10; n /= 10)
        ++digits;
    return digits;
}

// Longest lines of the MTL text: "newmtl <u32>-<u32>\n", "\tmap_Ka <name>\n" and "\tmap_bump <name>\n".
constexpr uint64_t kNewMaterialLine = 7 + 10 + 1 + 10 + 1;
constexpr uint64_t kDiffuseLine = 8 + 1;
constexpr uint64_t kNormalMapLine = 10 + 1;
// Longest vertex lines, "v x\ty\tz\t\n" and "vt u v\n", and the fixed share of a face line "f a/a\tb/b\tc/c\n".
constexpr uint64_t kPositionLine = 2 + 3 * (kObjFloatChars + 1) + 1;
constexpr uint64_t kUvLine = 3 + 2 * (kObjFloatChars + 1);
constexpr uint64_t kFaceLineFixed = 2 + 3 * 2;
// "usemtl <name>\n" and the "\n\n" opening each geometry's vertices.
constexpr uint64_t kUseMaterialLine = 7 + 1;
constexpr uint64_t kGeometryOpening = 2;

uint64_t mtlTextBound(const SrcDrawable& drawable, const Settings& settings, NameLengths* names)
{
    uint64_t bytes = 0;
    for (const SrcShader& shader : drawable.shaderGroup.shaders) {
        const ShaderTextures t = findShaderTextures(shader);
        bytes += kNewMaterialLine;
        if (t.diffuse)
            bytes += kDiffuseLine + names->of(t.diffuse);
        if (settings.bExportNormalMap && t.normalMap)
            bytes += kNormalMapLine + names->of(t.normalMap);
    }
    return bytes;
}

// Every corner is numbered below one plus the vertices of all geometries, so no corner has more digits than that.
uint64_t objTextBound(const SrcDrawable& drawable, const std::vector<const SrcModel*>& models, NameLengths* names)
{
    uint64_t vertices = 0;
    for (const SrcModel* m : models)
        for (const SrcGeometry& g : m->geometries)
            vertices += g.vertexCount;
    const uint64_t faceLine = kFaceLineFixed + 6 * digitsOf(vertices + 1);
    uint64_t bytes = 0;
    for (const SrcModel* m : models)
        for (uint32_t gi = 0; gi < m->geometries.size(); ++gi) {
            const SrcGeometry& g = m->geometries[gi];
            const SrcVertexDeclaration& d = g.declaration;
            const uint64_t vertexLines = (srcHasComponent(d, kComponentPosition) ? kPositionLine : 0) +
                                         (srcHasComponent(d, kComponentTexCoord0) ? kUvLine : 0);
            bytes += kGeometryOpening + uint64_t(g.vertexCount) * vertexLines + uint64_t(g.indexCount / 3) * faceLine;
            if (const char* material = objMaterial(drawable, *m, gi))
                bytes += kUseMaterialLine + names->of(material);
        }
    return bytes;
}

} // namespace

bool planObjExport(const SrcDrawable& drawable, const Settings& settings, ObjPlan* plan, std::string* whyNot)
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
    NameLengths names;
    plan->mtlBound = mtlTextBound(drawable, settings, &names);
    plan->objBound = objTextBound(drawable, plan->models, &names);
    return true;
}

namespace {

// How one geometry's vertices are read for their lines.
struct VertexLineSource {
    bool hasPosition;
    bool hasUv;
    uint32_t uvOffset;
};

VertexLineSource vertexLineSource(const SrcGeometry& g)
{
    const SrcVertexDeclaration& d = g.declaration;
    return {srcHasComponent(d, kComponentPosition), srcHasComponent(d, kComponentTexCoord0),
            d.standardOffset[kComponentTexCoord0]};
}

// Longest lines of one vertex ("v x\ty\tz\t\n" and "vt u v\n") and of one face ("f a/a\tb/b\tc/c\n").
constexpr size_t kVertexLines = 5 + 5 * (kNumberChars + 1) + 1;
constexpr size_t kFaceLine = 2 + 3 * (2 * kNumberChars + 2);

// Writes the lines of vertex i at p (room for kVertexLines characters); returns the end.
char* putVertexLines(char* p, const SrcGeometry& g, const VertexLineSource& s, uint32_t i)
{
    const uint8_t* v = srcVertex(g, i);
    if (s.hasPosition) {
        *p++ = 'v';
        *p++ = ' ';
        p = putFloat(p, loadLeF32(v), '\t');
        p = putFloat(p, loadLeF32(v + 4), '\t');
        p = putFloat(p, loadLeF32(v + 8), '\t');
        *p++ = '\n';
    }
    if (s.hasUv) {
        *p++ = 'v';
        *p++ = 't';
        *p++ = ' ';
        p = putFloat(p, loadLeF32(v + s.uvOffset), ' ');
        p = putFloat(p, -loadLeF32(v + s.uvOffset + 4), '\n');
    }
    return p;
}

// Writes the line of triangle t, its corners numbered from base, at p (room for kFaceLine characters).
char* putFaceLine(char* p, const SrcGeometry& g, uint32_t t, uint64_t base, RecentCornerTexts* corners)
{
    uint64_t a = base + srcIndex(g, 3 * t), b = base + srcIndex(g, 3 * t + 1), c = base + srcIndex(g, 3 * t + 2);
    *p++ = 'f';
    p = corners->put(p, ' ', a);
    p = corners->put(p, '\t', b);
    p = corners->put(p, '\t', c);
    *p++ = '\n';
    return p;
}


// One stretch of the text: fixed text, or the lines of vertices or triangles [first, end) of a geometry.
struct ObjPiece {
    const SrcGeometry* geometry = nullptr; // null: fixed text
    bool faces = false;
    uint32_t first = 0, end = 0;
    uint64_t base = 0; // number of the geometry's first vertex (faces)
    std::string fixed;

    // Most characters the piece can take.
    size_t capacity() const
    {
        return geometry ? size_t(end - first) * (faces ? kFaceLine : kVertexLines) : fixed.size();
    }
};

constexpr uint32_t kVerticesPerPiece = 4096;
constexpr uint32_t kFacesPerPiece = 8192;
// Models with fewer lines than this are written by the calling thread alone: sharing them would not pay.
constexpr uint64_t kLeastLinesToShare = 16384;

// The text in its order as pieces: per geometry "\n\n" and its vertex lines, then per geometry its usemtl line
// and its face lines, corners numbered on from the vertices of the geometries before.
std::vector<ObjPiece> objPieces(const ObjPlan& plan)
{
    std::vector<ObjPiece> pieces;
    auto addFixed = [&pieces](std::string text) {
        pieces.emplace_back();
        pieces.back().fixed = std::move(text);
    };
    auto addLines = [&pieces](const SrcGeometry& g, bool faces, uint32_t count, uint32_t step, uint64_t base) {
        for (uint32_t first = 0; first < count; first += std::min(step, count - first)) {
            ObjPiece piece;
            piece.geometry = &g;
            piece.faces = faces;
            piece.first = first;
            piece.end = first + std::min(step, count - first);
            piece.base = base;
            pieces.push_back(piece);
        }
    };
    for (const SrcModel* m : plan.models)
        for (const SrcGeometry& g : m->geometries) {
            addFixed("\n\n");
            addLines(g, false, g.vertexCount, kVerticesPerPiece, 0);
        }
    uint64_t base = 1;
    for (const SrcModel* m : plan.models)
        for (uint32_t gi = 0; gi < m->geometries.size(); ++gi) {
            const SrcGeometry& g = m->geometries[gi];
            if (const char* material = objMaterial(*plan.drawable, *m, gi))
                addFixed(std::string("usemtl ") + material + "\n");
            addLines(g, true, g.indexCount / 3, kFacesPerPiece, base);
            base += g.vertexCount;
        }
    return pieces;
}

// Appends the text of piece to out.
void writePiece(const ObjPiece& piece, TextBytes* out, RecentCornerTexts* corners)
{
    if (!piece.geometry) {
        out->append(piece.fixed.data(), piece.fixed.size());
        return;
    }
    const SrcGeometry& g = *piece.geometry;
    if (piece.faces) {
        for (uint32_t t = piece.first; t < piece.end; ++t)
            out->advance(putFaceLine(out->room(kFaceLine), g, t, piece.base, corners));
    } else {
        const VertexLineSource source = vertexLineSource(g);
        for (uint32_t i = piece.first; i < piece.end; ++i)
            out->advance(putVertexLines(out->room(kVertexLines), g, source, i));
    }
}

} // namespace

std::vector<uint8_t> buildObjText(const ObjPlan& plan, PartLender* helpers)
{
    const std::vector<ObjPiece> pieces = objPieces(plan);
    uint64_t lines = 0;
    for (const ObjPiece& piece : pieces)
        lines += piece.end - piece.first;
    std::vector<uint8_t> bytes;
    if (!helpers || lines < kLeastLinesToShare) {
        TextBytes out(&bytes, objTextCapacity(plan.models));
        RecentCornerTexts corners;
        for (const ObjPiece& piece : pieces)
            writePiece(piece, &out, &corners);
        out.finish();
        return bytes;
    }
    // Each piece is written into bytes of its own by whichever thread claims it, then the pieces are joined in
    // order: the same text.
    std::vector<std::vector<uint8_t>> texts(pieces.size());
    runParts(helpers, pieces.size(), [&](size_t k) {
        TextBytes out(&texts[k], pieces[k].capacity());
        RecentCornerTexts corners;
        writePiece(pieces[k], &out, &corners);
        out.finish();
    });
    size_t total = 0;
    for (const std::vector<uint8_t>& text : texts)
        total += text.size();
    bytes.reserve(total);
    for (std::vector<uint8_t>& text : texts) {
        bytes.insert(bytes.end(), text.begin(), text.end());
        std::vector<uint8_t>().swap(text);
    }
    return bytes;
}

void buildObjExport(const ObjPlan& plan, const Settings& settings, PartLender* helpers, std::vector<uint8_t>* mtl,
                    std::vector<uint8_t>* obj)
{
    *obj = buildObjText(plan, helpers);
    const std::string text = buildMtlText(*plan.drawable, settings);
    mtl->assign(text.begin(), text.end());
}

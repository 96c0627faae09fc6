// Prints, one JSON line per file, what a written .dff, .txd, .obj or mat.mtl holds, read with the project's
// own chunk reader and plain text parsing. The read-back check compares these lines with what independent
// readers report. A file that does not parse gets a line with an "error" member and the exit code is 1.
//
//   readback_summary a.dff b.txd mat.mtl c.obj
#include "tests/builder/chunk_reader.h"
#include "tests/builder/test_support.h"

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kStruct = 0x1, kString = 0x2, kExtension = 0x3, kTexture = 0x6, kMaterial = 0x7,
                   kMaterialList = 0x8, kFrameList = 0xE, kGeometry = 0xF, kClump = 0x10, kAtomic = 0x14,
                   kNativeTexture = 0x15, kTextureDictionary = 0x16, kGeometryList = 0x1A, kSkin = 0x116,
                   kBoneHierarchy = 0x11E, kMeshSplit = 0x50E, kFrameName = 0x253F2FE;

// Minimal JSON text builder: values are appended in order, commas placed automatically.
class Json {
public:
    // Opening a bracket counts as a value of the enclosing array or object, so the comma is placed
    // first. first_ is then set so that the first element inside gets none.
    Json& open(char bracket)
    {
        separate();
        out_ += bracket;
        first_ = true;
        return *this;
    }
    // The closing bracket leaves first_ false, because the enclosing container now holds at least
    // one element and the next sibling needs a comma. Nesting is not checked: callers must pass
    // the bracket that matches their open().
    Json& close(char bracket)
    {
        out_ += bracket;
        first_ = false;
        return *this;
    }
    Json& key(const char* name)
    {
        separate();
        quote(name);
        out_ += ':';
        // The value after the colon must not get a comma. Its own separate() clears the flag
        // again, so the next key does.
        first_ = true;
        return *this;
    }
    Json& number(int64_t v)
    {
        separate();
        out_ += std::to_string(v);
        return *this;
    }
    Json& text(const std::string& s)
    {
        separate();
        quote(s);
        return *this;
    }
    Json& null()
    {
        separate();
        out_ += "null";
        return *this;
    }
    const std::string& str() const { return out_; }

private:
    void separate()
    {
        if (!first_)
            out_ += ',';
        first_ = false;
    }
    void quote(const std::string& s)
    {
        out_ += '"';
        for (unsigned char c : s) {
            if (c == '"' || c == '\\') {
                out_ += '\\';
                out_ += char(c);
            } else if (c < 0x20 || c >= 0x7F) {
                char esc[8];
                std::snprintf(esc, sizeof(esc), "\\u%04x", c);
                out_ += esc;
            } else {
                out_ += char(c);
            }
        }
        out_ += '"';
    }
    std::string out_;
    bool first_ = true;
};

// Reports the first layout problem of one file.
struct Failure {
    std::string what;
};

// Turns an absent chunk into a Failure, which summarise catches, so callers can chain lookups
// without testing for null.
const RwChunk& need(const RwChunk* c, const char* what)
{
    if (!c)
        throw Failure{std::string("missing ") + what};
    return *c;
}

// The struct chunk of a container, at least minSize bytes long.
const RwChunk& structOf(const RwChunk& parent, size_t minSize, const char* what)
{
    const RwChunk& s = need(parent.find(kStruct), what);
    if (s.size < minSize)
        throw Failure{std::string("short struct of ") + what};
    return s;
}

// The text of an 8-bit string chunk (up to its first NUL).
std::string stringChunk(const RwDocument& doc, const RwChunk* c)
{
    if (!c || c->type != kString)
        throw Failure{"missing string chunk"};
    return doc.text(c->payload, c->size);
}

void frames(const RwDocument& doc, const RwChunk& list, Json& j)
{
    const RwChunk& s = structOf(list, 4, "frame list");
    uint32_t count = doc.u32(s.payload);
    // The product is computed in 64 bits, so a huge count cannot wrap round to a matching size.
    // Two frames need 4 + 112 = 116 bytes. The check also keeps the reads of the loop below inside
    // the struct.
    if (s.size != 4 + 56ull * count)
        throw Failure{"frame list struct does not hold its frame count"};
    j.key("frames").open('[');
    for (uint32_t i = 0; i < count; ++i)
        j.number(doc.i32(s.payload + 4 + 56 * i + 48));
    j.close(']');

    // Each frame's extension holds its bone hierarchy and its name.
    j.key("frameNames").open('[');
    // Frames without a name chunk add nothing, so this array can be shorter than frames and its
    // positions need not match frame numbers. The name is the whole payload, with no cut at a NUL.
    for (const RwChunk& ext : list.children)
        if (ext.type == kExtension)
            if (const RwChunk* name = ext.find(kFrameName))
                j.text(std::string(doc.bytes.begin() + name->payload, doc.bytes.begin() + name->end()));
    j.close(']');
    j.key("boneHierarchies").open('[');
    for (const RwChunk& ext : list.children) {
        const RwChunk* h = ext.type == kExtension ? ext.find(kBoneHierarchy) : nullptr;
        if (!h)
            continue;
        if (h->size < 12)
            throw Failure{"short bone hierarchy"};
        int32_t nodes = doc.i32(h->payload + 8);
        // A node count above zero brings 8 more header bytes and 12 bytes per node, so two nodes
        // need 20 + 24 = 44 bytes. With a zero or negative count the chunk ends after 12 bytes and
        // the node loop does not run.
        if (h->size != (nodes > 0 ? 20 + 12ull * uint32_t(nodes) : 12))
            throw Failure{"bone hierarchy size does not match its node count"};
        j.open('{').key("id").number(doc.i32(h->payload + 4));
        j.key("nodes").open('[');
        for (int32_t n = 0; n < nodes; ++n) {
            size_t at = h->payload + 20 + 12 * size_t(n);
            j.open('[').number(doc.i32(at)).number(doc.i32(at + 4)).number(doc.i32(at + 8)).close(']');
        }
        j.close(']').close('}');
    }
    j.close(']');
}

// Number of UV sets a geometry format word stores.
uint32_t uvSetCount(uint32_t format)
{
    // Bits 16 to 23 win over the flags when they are not zero: 0x00020004 gives 2 sets, 0x00000004
    // gives 1 and 0x00000080 gives 2.
    uint32_t explicitCount = (format >> 16) & 0xFF;
    if (explicitCount)
        return explicitCount;
    return (format & 0x80) ? 2 : (format & 0x4) ? 1
                                                : 0;
}

void material(const RwDocument& doc, const RwChunk& m, Json& j)
{
    const RwChunk& s = structOf(m, 28, "material");
    // An untextured material prints null, so the array keeps one entry per material chunk and
    // later entries do not move up.
    if (doc.u32(s.payload + 12) == 0) {
        j.null();
        return;
    }
    const RwChunk& t = need(m.find(kTexture), "material texture");
    j.text(stringChunk(doc, t.find(kString)));
}

void geometry(const RwDocument& doc, const RwChunk& g, Json& j)
{
    const RwChunk& s = structOf(g, 16, "geometry");
    const size_t p = s.payload;
    const uint32_t format = doc.u32(p), triangles = doc.u32(p + 4), vertices = doc.u32(p + 8);
    const uint32_t uvSets = uvSetCount(format);
    // Vertex arrays and triangles are stored only when the geometry has vertices.
    size_t at = p + 16, colours = 0, triangleAt = 0;
    if (vertices > 0) {
        colours = (format & 0x8) ? vertices : 0;
        // Worked size, relative to p: 3 vertices with colours and one UV set put the triangles at
        // 16 + 12 + 24 = 52, and 1 triangle moves at to 60. With positions and no normals the
        // struct must then be 60 + 24 + 36 = 120 bytes.
        at += 4 * colours + 8ull * uvSets * vertices;
        triangleAt = at;
        at += 8ull * triangles;
    }
    // These reads use an offset built from the file's own counts before the size is proven, so the
    // test below looks at doc.error together with the size.
    const uint32_t hasVertices = doc.u32(at + 16), hasNormals = doc.u32(at + 20);
    const size_t expected = at + 24 - p + (hasVertices ? 12ull * vertices : 0) + (hasNormals ? 12ull * vertices : 0);
    if (s.size != expected || !doc.error.empty())
        throw Failure{"geometry struct size does not match its counts"};

    j.open('{');
    j.key("vertexCount").number(vertices);
    j.key("positions").number(hasVertices ? vertices : 0);
    j.key("normals").number(hasNormals ? vertices : 0);
    j.key("colours").number(int64_t(colours));
    j.key("uvSets").open('[');
    for (uint32_t u = 0; u < uvSets; ++u)
        j.number(vertices);
    j.close(']');
    // Each triangle as first, second and third corner and material (stored second, first, material, third).
    j.key("triangles").open('[');
    // Without vertices triangleAt stays 0 and no triangle is stored, so the loop must not run;
    // triangleCount still prints the header's count.
    for (uint32_t t = 0; vertices > 0 && t < triangles; ++t) {
        size_t tri = triangleAt + 8 * size_t(t);
        j.open('[').number(doc.u16(tri + 2)).number(doc.u16(tri)).number(doc.u16(tri + 6)).number(doc.u16(tri + 4));
        j.close(']');
    }
    j.close(']');
    j.key("triangleCount").number(triangles);

    const RwChunk& list = need(g.find(kMaterialList), "material list");
    j.key("materials").open('[');
    for (const RwChunk& m : list.children)
        if (m.type == kMaterial)
            material(doc, m, j);
    j.close(']');

    const RwChunk& ext = need(g.find(kExtension), "geometry extension");
    j.key("meshes").open('[');
    if (const RwChunk* split = ext.find(kMeshSplit)) {
        uint32_t meshes = doc.u32(split->payload + 4);
        size_t m = split->payload + 12;
        for (uint32_t i = 0; i < meshes && m + 8 <= split->end(); ++i) {
            uint32_t indices = doc.u32(m);
            j.open('[').number(doc.u32(m + 4)).number(indices).close(']');
            m += 8 + 4ull * indices;
        }
        // The walk must stop exactly on the chunk's end, which catches index counts that run over
        // as well as bytes left behind. Meshes of 3 and 6 indices need 12 + 20 + 32 = 64 bytes.
        if (m != split->end())
            throw Failure{"mesh split does not fill its chunk"};
    }
    j.close(']');
    j.key("skin");
    if (const RwChunk* skin = ext.find(kSkin))
        j.open('[').number(doc.u8(skin->payload)).number(doc.u8(skin->payload + 1)).number(doc.u8(skin->payload + 2)).close(']');
    else
        j.null();
    j.close('}');
}

void clump(const RwDocument& doc, const RwChunk& c, Json& j)
{
    // Called for its check alone; nothing in this struct is printed.
    structOf(c, 12, "clump");
    j.open('{');
    frames(doc, need(c.find(kFrameList), "frame list"), j);
    j.key("atomics").open('[');
    for (const RwChunk& a : c.children)
        if (a.type == kAtomic) {
            const RwChunk& s = structOf(a, 16, "atomic");
            j.open('[').number(doc.u32(s.payload)).number(doc.u32(s.payload + 4)).close(']');
        }
    j.close(']');
    j.key("geometries").open('[');
    for (const RwChunk& g : need(c.find(kGeometryList), "geometry list").children)
        if (g.type == kGeometry)
            geometry(doc, g, j);
    j.close(']');
    j.close('}');
}

void dff(const RwDocument& doc, Json& j)
{
    if (doc.chunks.empty())
        throw Failure{"no chunks"};
    j.key("clumps").open('[');
    // Several clumps in one file are accepted, but any other chunk type at top level fails the
    // whole file.
    for (const RwChunk& c : doc.chunks) {
        if (c.type != kClump)
            throw Failure{"top-level chunk is not a clump"};
        clump(doc, c, j);
    }
    j.close(']');
}

void txd(const RwDocument& doc, Json& j)
{
    if (doc.chunks.size() != 1 || doc.chunks[0].type != kTextureDictionary)
        throw Failure{"not a single texture dictionary"};
    structOf(doc.chunks[0], 4, "texture dictionary");
    j.key("textures").open('[');
    for (const RwChunk& t : doc.chunks[0].children) {
        if (t.type != kNativeTexture)
            continue;
        // 88 bytes cover the last field read below, the byte at 85. The name and mask are fixed
        // 32-byte fields at 8 and 40, so the numbers start at 72.
        const RwChunk& s = structOf(t, 88, "native texture");
        const size_t p = s.payload;
        j.open('{');
        j.key("name").text(doc.text(p + 8, 32));
        j.key("mask").text(doc.text(p + 40, 32));
        j.key("rasterFormat").number(doc.u32(p + 72));
        j.key("d3dFormat").number(doc.u32(p + 76));
        j.key("width").number(doc.u16(p + 80));
        j.key("height").number(doc.u16(p + 82));
        j.key("levels").number(doc.u8(p + 85));
        j.close('}');
    }
    j.close(']');
}

// Splits a text line into its first word and the rest (leading blanks and tabs of both removed).
void splitWord(const std::string& line, std::string* word, std::string* rest)
{
    size_t b = line.find_first_not_of(" \t");
    if (b == std::string::npos) {
        word->clear();
        rest->clear();
        return;
    }
    // Example: a tab, map_Ka, two blanks, a b.png and a carriage return give the word map_Ka and
    // the rest a b.png. Only the outer blanks go, so names with blanks inside survive.
    size_t e = line.find_first_of(" \t", b);
    *word = line.substr(b, e == std::string::npos ? std::string::npos : e - b);
    size_t r = e == std::string::npos ? std::string::npos : line.find_first_not_of(" \t", e);
    *rest = r == std::string::npos ? std::string() : line.substr(r);
    while (!rest->empty() && (rest->back() == '\r' || rest->back() == ' ' || rest->back() == '\t'))
        rest->pop_back();
}

void obj(const std::string& text, Json& j)
{
    int64_t faces = 0;
    std::vector<std::string> materials;
    std::string word, rest;
    for (const std::string& line : splitLines(text)) {
        splitWord(line, &word, &rest);
        if (word == "usemtl") {
            materials.push_back(rest);
        } else if (word == "f") {
            std::istringstream corners(rest);
            std::string corner;
            int n = 0;
            while (corners >> corner)
                ++n;
            if (n < 3)
                throw Failure{"face with fewer than three corners"};
            // A polygon of n corners counts as the n - 2 triangles of its fan: a triangle adds 1,
            // a quad 2.
            faces += n - 2;
        }
    }
    j.key("faces").number(faces);
    j.key("materials").open('[');
    for (const std::string& m : materials)
        j.text(m);
    j.close(']');
}

void mtl(const std::string& text, Json& j)
{
    std::string word, rest;
    // Tells whether a material object is still open: the next newmtl or the end of the text has to
    // close it.
    bool open = false;
    j.key("materials").open('[');
    for (const std::string& line : splitLines(text)) {
        splitWord(line, &word, &rest);
        if (word == "newmtl") {
            if (open)
                j.close('}');
            j.open('{').key("name").text(rest);
            open = true;
        } else if (word == "map_Ka" || word == "map_bump") {
            // A map needs a material object to go into; without one its key would land directly in
            // the array.
            if (!open)
                throw Failure{word + " before the first newmtl"};
            j.key(word.c_str()).text(rest);
        }
    }
    if (open)
        j.close('}');
    j.close(']');
}

bool endsWith(const std::string& s, const std::string& tail)
{
    // The length test must come first, as the unsigned subtraction would wrap for a path shorter
    // than the tail. The comparison is case-sensitive, so a name ending in .DFF is an unknown
    // kind.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// One JSON line for a file; false when it could not be summarised.
bool summarise(const std::string& path, std::string* line)
{
    Json j;
    j.open('{').key("file").text(path);
    try {
        if (endsWith(path, ".dff") || endsWith(path, ".txd")) {
            RwDocument doc;
            if (!loadRwDocument(path, &doc))
                throw Failure{doc.error};
            bool model = endsWith(path, ".dff");
            j.key("kind").text(model ? "dff" : "txd");
            if (model)
                dff(doc, j);
            else
                txd(doc, j);
            // The helpers above read many values without testing doc.error, so it is tested once
            // more here, and a line built after a reader error is dropped.
            if (!doc.error.empty())
                throw Failure{doc.error};
        } else if (endsWith(path, ".obj") || endsWith(path, ".mtl")) {
            if (!fileExists(path))
                throw Failure{"cannot open " + path};
            bool model = endsWith(path, ".obj");
            j.key("kind").text(model ? "obj" : "mtl");
            if (model)
                obj(readFileText(path), j);
            else
                mtl(readFileText(path), j);
        } else {
            throw Failure{"unknown file kind"};
        }
    } catch (const Failure& f) {
        // A new builder is needed because j may have stopped in the middle of an open array or
        // object.
        Json e;
        e.open('{').key("file").text(path).key("error").text(f.what).close('}');
        *line = e.str();
        return false;
    }
    j.close('}');
    *line = j.str();
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    bool ok = true;
    for (int i = 1; i < argc; ++i) {
        std::string line;
        // summarise stands on the left of &&, so it runs for every argument even after an earlier
        // failure.
        ok = summarise(argv[i], &line) && ok;
        std::printf("%s\n", line.c_str());
    }
    return ok ? 0 : 1;
}

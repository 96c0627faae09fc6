#include "report/folder_report.h"

#include "platform/platform.h"
#include "report/png_file.h"
#include "report/raster.h"
#include "report/rw_read.h"
#include "report/texture_decode.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kImageSize = 256;
// Pixels a picture may test in all: 256 full screens, enough for any real model, a bound for hostile ones.
constexpr uint64_t kPixelBudget = 256ull * kImageSize * kImageSize;
// Larger files are listed but not read.
constexpr uint64_t kMaxFileBytes = 512ull << 20;
constexpr int kMaxDepth = 32;

enum class Kind { Dictionary, InternalDictionary, Model, Collision };

struct FoundFile {
    std::string name; // as listed
    std::string path;
    Kind kind;
    uint64_t bytes = 0;
};

struct FolderFiles {
    std::string relative; // "." for the top folder
    std::vector<FoundFile> files; // in listing order: names compared without regard to case
};

char lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

bool equalNoCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); i++)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

bool endsWithNoCase(const std::string& name, const char* suffix)
{
    std::string s(suffix);
    return name.size() > s.size() && equalNoCase(name.substr(name.size() - s.size()), s);
}

bool classify(const std::string& name, Kind* kind)
{
    if (endsWithNoCase(name, ".internal.txd"))
        *kind = Kind::InternalDictionary;
    else if (endsWithNoCase(name, ".txd"))
        *kind = Kind::Dictionary;
    else if (endsWithNoCase(name, ".dff"))
        *kind = Kind::Model;
    else if (endsWithNoCase(name, ".col"))
        *kind = Kind::Collision;
    else
        return false;
    return true;
}

bool isReportName(const std::string& name)
{
    std::string base = kReportFolderName;
    return name == base || name == base + ".new~" || name == base + ".old~";
}

uint64_t fileBytes(const std::string& path)
{
    std::error_code ec;
    uintmax_t size = fs::file_size(fs::path(path), ec);
    return ec ? 0 : uint64_t(size);
}

void walk(const std::string& dir, const std::string& relative, int depth, std::vector<FolderFiles>* out)
{
    std::vector<DirEntry> entries;
    std::string sep(1, pathSeparator());
    if (!listDirectory(dir + sep + "*", &entries))
        return;
    FolderFiles folder;
    folder.relative = relative;
    std::vector<std::string> subfolders;
    for (const DirEntry& e : entries) {
        if (e.name == "." || e.name == "..")
            continue;
        if (e.isDirectory) {
            if (!(depth == 0 && isReportName(e.name)))
                subfolders.push_back(e.name);
            continue;
        }
        Kind kind;
        if (!classify(e.name, &kind))
            continue;
        FoundFile f{e.name, dir + sep + e.name, kind, 0};
        f.bytes = fileBytes(f.path);
        folder.files.push_back(f);
    }
    if (!folder.files.empty())
        out->push_back(std::move(folder));
    if (depth + 1 >= kMaxDepth)
        return;
    for (const std::string& name : subfolders)
        walk(dir + sep + name, relative == "." ? name : relative + "/" + name, depth + 1, out);
}

bool readWholeFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* reason)
{
    // Only regular files are opened: a FIFO would block, a device never end.
    std::error_code ec;
    if (!fs::is_regular_file(fs::status(fs::path(path), ec))) {
        *reason = "not a regular file";
        return false;
    }
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        *reason = "cannot be opened";
        return false;
    }
    bytes->clear();
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        if (bytes->size() + n > kMaxFileBytes) {
            std::fclose(f);
            *reason = "larger than the report reads";
            return false;
        }
        bytes->insert(bytes->end(), buffer, buffer + n);
    }
    bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) {
        *reason = "cannot be read";
        return false;
    }
    return true;
}

std::string hexColour(const uint8_t* c)
{
    char s[8];
    std::snprintf(s, sizeof s, "#%02x%02x%02x", c[0], c[1], c[2]);
    return s;
}

// Face colour of a collision surface material: a fixed table, repeated over the material numbers.
void surfaceColour(uint8_t material, uint8_t out[4])
{
    static const uint8_t kTable[16][3] = {
        {166, 166, 166}, {214, 96, 77},   {94, 160, 214},  {120, 190, 90},  {230, 190, 80},  {170, 110, 200},
        {80, 190, 180},  {220, 130, 170}, {140, 120, 90},  {200, 210, 120}, {100, 110, 200}, {230, 150, 90},
        {90, 140, 110},  {190, 90, 120},  {150, 200, 220}, {210, 180, 150}};
    const uint8_t* c = kTable[material % 16];
    out[0] = c[0], out[1] = c[1], out[2] = c[2], out[3] = 255;
}

struct LoadedTexture {
    ReadTexture info;
    std::unique_ptr<DecodedImage> image; // null when not decoded
    std::string problem;                 // why there is no image
};

struct LoadedDictionary {
    const FoundFile* file = nullptr;
    bool readable = false;
    std::string reason;
    std::vector<LoadedTexture> textures;
};

class ReportWriter {
public:
    ReportWriter(std::string outDir) : outDir_(std::move(outDir)) {}

    // Writes an image under the next number; its file name, or empty when it could not be written.
    std::string writeImage(const DecodedImage& image)
    {
        std::vector<uint8_t> png;
        if (!encodePng(image, &png))
            return "";
        char name[32];
        std::snprintf(name, sizeof name, "img-%05u.png", ++imageCount_);
        std::string path = outDir_ + pathSeparator() + name;
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) {
            failed_ = true;
            return "";
        }
        bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
        ok = std::fclose(f) == 0 && ok;
        if (!ok)
            failed_ = true;
        return ok ? name : "";
    }
    uint32_t images() const { return imageCount_; }
    bool failed() const { return failed_; }

private:
    std::string outDir_;
    uint32_t imageCount_ = 0;
    bool failed_ = false;
};

std::string imgTag(const std::string& file, const DecodedImage& image, const std::string& alt)
{
    return "<img src=\"" + file + "\" width=\"" + std::to_string(image.width) + "\" height=\"" +
           std::to_string(image.height) + "\" alt=\"" + escapeHtml(alt) + "\">";
}

std::string unreadable(const FoundFile& file, const std::string& reason)
{
    return "<div class=\"bad\"><b>" + escapeHtml(file.name) + "</b>: cannot be read back: " + escapeHtml(reason) +
           "</div>\n";
}

void loadDictionary(const FoundFile& file, LoadedDictionary* out, uint32_t* unreadableCount)
{
    out->file = &file;
    std::vector<uint8_t> bytes;
    ReadDictionary dict;
    if (!readWholeFile(file.path, &bytes, &out->reason) ||
        !parseTextureDictionary(bytes.data(), bytes.size(), &dict, &out->reason)) {
        (*unreadableCount)++;
        return;
    }
    out->readable = true;
    for (ReadTexture& t : dict.textures) {
        LoadedTexture loaded;
        std::string reason;
        auto image = std::make_unique<DecodedImage>();
        if (validateTexture(t, &reason) && decodeTextureLevel(t, thumbnailLevel(t), image.get(), &reason))
            loaded.image = std::move(image);
        else
            loaded.problem = reason;
        // The levels are no longer needed once the thumbnail is decoded.
        t.levels.clear();
        t.levels.shrink_to_fit();
        loaded.info = std::move(t);
        out->textures.push_back(std::move(loaded));
    }
}

std::string dictionaryHtml(const LoadedDictionary& dict, ReportWriter* writer)
{
    const FoundFile& file = *dict.file;
    if (!dict.readable)
        return unreadable(file, dict.reason);
    std::string html = "<h3>" + escapeHtml(file.name) + " <small>" + std::to_string(dict.textures.size()) +
                       " textures, " + std::to_string(file.bytes) + " bytes</small></h3>\n<div class=\"grid\">\n";
    for (const LoadedTexture& t : dict.textures) {
        const ReadTexture& info = t.info;
        html += "<figure>";
        std::string imageFile = t.image ? writer->writeImage(*t.image) : "";
        if (!imageFile.empty())
            html += imgTag(imageFile, *t.image, info.name);
        else
            html += "<div class=\"placeholder\">" +
                    escapeHtml(t.problem.empty() ? std::string("image not written") : t.problem) + "</div>";
        html += "<figcaption><b>" + escapeHtml(info.name) + "</b><br>" + escapeHtml(formatName(info.d3dFormat)) +
                ", " + std::to_string(info.width) + " x " + std::to_string(info.height) + ", " +
                std::to_string(info.numLevels) + (info.numLevels == 1 ? " level" : " levels") +
                "</figcaption></figure>\n";
    }
    return html + "</div>\n";
}

// World matrices of the frames (rows right, up, at, position), parents composed first.
std::vector<std::array<float, 12>> frameMatrices(const ReadClump& clump)
{
    std::vector<std::array<float, 12>> world(clump.frames.size());
    for (size_t i = 0; i < clump.frames.size(); i++) {
        const ReadFrame& f = clump.frames[i];
        std::array<float, 12> local;
        for (int k = 0; k < 9; k++)
            local[size_t(k)] = f.rotation[k];
        for (int k = 0; k < 3; k++)
            local[size_t(9 + k)] = f.position[k];
        if (f.parent < 0) {
            world[i] = local;
            continue;
        }
        const std::array<float, 12>& p = world[size_t(f.parent)];
        std::array<float, 12>& w = world[i];
        // Each local row is taken into the parent's space; the position also gains the parent's.
        for (int r = 0; r < 4; r++)
            for (int c = 0; c < 3; c++) {
                float v = local[size_t(3 * r)] * p[size_t(c)] + local[size_t(3 * r + 1)] * p[size_t(3 + c)] +
                          local[size_t(3 * r + 2)] * p[size_t(6 + c)];
                w[size_t(3 * r + c)] = r == 3 ? v + p[size_t(9 + c)] : v;
            }
    }
    return world;
}

void appendGeometry(const ReadGeometry& g, const std::array<float, 12>* m, RasterMesh* mesh,
                    const std::vector<const DecodedImage*>& textures)
{
    uint32_t base = uint32_t(mesh->positions.size() / 3);
    uint32_t materialBase = uint32_t(mesh->materials.size());
    for (uint32_t v = 0; v < g.numVertices; v++) {
        const float* p = &g.positions[3 * size_t(v)];
        for (int c = 0; c < 3; c++)
            mesh->positions.push_back(
                m ? p[0] * (*m)[size_t(c)] + p[1] * (*m)[size_t(3 + c)] + p[2] * (*m)[size_t(6 + c)] +
                        (*m)[size_t(9 + c)]
                  : p[c]);
        mesh->uvs.push_back(g.uvs.empty() ? 0.0f : g.uvs[2 * size_t(v)]);
        mesh->uvs.push_back(g.uvs.empty() ? 0.0f : g.uvs[2 * size_t(v) + 1]);
    }
    for (size_t i = 0; i < g.materials.size(); i++) {
        RasterMaterial rm;
        for (int k = 0; k < 4; k++)
            rm.colour[k] = g.materials[i].colour[k];
        rm.colour[3] = 255;
        rm.texture = textures[i];
        mesh->materials.push_back(rm);
    }
    for (const ReadTriangle& t : g.triangles) {
        mesh->indices.push_back(base + t.a);
        mesh->indices.push_back(base + t.b);
        mesh->indices.push_back(base + t.c);
        mesh->material.push_back(materialBase + t.material);
    }
}

// Finds a material's texture: the dictionaries in order, their textures in order, names without regard to case.
const LoadedTexture* findTexture(const std::vector<const LoadedDictionary*>& order, const std::string& name)
{
    for (const LoadedDictionary* d : order)
        for (const LoadedTexture& t : d->textures)
            if (equalNoCase(t.info.name, name))
                return &t;
    return nullptr;
}

std::string renderFigure(const RasterMesh& mesh, const std::string& label, ReportWriter* writer)
{
    RenderResult result;
    renderMesh(mesh, kImageSize, kPixelBudget, &result);
    std::string file = writer->writeImage(result.image);
    std::string html = "<figure>";
    html += file.empty() ? "<div class=\"placeholder\">image not written</div>" : imgTag(file, result.image, label);
    html += "<figcaption><b>" + escapeHtml(label) + "</b>";
    if (!result.complete)
        html += "<br>drawing stopped at its work bound after " + std::to_string(result.trianglesDrawn) +
                " triangles";
    return html;
}

std::string modelHtml(const FoundFile& file, const std::vector<LoadedDictionary>& dictionaries,
                      ReportWriter* writer, uint32_t* unreadableCount)
{
    std::vector<uint8_t> bytes;
    ReadClump clump;
    std::string reason;
    if (!readWholeFile(file.path, &bytes, &reason) || !parseClump(bytes.data(), bytes.size(), &clump, &reason) ||
        !validateClump(clump, &reason)) {
        (*unreadableCount)++;
        return unreadable(file, reason);
    }
    bytes = std::vector<uint8_t>();
    // X.internal.txd first, then every dictionary of the folder in name order.
    std::string stem = file.name.substr(0, file.name.size() - 4);
    std::vector<const LoadedDictionary*> order;
    for (const LoadedDictionary& d : dictionaries)
        if (d.readable && equalNoCase(d.file->name, stem + ".internal.txd"))
            order.push_back(&d);
    for (const LoadedDictionary& d : dictionaries)
        if (d.readable && !equalNoCase(d.file->name, stem + ".internal.txd"))
            order.push_back(&d);

    std::vector<std::string> missing;
    std::vector<std::vector<const DecodedImage*>> textures(clump.geometries.size());
    size_t triangles = 0;
    for (size_t gi = 0; gi < clump.geometries.size(); gi++) {
        const ReadGeometry& g = clump.geometries[gi];
        triangles += g.triangles.size();
        for (const ReadMaterial& m : g.materials) {
            const DecodedImage* image = nullptr;
            if (m.textured && !m.textureName.empty()) {
                const LoadedTexture* t = findTexture(order, m.textureName);
                if (t)
                    image = t->image.get();
                bool listed = false;
                for (const std::string& n : missing)
                    listed = listed || equalNoCase(n, m.textureName);
                if (!t && !listed)
                    missing.push_back(m.textureName);
            }
            textures[gi].push_back(image);
        }
    }
    RasterMesh mesh;
    if (clump.atomics.empty()) {
        for (size_t gi = 0; gi < clump.geometries.size(); gi++)
            appendGeometry(clump.geometries[gi], nullptr, &mesh, textures[gi]);
    } else {
        std::vector<std::array<float, 12>> world = frameMatrices(clump);
        for (const ReadAtomic& a : clump.atomics)
            appendGeometry(clump.geometries[a.geometry], &world[a.frame], &mesh, textures[a.geometry]);
    }
    std::string html = renderFigure(mesh, file.name, writer);
    html += "<br>" + std::to_string(clump.geometries.size()) + " geometries, " + std::to_string(triangles) +
            " triangles, " + std::to_string(file.bytes) + " bytes";
    if (!missing.empty()) {
        html += "<br><span class=\"warn\">textures not found:";
        for (const std::string& n : missing)
            html += " " + escapeHtml(n);
        html += "</span>";
    }
    return html + "</figcaption></figure>\n";
}

std::string collisionHtml(const FoundFile& file, ReportWriter* writer, uint32_t* unreadableCount)
{
    std::vector<uint8_t> bytes;
    ReadCollision col;
    std::string reason;
    if (!readWholeFile(file.path, &bytes, &reason) || !parseCollision(bytes.data(), bytes.size(), &col, &reason) ||
        !validateCollision(col, &reason)) {
        (*unreadableCount)++;
        return unreadable(file, reason);
    }
    RasterMesh mesh;
    bool used[256] = {};
    size_t faces = 0;
    for (const ReadColModel& m : col.models) {
        uint32_t base = uint32_t(mesh.positions.size() / 3);
        for (int16_t v : m.vertices)
            mesh.positions.push_back(float(v) * (1.0f / 128.0f));
        for (const ReadColFace& f : m.faces) {
            mesh.indices.push_back(base + f.a);
            mesh.indices.push_back(base + f.b);
            mesh.indices.push_back(base + f.c);
            mesh.material.push_back(f.material);
            used[f.material] = true;
        }
        faces += m.faces.size();
    }
    mesh.materials.resize(256);
    for (int i = 0; i < 256; i++)
        surfaceColour(uint8_t(i), mesh.materials[size_t(i)].colour);
    std::string html = renderFigure(mesh, file.name, writer);
    html += "<br>" + std::to_string(col.models.size()) + (col.models.size() == 1 ? " model, " : " models, ") +
            std::to_string(mesh.positions.size() / 3) + " vertices, " + std::to_string(faces) + " faces";
    html += "<br>surfaces:";
    for (int i = 0; i < 256; i++)
        if (used[i])
            html += " <span class=\"swatch\" style=\"background:" + hexColour(mesh.materials[size_t(i)].colour) +
                    "\"></span>" + std::to_string(i);
    return html + "</figcaption></figure>\n";
}

std::string folderHtml(const FolderFiles& folder, ReportWriter* writer, uint32_t* unreadableCount)
{
    std::string html = "<section>\n<h2>" + escapeHtml(folder.relative) + "</h2>\n";
    std::vector<LoadedDictionary> dictionaries;
    for (const FoundFile& f : folder.files)
        if (f.kind == Kind::Dictionary || f.kind == Kind::InternalDictionary) {
            dictionaries.emplace_back();
            loadDictionary(f, &dictionaries.back(), unreadableCount);
        }
    for (const LoadedDictionary& d : dictionaries)
        html += dictionaryHtml(d, writer);

    // Models, each with the collision of the same name beside it; then the collisions left over.
    std::vector<bool> drawn(folder.files.size(), false);
    std::string models;
    for (const FoundFile& f : folder.files) {
        if (f.kind != Kind::Model)
            continue;
        models += modelHtml(f, dictionaries, writer, unreadableCount);
        std::string stem = f.name.substr(0, f.name.size() - 4);
        for (size_t i = 0; i < folder.files.size(); i++)
            if (!drawn[i] && folder.files[i].kind == Kind::Collision &&
                equalNoCase(folder.files[i].name, stem + ".col")) {
                models += collisionHtml(folder.files[i], writer, unreadableCount);
                drawn[i] = true;
            }
    }
    for (size_t i = 0; i < folder.files.size(); i++)
        if (!drawn[i] && folder.files[i].kind == Kind::Collision)
            models += collisionHtml(folder.files[i], writer, unreadableCount);
    if (!models.empty())
        html += "<div class=\"grid\">\n" + models + "</div>\n";
    return html + "</section>\n";
}

const char* kStyle = "body{font:14px sans-serif;background:#1e2126;color:#dde;margin:1em}"
                     "h2{border-bottom:1px solid #556;margin-top:1.5em}h3 small{color:#99a;font-weight:normal}"
                     ".grid{display:flex;flex-wrap:wrap;gap:12px}figure{margin:0;max-width:260px}"
                     "figcaption{font-size:12px;word-break:break-all}img{display:block;background:#333;"
                     "image-rendering:pixelated}.placeholder{width:128px;height:128px;display:flex;"
                     "align-items:center;justify-content:center;text-align:center;background:#433;color:#fcc;"
                     "font-size:12px;padding:4px}.bad{color:#f99;margin:4px 0}.warn{color:#fc6}"
                     ".swatch{display:inline-block;width:10px;height:10px;margin-left:4px}"
                     "table{border-collapse:collapse}td,th{padding:2px 10px;text-align:left}";

bool writeText(const std::string& path, const std::string& text)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && ok;
}

} // namespace

std::string escapeHtml(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default:
            if (c < 0x20 || c == 0x7F) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02X", c);
                out += hex;
            } else {
                out.push_back(ch);
            }
        }
    }
    return out;
}

bool writeFolderReport(const std::string& folder, ReportFigures* figures, std::string* error)
{
    auto start = std::chrono::steady_clock::now();
    *figures = ReportFigures();
    std::vector<DirEntry> probe;
    std::string sep(1, pathSeparator());
    if (!listDirectory(folder + sep + "*", &probe)) {
        *error = "cannot list " + folder;
        return false;
    }
    std::vector<FolderFiles> folders;
    walk(folder, ".", 0, &folders);

    std::string target = folder + sep + kReportFolderName;
    std::string temp = target + ".new~", old = target + ".old~";
    std::error_code ec;
    fs::remove_all(fs::path(temp), ec);
    fs::remove_all(fs::path(old), ec);
    if (!fs::create_directory(fs::path(temp), ec)) {
        *error = "cannot create " + temp;
        return false;
    }

    ReportWriter writer(temp);
    uint64_t count[4] = {}, bytes[4] = {};
    for (const FolderFiles& f : folders)
        for (const FoundFile& file : f.files) {
            count[int(file.kind)]++;
            bytes[int(file.kind)] += file.bytes;
            figures->files++;
        }
    std::string sections;
    for (const FolderFiles& f : folders)
        sections += folderHtml(f, &writer, &figures->unreadable);

    const char* kindNames[4] = {"Texture dictionaries (.txd)", "Model texture dictionaries (.internal.txd)",
                                "Models (.dff)", "Collisions (.col)"};
    std::string page = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                       "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src 'self' "
                       "file:; style-src 'unsafe-inline'; base-uri 'none'; form-action 'none'\">\n"
                       "<title>Velouran report</title>\n<style>" +
                       std::string(kStyle) + "</style>\n</head>\n<body>\n<h1>Velouran report</h1>\n";
    page += "<table>\n<tr><th>Files</th><th>Found</th><th>Bytes</th></tr>\n";
    for (int k = 0; k < 4; k++)
        page += "<tr><td>" + std::string(kindNames[k]) + "</td><td>" + std::to_string(count[k]) + "</td><td>" +
                std::to_string(bytes[k]) + "</td></tr>\n";
    page += "</table>\n<p>" + std::to_string(figures->unreadable) + " files cannot be read back; " +
            std::to_string(writer.images()) + " images.</p>\n";
    if (folders.empty())
        page += "<p>No .txd, .dff or .col file was found.</p>\n";
    page += sections + "</body>\n</html>\n";

    if (writer.failed() || !writeText(temp + sep + "index.html", page)) {
        fs::remove_all(fs::path(temp), ec);
        *error = "cannot write the report's files in " + temp;
        return false;
    }
    // The old report (or whatever has its name, a symbolic link included) moves aside, the new one takes its name.
    bool hadOld = fs::exists(fs::symlink_status(fs::path(target), ec));
    if (hadOld) {
        fs::rename(fs::path(target), fs::path(old), ec);
        if (ec) {
            fs::remove_all(fs::path(temp), ec);
            *error = "cannot move the old " + target + " aside";
            return false;
        }
    }
    fs::rename(fs::path(temp), fs::path(target), ec);
    if (ec) {
        std::error_code ignored;
        if (hadOld)
            fs::rename(fs::path(old), fs::path(target), ignored);
        fs::remove_all(fs::path(temp), ignored);
        *error = "cannot rename " + temp + " to " + target;
        return false;
    }
    fs::remove_all(fs::path(old), ec);
    figures->images = writer.images();
    figures->seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return true;
}

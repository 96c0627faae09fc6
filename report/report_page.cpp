#include "report/report_page.h"

#include "platform/input_file.h"
#include "platform/platform.h"
#include "report/png_file.h"
#include "report/raster.h"
#include "report/rw_read.h"
#include "report/texture_decode.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kImageSize = 256;
// Pixels a picture may test in all: 256 full screens, enough for any real model, a bound for hostile ones.
constexpr uint64_t kPixelBudget = 256ull * kImageSize * kImageSize;
// Larger files are listed but not read.
constexpr uint64_t kMaxFileBytes = 512ull << 20;
// A thumbnail level of more pixels (a texture of one large level) is not decoded: 16 MB of RGBA at most.
constexpr uint64_t kMaxThumbnailPixels = 2048ull * 2048;
// The thumbnails of one dictionary, in file order, stop at 1024 or at 64 full images of pixels, whichever comes
// first; later textures are listed without one. That bounds the time and memory any one file takes.
constexpr uint32_t kMaxThumbnailsPerDictionary = 1024;
constexpr uint64_t kThumbnailPixelsPerDictionary = 64ull * kImageSize * kImageSize;

// Image names inside a section's HTML until they are numbered: kMarkOpen, the temporary file name, kMarkClose.
// Every text from a file goes through escapeHtml, which shows control bytes as text, so no file can forge one.
constexpr char kMarkOpen = '\x01';
constexpr char kMarkClose = '\x02';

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

size_t lastSeparator(const std::string& path)
{
    return path.find_last_of("/\\");
}

std::string fileNameOf(const std::string& path)
{
    size_t sep = lastSeparator(path);
    return sep == std::string::npos ? path : path.substr(sep + 1);
}

std::string folderOf(const std::string& path)
{
    size_t sep = lastSeparator(path);
    return sep == std::string::npos ? "." : sep == 0 ? path.substr(0, 1) : path.substr(0, sep);
}

bool readWholeFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* reason)
{
    // Only regular files are read: a FIFO would block, a device never end.
    FILE* f = nullptr;
    uint64_t size = 0;
    switch (openRegularFile(path.c_str(), &f, &size)) {
    case InputOpen::Opened:
        break;
    case InputOpen::NotRegularFile:
        *reason = "not a regular file";
        return false;
    case InputOpen::CannotOpen:
        *reason = "cannot be opened";
        return false;
    }
    if (size > kMaxFileBytes) {
        std::fclose(f);
        *reason = "larger than the report reads";
        return false;
    }
    // Read straight into the bytes, sized by the file's length; a file that has grown since is read on in
    // chunks, never past the bound.
    bytes->assign(size_t(size), 0);
    size_t have = 0;
    for (;;) {
        if (have == bytes->size()) {
            // Full: one more byte tells the end from a longer file.
            uint8_t probe;
            if (std::fread(&probe, 1, 1, f) != 1)
                break;
            if (have >= kMaxFileBytes) {
                std::fclose(f);
                *reason = "larger than the report reads";
                return false;
            }
            bytes->resize(size_t(std::min<uint64_t>(kMaxFileBytes, have + have / 2 + 65536)));
            (*bytes)[have++] = probe;
            continue;
        }
        size_t n = std::fread(bytes->data() + have, 1, bytes->size() - have, f);
        have += n;
        if (n == 0)
            break;
    }
    bytes->resize(have);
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

// Writes an image as PNG into dir under a temporary name; the name marked for numbering, or empty when the
// image could not be encoded or written.
std::string writeMarkedImage(const std::string& dir, const std::string& tempName, const DecodedImage& image)
{
    std::vector<uint8_t> png;
    if (!encodePng(image, &png))
        return "";
    std::string path = dir + pathSeparator() + tempName;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return "";
    bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
    ok = std::fclose(f) == 0 && ok;
    if (!ok) {
        std::remove(path.c_str());
        return "";
    }
    return std::string(1, kMarkOpen) + tempName + kMarkClose;
}

std::string imgTag(const std::string& marked, const DecodedImage& image, const std::string& alt)
{
    return "<img src=\"" + marked + "\" width=\"" + std::to_string(image.width) + "\" height=\"" +
           std::to_string(image.height) + "\" alt=\"" + escapeHtml(alt) + "\">";
}

std::string unreadableHtml(const std::string& name, const std::string& reason)
{
    return "<div class=\"bad\"><b>" + escapeHtml(name) + "</b>: cannot be read back: " + escapeHtml(reason) +
           "</div>\n";
}

struct LoadedTexture {
    std::string name;
    std::unique_ptr<DecodedImage> image; // kept for the models of the folder; null when not decoded
};

// One dictionary file, read once: shown in a section, looked up by models, or both.
struct DictionaryJob {
    std::string path;
    std::string name; // shown
    uint64_t bytes = 0;
    bool shown = false;
    bool retained = false; // its images are kept for the models that look textures up in it
    // Results.
    bool readable = false;
    bool failed = false; // an image could not be written
    std::string html;
    std::vector<LoadedTexture> textures;
};

// One model or collision file, drawn once.
struct PictureJob {
    std::string path;
    std::string name;
    uint64_t bytes = 0;
    PictureKind kind = PictureKind::Model;
    std::vector<size_t> lookup; // dictionaries a model's textures are searched in, in order
    // Results.
    bool readable = false;
    bool failed = false;
    std::string html;
};

uint32_t sideAt(uint32_t size, uint32_t level)
{
    uint32_t s = level < 32 ? size >> level : 0;
    return s > 0 ? s : 1;
}

void loadDictionary(const std::string& dir, size_t index, DictionaryJob* job)
{
    std::vector<uint8_t> bytes;
    ReadDictionary dict;
    std::string reason;
    if (!readWholeFile(job->path, &bytes, &reason) ||
        !parseTextureDictionary(bytes.data(), bytes.size(), &dict, &reason)) {
        job->html = unreadableHtml(job->name, reason);
        return;
    }
    bytes = std::vector<uint8_t>();
    job->readable = true;
    std::string html = "<h3>" + escapeHtml(job->name) + " <small>" + std::to_string(dict.textures.size()) +
                       " textures, " + std::to_string(job->bytes) + " bytes</small></h3>\n<div class=\"grid\">\n";
    uint32_t thumbnails = 0;
    uint64_t thumbnailPixels = 0;
    uint64_t leftOut = 0;
    std::string leftOutNames;
    for (size_t k = 0; k < dict.textures.size(); k++) {
        ReadTexture& t = dict.textures[k];
        std::string problem;
        auto image = std::make_unique<DecodedImage>();
        bool decoded = false, bounded = false;
        if (validateTexture(t, &problem)) {
            uint32_t level = thumbnailLevel(t);
            uint64_t pixels = uint64_t(sideAt(t.width, level)) * sideAt(t.height, level);
            if (pixels > kMaxThumbnailPixels) {
                problem = "no level of at most 2048 x 2048 pixels to show";
            } else if (thumbnails >= kMaxThumbnailsPerDictionary ||
                       thumbnailPixels + pixels > kThumbnailPixelsPerDictionary) {
                bounded = true;
            } else {
                thumbnails++;
                thumbnailPixels += pixels;
                decoded = decodeTextureLevel(t, level, image.get(), &problem);
            }
        }
        // The levels are no longer needed once the thumbnail is decoded.
        t.levels = std::vector<std::vector<uint8_t>>();
        if (job->shown && bounded) {
            // Past the bound a texture is named in one line, not given a figure.
            leftOutNames += (leftOut++ == 0 ? " " : ", ") + escapeHtml(t.name);
        } else if (job->shown) {
            html += "<figure>";
            std::string marked;
            // A level larger than a picture (a texture without enough smaller levels) is shown shrunk to fit.
            DecodedImage shrunk;
            const DecodedImage* shown = image.get();
            if (decoded && (image->width > kImageSize || image->height > kImageSize)) {
                shrunk = shrinkToFit(*image, kImageSize);
                shown = &shrunk;
            }
            if (decoded) {
                marked = writeMarkedImage(dir, "d" + std::to_string(index) + "-" + std::to_string(k) + ".tmp", *shown);
                if (marked.empty()) {
                    job->failed = true;
                    problem = "image not written";
                }
            }
            if (!marked.empty())
                html += imgTag(marked, *shown, t.name);
            else
                html += "<div class=\"placeholder\">" + escapeHtml(problem) + "</div>";
            html += "<figcaption><b>" + escapeHtml(t.name) + "</b><br>" + escapeHtml(formatName(t.d3dFormat)) +
                    ", " + std::to_string(t.width) + " x " + std::to_string(t.height) + ", " +
                    std::to_string(t.numLevels) + (t.numLevels == 1 ? " level" : " levels") +
                    "</figcaption></figure>\n";
        }
        if (job->retained) {
            LoadedTexture loaded;
            loaded.name = std::move(t.name);
            if (decoded)
                loaded.image = std::move(image);
            job->textures.push_back(std::move(loaded));
        }
    }
    html += "</div>\n";
    if (leftOut != 0)
        html += "<p class=\"warn\">" + std::to_string(leftOut) + " more textures without a thumbnail (at most " +
                std::to_string(kMaxThumbnailsPerDictionary) + " per dictionary, and at most " +
                std::to_string(kThumbnailPixelsPerDictionary / (kImageSize * kImageSize)) +
                " of 256 x 256 pixels):" + leftOutNames + "</p>\n";
    job->html = std::move(html);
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
const LoadedTexture* findTexture(const std::vector<DictionaryJob>& dictionaries, const std::vector<size_t>& order,
                                 const std::string& name)
{
    for (size_t d : order)
        for (const LoadedTexture& t : dictionaries[d].textures)
            if (equalNoCase(t.name, name))
                return &t;
    return nullptr;
}

std::string renderFigure(const std::string& dir, size_t index, const RasterMesh& mesh, PictureJob* job)
{
    RenderResult result;
    renderMesh(mesh, kImageSize, kPixelBudget, &result);
    std::string marked = writeMarkedImage(dir, "p" + std::to_string(index) + ".tmp", result.image);
    job->failed = marked.empty();
    std::string html = "<figure>";
    html += marked.empty() ? "<div class=\"placeholder\">image not written</div>"
                           : imgTag(marked, result.image, job->name);
    html += "<figcaption><b>" + escapeHtml(job->name) + "</b>";
    if (!result.complete)
        html += "<br>drawing stopped at its work bound after " + std::to_string(result.trianglesDrawn) +
                " triangles";
    return html;
}

void drawModel(const std::string& dir, size_t index, const std::vector<DictionaryJob>& dictionaries,
               PictureJob* job)
{
    std::vector<uint8_t> bytes;
    ReadClump clump;
    std::string reason;
    if (!readWholeFile(job->path, &bytes, &reason) || !parseClump(bytes.data(), bytes.size(), &clump, &reason) ||
        !validateClump(clump, &reason)) {
        job->html = unreadableHtml(job->name, reason);
        return;
    }
    job->readable = true;
    bytes = std::vector<uint8_t>();
    std::vector<size_t> order;
    for (size_t d : job->lookup)
        if (dictionaries[d].readable)
            order.push_back(d);

    std::vector<std::string> missing;
    std::vector<std::vector<const DecodedImage*>> textures(clump.geometries.size());
    size_t triangles = 0;
    for (size_t gi = 0; gi < clump.geometries.size(); gi++) {
        const ReadGeometry& g = clump.geometries[gi];
        triangles += g.triangles.size();
        for (const ReadMaterial& m : g.materials) {
            const DecodedImage* image = nullptr;
            if (m.textured && !m.textureName.empty()) {
                const LoadedTexture* t = findTexture(dictionaries, order, m.textureName);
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
    std::string html = renderFigure(dir, index, mesh, job);
    html += "<br>" + std::to_string(clump.geometries.size()) + " geometries, " + std::to_string(triangles) +
            " triangles, " + std::to_string(job->bytes) + " bytes";
    if (!missing.empty()) {
        html += "<br><span class=\"warn\">textures not found:";
        for (const std::string& n : missing)
            html += " " + escapeHtml(n);
        html += "</span>";
    }
    job->html = html + "</figcaption></figure>\n";
}

void drawCollision(const std::string& dir, size_t index, PictureJob* job)
{
    std::vector<uint8_t> bytes;
    ReadCollision col;
    std::string reason;
    if (!readWholeFile(job->path, &bytes, &reason) || !parseCollision(bytes.data(), bytes.size(), &col, &reason) ||
        !validateCollision(col, &reason)) {
        job->html = unreadableHtml(job->name, reason);
        return;
    }
    job->readable = true;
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
    std::string html = renderFigure(dir, index, mesh, job);
    html += "<br>" + std::to_string(col.models.size()) + (col.models.size() == 1 ? " model, " : " models, ") +
            std::to_string(mesh.positions.size() / 3) + " vertices, " + std::to_string(faces) + " faces";
    html += "<br>surfaces:";
    for (int i = 0; i < 256; i++)
        if (used[i])
            html += " <span class=\"swatch\" style=\"background:" + hexColour(mesh.materials[size_t(i)].colour) +
                    "\"></span>" + std::to_string(i);
    job->html = html + "</figcaption></figure>\n";
}

// Runs a part, taking a failure to allocate (or any other exception) as the file's reason, so that one file
// cannot stop the others.
template <typename Job>
void guarded(Job* job, const std::function<void()>& draw)
{
    try {
        draw();
    } catch (const std::bad_alloc&) {
        job->readable = false;
        job->html = unreadableHtml(job->name, "out of memory while drawing it");
    } catch (const std::exception& e) {
        job->readable = false;
        job->html = unreadableHtml(job->name, std::string("drawing it failed: ") + e.what());
    }
}

// The dictionaries a model X.dff looks its textures up in: X.internal.txd of its folder, then every .txd there
// in name order (listing order); each added to the jobs once.
std::vector<size_t> lookupOrder(const std::string& modelPath, std::map<std::string, std::vector<std::string>>* folders,
                                std::map<std::string, size_t>* byPath, std::vector<DictionaryJob>* jobs)
{
    std::string folder = folderOf(modelPath);
    auto listed = folders->find(folder);
    if (listed == folders->end()) {
        std::vector<DirEntry> entries;
        std::vector<std::string> names;
        if (listDirectory(folder + pathSeparator() + "*", &entries))
            for (const DirEntry& e : entries) {
                PictureKind kind = pictureKindOf(e.name);
                if (!e.isDirectory && (kind == PictureKind::Dictionary || kind == PictureKind::InternalDictionary))
                    names.push_back(e.name);
            }
        listed = folders->emplace(folder, std::move(names)).first;
    }
    std::string name = fileNameOf(modelPath);
    std::string internal = name.substr(0, name.size() - 4) + ".internal.txd";
    std::vector<std::string> order;
    for (const std::string& n : listed->second)
        if (equalNoCase(n, internal))
            order.push_back(n);
    for (const std::string& n : listed->second)
        if (!equalNoCase(n, internal))
            order.push_back(n);
    std::vector<size_t> indices;
    for (const std::string& n : order) {
        std::string path = folder + pathSeparator() + n;
        auto found = byPath->find(path);
        size_t index;
        if (found == byPath->end()) {
            index = jobs->size();
            byPath->emplace(path, index);
            DictionaryJob job;
            job.path = path;
            job.name = n;
            jobs->push_back(std::move(job));
        } else {
            index = found->second;
        }
        (*jobs)[index].retained = true;
        indices.push_back(index);
    }
    return indices;
}

// A file of the page: a dictionary job or a picture job.
struct JobRef {
    bool dictionary = false;
    size_t index = 0;
};

// The files of a section in the order the page shows them: its dictionaries, then each model with the collisions
// of the same name beside it, then the collisions left over.
std::vector<JobRef> sectionJobs(const PageSection& s, const std::map<std::string, size_t>& dictionaryOf,
                                const std::map<std::string, size_t>& drawingOf)
{
    std::vector<JobRef> jobs;
    for (const PageFile& f : s.files)
        if (f.kind == PictureKind::Dictionary || f.kind == PictureKind::InternalDictionary)
            jobs.push_back({true, dictionaryOf.at(f.path)});
    std::vector<bool> placed(s.files.size(), false);
    for (const PageFile& f : s.files) {
        if (f.kind != PictureKind::Model)
            continue;
        jobs.push_back({false, drawingOf.at(f.path)});
        std::string name = fileNameOf(f.path);
        std::string collision = name.substr(0, name.size() - 4) + ".col";
        for (size_t i = 0; i < s.files.size(); i++)
            if (!placed[i] && s.files[i].kind == PictureKind::Collision &&
                equalNoCase(fileNameOf(s.files[i].path), collision)) {
                jobs.push_back({false, drawingOf.at(s.files[i].path)});
                placed[i] = true;
            }
    }
    for (size_t i = 0; i < s.files.size(); i++)
        if (!placed[i] && s.files[i].kind == PictureKind::Collision)
            jobs.push_back({false, drawingOf.at(s.files[i].path)});
    return jobs;
}

// The images' numbers, given in order of first mention on the page while the files are still being drawn: once
// every file before a file on the page has been drawn, its images take the next numbers and are renamed to them
// by the thread that finished last, beside the drawing of the others.
struct ImageNumbers {
    std::mutex mutex;
    std::vector<JobRef> order;                    // files in order of first mention
    std::vector<size_t> dictionaryAt, drawingAt;  // place of each job in order, SIZE_MAX when not shown
    std::vector<const std::string*> html;         // the html of each place once drawn, else null
    size_t next = 0;                              // the first place not numbered
    std::map<std::string, std::string> names;     // temporary image name to numbered name
    bool ok = true;                               // every rename succeeded
};

// Finds the first image mark at or after from: *open at its kMarkOpen, *close at its kMarkClose; false when there
// is none.
bool findMark(const std::string& html, size_t from, size_t* open, size_t* close)
{
    *open = html.find(kMarkOpen, from);
    if (*open == std::string::npos)
        return false;
    *close = html.find(kMarkClose, *open);
    return *close != std::string::npos;
}

// The numbered name of the n-th image.
std::string numberedImageName(size_t n)
{
    char name[32];
    std::snprintf(name, sizeof name, "img-%05u.png", unsigned(n));
    return name;
}

// Records that a job has been drawn (its html is final) and numbers the images of every place now ready,
// renaming them outside the lock.
void jobDrawn(const std::string& dir, ImageNumbers* numbers, JobRef job, const std::string& html)
{
    size_t at = job.dictionary ? numbers->dictionaryAt[job.index] : numbers->drawingAt[job.index];
    if (at == SIZE_MAX)
        return;
    std::vector<std::pair<std::string, std::string>> renames;
    {
        std::lock_guard<std::mutex> lock(numbers->mutex);
        numbers->html[at] = &html;
        for (; numbers->next < numbers->order.size() && numbers->html[numbers->next]; numbers->next++) {
            const std::string& text = *numbers->html[numbers->next];
            size_t open, close;
            for (size_t at = 0; findMark(text, at, &open, &close); at = close + 1) {
                std::string temp = text.substr(open + 1, close - open - 1);
                if (numbers->names.count(temp))
                    continue;
                std::string name = numberedImageName(numbers->names.size() + 1);
                numbers->names.emplace(temp, name);
                renames.emplace_back(temp, name);
            }
        }
    }
    bool ok = true;
    for (const auto& r : renames) {
        std::error_code ec;
        fs::rename(fs::path(dir + pathSeparator() + r.first), fs::path(dir + pathSeparator() + r.second), ec);
        ok = ok && !ec;
    }
    if (!ok) {
        std::lock_guard<std::mutex> lock(numbers->mutex);
        numbers->ok = false;
    }
}

// The html with every image mark replaced by the image's numbered name.
std::string withNumberedImages(const std::string& html, const std::map<std::string, std::string>& names)
{
    std::string out;
    size_t at = 0, open, close;
    for (; findMark(html, at, &open, &close); at = close + 1) {
        out.append(html, at, open - at);
        auto found = names.find(html.substr(open + 1, close - open - 1));
        if (found != names.end())
            out.append(found->second);
    }
    out.append(html, at, std::string::npos);
    return out;
}

const char* kStyle = "body{font:14px sans-serif;background:#1e2126;color:#dde;margin:1em}"
                     "h2{border-bottom:1px solid #556;margin-top:1.5em}h3 small{color:#99a;font-weight:normal}"
                     ".grid{display:flex;flex-wrap:wrap;gap:12px}figure{margin:0;max-width:260px}"
                     "figcaption{font-size:12px;word-break:break-all}img{display:block;background:#333;"
                     "image-rendering:pixelated}.placeholder{width:128px;height:128px;display:flex;"
                     "align-items:center;justify-content:center;text-align:center;background:#433;color:#fcc;"
                     "font-size:12px;padding:4px}.bad{color:#f99;margin:4px 0}.warn{color:#fc6}"
                     ".swatch{display:inline-block;width:10px;height:10px;margin-left:4px}"
                     "table{border-collapse:collapse}td,th{padding:2px 10px;text-align:left}"
                     "ul.messages{margin:4px 0;padding-left:1.2em;font-size:12px;word-break:break-all}";

} // namespace

void serialReportParts(size_t count, const std::function<void(size_t)>& part)
{
    for (size_t i = 0; i < count; i++)
        part(i);
}

PictureKind pictureKindOf(const std::string& name)
{
    if (endsWithNoCase(name, ".internal.txd"))
        return PictureKind::InternalDictionary;
    if (endsWithNoCase(name, ".txd"))
        return PictureKind::Dictionary;
    if (endsWithNoCase(name, ".dff"))
        return PictureKind::Model;
    if (endsWithNoCase(name, ".col"))
        return PictureKind::Collision;
    return PictureKind::None;
}

bool drawSections(const std::string& dir, const std::vector<PageSection>& sections, const ReportParts& parts,
                  std::vector<std::string>* html, PagePictures* pictures)
{
    *pictures = PagePictures();
    html->clear();
    // The files, each once, in section order: dictionaries and pictures.
    std::vector<DictionaryJob> dictionaries;
    std::vector<PictureJob> drawings;
    std::map<std::string, size_t> dictionaryOf, drawingOf;
    std::map<std::string, std::vector<std::string>> folders;
    for (const PageSection& s : sections)
        for (const PageFile& f : s.files) {
            if (f.kind == PictureKind::Dictionary || f.kind == PictureKind::InternalDictionary) {
                auto found = dictionaryOf.find(f.path);
                if (found == dictionaryOf.end()) {
                    found = dictionaryOf.emplace(f.path, dictionaries.size()).first;
                    dictionaries.emplace_back();
                    dictionaries.back().path = f.path;
                }
                DictionaryJob& job = dictionaries[found->second];
                if (!job.shown) {
                    job.shown = true;
                    job.name = f.name;
                    job.bytes = f.bytes;
                }
            } else if ((f.kind == PictureKind::Model || f.kind == PictureKind::Collision) &&
                       drawingOf.find(f.path) == drawingOf.end()) {
                drawingOf.emplace(f.path, drawings.size());
                PictureJob job;
                job.path = f.path;
                job.name = f.name;
                job.bytes = f.bytes;
                job.kind = f.kind;
                drawings.push_back(std::move(job));
            }
        }
    // The models by folder, in order of their first model: a folder's dictionaries are kept decoded only while
    // its models are drawn.
    std::vector<std::vector<size_t>> folderModels;
    std::map<std::string, size_t> folderIndex;
    for (size_t i = 0; i < drawings.size(); i++) {
        PictureJob& job = drawings[i];
        if (job.kind != PictureKind::Model)
            continue;
        job.lookup = lookupOrder(job.path, &folders, &dictionaryOf, &dictionaries);
        auto found = folderIndex.emplace(folderOf(job.path), folderModels.size()).first;
        if (found->second == folderModels.size())
            folderModels.emplace_back();
        folderModels[found->second].push_back(i);
    }
    // The files in order of first mention, for the numbering of their images.
    std::vector<std::vector<JobRef>> sectionOrder;
    ImageNumbers numbers;
    numbers.dictionaryAt.assign(dictionaries.size(), SIZE_MAX);
    numbers.drawingAt.assign(drawings.size(), SIZE_MAX);
    for (const PageSection& s : sections) {
        sectionOrder.push_back(sectionJobs(s, dictionaryOf, drawingOf));
        for (JobRef job : sectionOrder.back()) {
            size_t& at = job.dictionary ? numbers.dictionaryAt[job.index] : numbers.drawingAt[job.index];
            if (at == SIZE_MAX) {
                at = numbers.order.size();
                numbers.order.push_back(job);
            }
        }
    }
    numbers.html.assign(numbers.order.size(), nullptr);
    auto loadPart = [&](size_t i) {
        guarded(&dictionaries[i], [&] { loadDictionary(dir, i, &dictionaries[i]); });
        jobDrawn(dir, &numbers, JobRef{true, i}, dictionaries[i].html);
    };
    auto drawPart = [&](size_t i) {
        PictureJob* job = &drawings[i];
        guarded(job, [&] {
            if (job->kind == PictureKind::Model)
                drawModel(dir, i, dictionaries, job);
            else
                drawCollision(dir, i, job);
        });
        jobDrawn(dir, &numbers, JobRef{false, i}, job->html);
    };
    // First the dictionaries no model looks in and the collisions, which need nothing else.
    std::vector<size_t> alone, collisions;
    for (size_t i = 0; i < dictionaries.size(); i++)
        if (!dictionaries[i].retained)
            alone.push_back(i);
    for (size_t i = 0; i < drawings.size(); i++)
        if (drawings[i].kind == PictureKind::Collision)
            collisions.push_back(i);
    parts(alone.size() + collisions.size(), [&](size_t k) {
        if (k < alone.size())
            loadPart(alone[k]);
        else
            drawPart(collisions[k - alone.size()]);
    });
    // Then the models, a few folders at a time: their dictionaries, then their models, then the decoded textures
    // go. So the memory held grows with the folders of a group, not with the whole batch.
    constexpr size_t kDictionariesPerGroup = 32;
    std::vector<bool> loaded(dictionaries.size(), false);
    for (size_t f = 0; f < folderModels.size();) {
        std::vector<size_t> groupDictionaries, groupModels;
        for (; f < folderModels.size() && (groupDictionaries.size() < kDictionariesPerGroup || groupModels.empty());
             f++)
            for (size_t m : folderModels[f]) {
                groupModels.push_back(m);
                for (size_t d : drawings[m].lookup)
                    if (!loaded[d]) {
                        loaded[d] = true;
                        groupDictionaries.push_back(d);
                    }
            }
        parts(groupDictionaries.size(), [&](size_t k) { loadPart(groupDictionaries[k]); });
        parts(groupModels.size(), [&](size_t k) { drawPart(groupModels[k]); });
        for (size_t d : groupDictionaries)
            dictionaries[d].textures = std::vector<LoadedTexture>();
    }

    bool ok = true;
    for (const DictionaryJob& d : dictionaries) {
        ok = ok && !d.failed;
        pictures->unreadable += d.shown && !d.readable;
    }
    for (const PictureJob& p : drawings) {
        ok = ok && !p.failed;
        pictures->unreadable += !p.readable;
    }
    // Every file has been drawn, so every image is numbered. The sections in order, with the numbered names.
    ok = ok && numbers.ok && numbers.next == numbers.order.size();
    for (size_t k = 0; k < sections.size(); k++) {
        std::string body, figures;
        for (JobRef job : sectionOrder[k]) {
            if (job.dictionary)
                body += dictionaries[job.index].html;
            else
                figures += drawings[job.index].html;
        }
        if (!figures.empty())
            body += "<div class=\"grid\">\n" + figures + "</div>\n";
        html->push_back(withNumberedImages("<section>\n" + sections[k].headHtml + body + "</section>\n", numbers.names));
    }
    pictures->images = uint32_t(numbers.names.size());
    return ok;
}

std::string reportPage(const std::string& summaryHtml, const std::vector<std::string>& sections)
{
    std::string page = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                       "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src 'self' "
                       "file:; style-src 'unsafe-inline'; base-uri 'none'; form-action 'none'\">\n"
                       "<title>Velouran report</title>\n<style>" +
                       std::string(kStyle) + "</style>\n</head>\n<body>\n<h1>Velouran report</h1>\n";
    page += summaryHtml;
    for (const std::string& s : sections)
        page += s;
    return page + "</body>\n</html>\n";
}

// Removes a folder's tree, its entries shared out by parts, since unlinks in one folder run well side by side; a
// symbolic link is removed, never followed.
void removeTreeInParts(const std::string& path, const ReportParts& parts)
{
    std::error_code ec;
    if (fs::is_directory(fs::symlink_status(fs::path(path), ec))) {
        std::vector<fs::path> entries;
        for (fs::directory_iterator it(fs::path(path), ec), end; !ec && it != end; it.increment(ec))
            entries.push_back(it->path());
        parts(entries.size(), [&](size_t i) {
            std::error_code ignored;
            fs::remove_all(entries[i], ignored);
        });
    }
    fs::remove_all(fs::path(path), ec);
}

bool replaceReportFolder(const std::string& parent, const ReportFill& fill, const ReportParts& parts,
                         std::string* error)
{
    std::string sep(1, pathSeparator());
    std::string target = parent + sep + kReportFolderName;
    std::string temp = target + ".new~", old = target + ".old~";
    std::error_code ec;
    fs::remove_all(fs::path(temp), ec);
    fs::remove_all(fs::path(old), ec);
    if (!fs::create_directory(fs::path(temp), ec)) {
        *error = "cannot create " + temp;
        return false;
    }
    bool filled = false;
    try {
        filled = fill(temp, error);
    } catch (const std::bad_alloc&) {
        *error = "out of memory while writing " + temp;
    } catch (const std::exception& e) {
        *error = "cannot write " + temp + ": " + e.what();
    }
    if (!filled) {
        fs::remove_all(fs::path(temp), ec);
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
    removeTreeInParts(old, parts);
    return true;
}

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

bool writeReportText(const std::string& path, const std::string& text)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && ok;
}

bool writeReportFolder(const std::string& parent, const std::vector<PageSection>& sections, const ReportParts& parts,
                       const std::function<std::string(const PagePictures&)>& summary, PagePictures* pictures,
                       std::string* error)
{
    return replaceReportFolder(
        parent,
        [&](const std::string& dir, std::string* why) {
            std::vector<std::string> html;
            bool drawn = drawSections(dir, sections, parts, &html, pictures);
            if (!drawn || !writeReportText(dir + pathSeparator() + "index.html",
                                           reportPage(summary(*pictures), html))) {
                *why = "cannot write the report's files in " + dir;
                return false;
            }
            return true;
        },
        parts, error);
}

/*
 * Walks a folder tree for files that have a picture kind and reports them, one section per folder
 * that holds some. writeFolderReport first checks that the top folder can be listed, then lets
 * walk gather names, paths and sizes, and turns these into sections and totals per kind.
 * writeReportFolder receives the sections, serialReportParts to draw with and a callback for the
 * summary. recordReportFigures comes last, since it stops the clock.
 */
#include "report/folder_report.h"

#include "platform/platform.h"

#include <chrono>
#include <filesystem>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Levels 0 to 31 are listed, the top folder being 0; folders below that are left out without an
// error. This bounds the recursion in walk.
constexpr int kMaxDepth = 32;

struct FoundFile {
    std::string name; // as listed
    std::string path;
    PictureKind kind;
    uint64_t bytes = 0;
};

struct FolderFiles {
    std::string relative; // "." for the top folder
    std::vector<FoundFile> files; // in listing order: names compared without regard to case
};

// Covers the report folder and its names with ".new~" and ".old~" added, so a report is not made
// from an earlier report or its leftovers.
bool isReportName(const std::string& name)
{
    std::string base = kReportFolderName;
    return name == base || name == base + ".new~" || name == base + ".old~";
}

// An unreadable size becomes 0, so the file still gets its place in the report and adds nothing to
// the byte totals.
uint64_t fileBytes(const std::string& path)
{
    std::error_code ec;
    uintmax_t size = fs::file_size(fs::path(path), ec);
    return ec ? 0 : uint64_t(size);
}

// Appends a folder before its subfolders, which gives the sections their order. A folder that
// cannot be listed is passed over silently, along with all below it.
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
        // The pattern "*" matches these two entries as well; following them would walk the same
        // folder again or climb out of the tree.
        if (e.name == "." || e.name == "..")
            continue;
        if (e.isDirectory) {
            // The report names are skipped only directly under the top folder; deeper down a
            // folder so named is walked like any other.
            if (!(depth == 0 && isReportName(e.name)))
                subfolders.push_back(e.name);
            continue;
        }
        PictureKind kind = pictureKindOf(e.name);
        if (kind == PictureKind::None)
            continue;
        FoundFile f{e.name, dir + sep + e.name, kind, 0};
        f.bytes = fileBytes(f.path);
        folder.files.push_back(f);
    }
    // A folder without matching files gets no section, yet its subfolders are still visited.
    if (!folder.files.empty())
        out->push_back(std::move(folder));
    if (depth + 1 >= kMaxDepth)
        return;
    // Shown paths are joined with "/" on every platform and drop the leading ".": "a" under the
    // top folder stays "a", and "b" inside it becomes "a/b".
    for (const std::string& name : subfolders)
        walk(dir + sep + name, relative == "." ? name : relative + "/" + name, depth + 1, out);
}

} // namespace

void recordReportFigures(const PagePictures& pictures, std::chrono::steady_clock::time_point start,
                         ReportFigures* figures)
{
    figures->images = pictures.images;
    figures->unreadable = pictures.unreadable;
    figures->seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool writeFolderReport(const std::string& folder, ReportFigures* figures, std::string* error)
{
    auto start = std::chrono::steady_clock::now();
    *figures = ReportFigures();
    // The entries are not used: this listing exists to report an unreadable top folder, which walk
    // would treat like an empty one.
    std::vector<DirEntry> probe;
    std::string sep(1, pathSeparator());
    if (!listDirectory(folder + sep + "*", &probe)) {
        *error = "cannot list " + folder;
        return false;
    }
    std::vector<FolderFiles> folders;
    walk(folder, ".", 0, &folders);

    uint64_t count[4] = {}, bytes[4] = {};
    std::vector<PageSection> sections;
    for (const FolderFiles& f : folders) {
        PageSection section;
        section.headHtml = "<h2>" + escapeHtml(f.relative) + "</h2>\n";
        for (const FoundFile& file : f.files) {
            // The kind is the index into count, bytes and kindNames, so their order must follow
            // PictureKind. None does not get here because walk drops it.
            count[int(file.kind)]++;
            bytes[int(file.kind)] += file.bytes;
            figures->files++;
            section.files.push_back(PageFile{file.name, file.path, file.kind, file.bytes});
        }
        sections.push_back(std::move(section));
    }

    PagePictures pictures;
    // Captures the totals and folders by reference, so it may only be called while this function
    // runs.
    auto summary = [&](const PagePictures& drawn) {
        const char* kindNames[4] = {"Texture dictionaries (.txd)", "Model texture dictionaries (.internal.txd)",
                                    "Models (.dff)", "Collisions (.col)"};
        std::string html = "<table>\n<tr><th>Files</th><th>Found</th><th>Bytes</th></tr>\n";
        for (int k = 0; k < 4; k++)
            html += "<tr><td>" + std::string(kindNames[k]) + "</td><td>" + std::to_string(count[k]) + "</td><td>" +
                    std::to_string(bytes[k]) + "</td></tr>\n";
        html += "</table>\n<p>" + std::to_string(drawn.unreadable) + " files cannot be read back; " +
                std::to_string(drawn.images) + " images.</p>\n";
        if (folders.empty())
            html += "<p>No .txd, .dff or .col file was found.</p>\n";
        return html;
    };
    bool written = writeReportFolder(folder, sections, serialReportParts, summary, &pictures, error);
    if (!written)
        return false;
    recordReportFigures(pictures, start, figures);
    return true;
}

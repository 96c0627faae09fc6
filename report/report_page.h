#pragma once
// The page both reports write: sections of .txd, .dff and .col files drawn from the files as they are on disk
// (a thumbnail per texture, a picture per model and collision), numbered PNG images beside one HTML page, and
// the report folder replaced whole. The drawing is split into parts that a caller's runner may share out over
// threads; the images and the page are the same whatever runner draws them.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

constexpr const char* kReportFolderName = "velouran-report";

// Runs part(i) once for every i in [0, count), in any order and on any threads; returns when all have ended.
using ReportParts = std::function<void(size_t count, const std::function<void(size_t)>& part)>;

// Runs the parts in order on the calling thread.
void serialReportParts(size_t count, const std::function<void(size_t)>& part);

// What a file is to the report, by its name: .internal.txd, .txd, .dff, .col, or none of them.
enum class PictureKind { Dictionary,
                         InternalDictionary,
                         Model,
                         Collision,
                         None };

// The kind of a file name, its extension compared without regard to case.
PictureKind pictureKindOf(const std::string& name);

struct PageFile {
    std::string name; // shown on the page
    std::string path; // read back from
    PictureKind kind = PictureKind::None;
    uint64_t bytes = 0; // shown on the page
};

struct PageSection {
    std::string headHtml;        // heading and lines of the section, every text in it through escapeHtml
    std::vector<PageFile> files; // drawn: dictionaries first, then each model with its collision, then the rest
};

struct PagePictures {
    uint32_t images = 0;     // PNG files written
    uint32_t unreadable = 0; // files that could not be read back
};

// Draws the files of every section into dir as images img-00001.png, img-00002.png, ... numbered in section
// order, and gives the HTML of each section. A model's textures are looked up in its folder on disk: X.internal.txd
// for X.dff first, then every .txd there in name order. False when an image cannot be written.
bool drawSections(const std::string& dir, const std::vector<PageSection>& sections, const ReportParts& parts,
                  std::vector<std::string>* html, PagePictures* pictures);

// The whole page: the head with a Content-Security-Policy that allows no script, the summary, the sections.
std::string reportPage(const std::string& summaryHtml, const std::vector<std::string>& sections);

// Fills a folder's files.
using ReportFill = std::function<bool(const std::string& dir, std::string* error)>;

// Writes <parent>/velouran-report afresh: fill writes into a new folder beside it under a temporary name, which
// is then renamed over the old one, whose tree is then removed, its entries shared out by parts (a symbolic link
// in its place is removed, never followed). False with a reason, the old folder left as it was, when fill or a
// rename fails.
bool replaceReportFolder(const std::string& parent, const ReportFill& fill, const ReportParts& parts,
                         std::string* error);

// Writes <parent>/velouran-report afresh (see replaceReportFolder): the sections' pictures drawn by parts, and
// index.html with summary(pictures) above the sections. *pictures receives what was drawn. False with a reason
// when the report cannot be written.
bool writeReportFolder(const std::string& parent, const std::vector<PageSection>& sections, const ReportParts& parts,
                       const std::function<std::string(const PagePictures&)>& summary, PagePictures* pictures,
                       std::string* error);

// Escapes text for HTML: & < > " ' as entities, control bytes as visible \xNN text.
std::string escapeHtml(const std::string& text);

// Writes a whole text file in binary mode; false when it cannot.
bool writeReportText(const std::string& path, const std::string& text);

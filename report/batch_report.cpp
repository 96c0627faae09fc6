/*
 * Turns the record of a batch into HTML and hands it to writeReportFolder. inputSection builds one
 * section per input, in batch order, and collects the outputs to be pictured. The summary is
 * passed as a callback because it states picture counts, which it takes from the PagePictures it
 * is given. isRefusalMessage sorts messages into refusals and warnings, while the refused column
 * relies on the flag the caller set in ReportInput. Paths, names and messages go through
 * escapeHtml before they enter the page.
 */
#include "report/batch_report.h"

#include "platform/platform.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace {

// Indexed by ReportInput::format, so the order must match the numbering given there. A fifth
// format also needs the checks against 4, the counters and the row loop in summaryHtml extended.
const char* const kFormatNames[4] = {"ytd", "ydr", "ydd", "yft"};

std::string fileNameOf(const std::string& path)
{
    size_t sep = path.find_last_of("/\\");
    return sep == std::string::npos ? path : path.substr(sep + 1);
}

// The path as shown: relative to the report's folder when it lies inside it (prefix ends with a separator).
std::string shownPath(const std::string& path, const std::string& prefix)
{
    // With prefix "/a/in/", "/a/in/x/y.ytd" is shown as "x/y.ytd", while "/a/in2/y.ytd" stays
    // whole because the closing separator does not match. The comparison is byte by byte, and a
    // path equal to the prefix is kept so that the heading is not blank.
    if (!prefix.empty() && path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0)
        return path.substr(prefix.size());
    return path;
}

// Returns the HTML of one input and, from the same pass over its outputs, appends those to be
// drawn to files, which is not cleared first.
std::string inputSection(const ReportInput& input, const std::string& prefix, std::vector<PageFile>* files)
{
    const char* format = input.format < 4 ? kFormatNames[input.format] : "?";
    std::string html = "<h2>" + std::string(format) + ": " + escapeHtml(shownPath(input.path, prefix)) + "</h2>\n";
    if (!input.messages.empty()) {
        html += "<ul class=\"messages\">\n";
        for (const std::string& m : input.messages)
            html += std::string(isRefusalMessage(m) ? "<li class=\"bad\">" : "<li class=\"warn\">") +
                    escapeHtml(m) + "</li>\n";
        html += "</ul>\n";
    }
    // Messages are already in the HTML here, so an input refused outright still shows its reasons
    // above this line.
    if (input.outputs.empty()) {
        html += "<p>No output.</p>\n";
        return html;
    }
    html += "<table>\n<tr><th>Output</th><th>Bytes</th></tr>\n";
    for (const ReportOutput& o : input.outputs) {
        std::string name = fileNameOf(o.path);
        html += "<tr><td>" + escapeHtml(name) + "</td><td>" + std::to_string(o.bytes) +
                (o.written ? "" : " <span class=\"bad\">not written</span>") + "</td></tr>\n";
        // An output that failed, or whose name has no picture kind, keeps its table row but is not
        // handed on for drawing.
        PictureKind kind = pictureKindOf(name);
        if (o.written && kind != PictureKind::None)
            files->push_back(PageFile{name, o.path, kind, o.bytes});
    }
    return html + "</table>\n";
}

// For example, three ydr inputs: one writes 100 bytes cleanly, one writes 50 bytes but is refused
// in part, one only warns and writes nothing. The row then reads found 3, converted 1, refused 1,
// with warnings 1, outputs 2, bytes 150.
std::string summaryHtml(const ReportBatch& batch, const PagePictures& pictures)
{
    uint64_t found[4] = {}, converted[4] = {}, refused[4] = {}, warned[4] = {}, outputs[4] = {}, bytes[4] = {};
    for (const ReportInput& input : batch.inputs) {
        unsigned f = input.format < 4 ? input.format : 0;
        found[f]++;
        bool wrote = false, warning = false;
        for (const ReportOutput& o : input.outputs)
            if (o.written) {
                wrote = true;
                outputs[f]++;
                bytes[f] += o.bytes;
            }
        // Several warnings still count their input once, and refusal messages do not count as
        // warnings.
        for (const std::string& m : input.messages)
            warning = warning || !isRefusalMessage(m);
        converted[f] += wrote && !input.refused;
        refused[f] += input.refused;
        warned[f] += warning;
    }
    std::string html = "<table>\n<tr><th>Inputs</th><th>Found</th><th>Converted</th><th>Refused</th>"
                       "<th>With warnings</th><th>Outputs written</th><th>Bytes written</th></tr>\n";
    for (int f = 0; f < 4; f++)
        html += "<tr><td>." + std::string(kFormatNames[f]) + "</td><td>" + std::to_string(found[f]) + "</td><td>" +
                std::to_string(converted[f]) + "</td><td>" + std::to_string(refused[f]) + "</td><td>" +
                std::to_string(warned[f]) + "</td><td>" + std::to_string(outputs[f]) + "</td><td>" +
                std::to_string(bytes[f]) + "</td></tr>\n";
    char seconds[64];
    std::snprintf(seconds, sizeof seconds, "%.2f", batch.seconds);
    html += "</table>\n<p>Converted in " + std::string(seconds) + " s; " + std::to_string(pictures.unreadable) +
            " outputs cannot be read back; " + std::to_string(pictures.images) + " images.</p>\n";
    if (batch.inputs.empty())
        html += "<p>No input was found.</p>\n";
    return html;
}

} // namespace

bool isRefusalMessage(const std::string& text)
{
    // Matched as case-sensitive substrings anywhere in the message. These phrases must follow the
    // wording of the messages: a refusal that contains none of them is listed and counted as a
    // warning.
    static const char* const kRefusals[] = {"was skipped", "holds no resource data", "could not be read",
                                            "cannot be exported safely", "could not be converted", "could not be built",
                                            "was stopped", "No .txd written", "nothing written",
                                            "is encrypted"};
    for (const char* r : kRefusals)
        if (text.find(r) != std::string::npos)
            return true;
    return false;
}

bool writeBatchReport(const std::string& folder, const ReportBatch& batch, const ReportParts& parts,
                      ReportFigures* figures, std::string* error)
{
    auto start = std::chrono::steady_clock::now();
    *figures = ReportFigures();
    // Inputs inside the folder are shown by their paths from it.
    std::error_code ec;
    std::string prefix = std::filesystem::absolute(std::filesystem::path(folder), ec).lexically_normal().string();
    // An empty prefix makes shownPath leave the paths whole, so a folder that cannot be resolved
    // costs only the short names and not the report.
    if (ec)
        prefix.clear();
    else if (!prefix.empty() && prefix.back() != '/' && prefix.back() != pathSeparator())
        prefix += pathSeparator();
    std::vector<PageSection> sections;
    for (const ReportInput& input : batch.inputs) {
        PageSection section;
        section.headHtml = inputSection(input, prefix, &section.files);
        // Counts the outputs handed on for drawing, not the inputs. It has to come before the move
        // below, which gives the section's file list away.
        figures->files += uint32_t(section.files.size());
        sections.push_back(std::move(section));
    }
    PagePictures pictures;
    bool written = writeReportFolder(
        folder, sections, parts, [&](const PagePictures& drawn) { return summaryHtml(batch, drawn); }, &pictures,
        error);
    // On failure figures holds the file count alone; images, unreadable and seconds keep their
    // initial zeros.
    if (!written)
        return false;
    recordReportFigures(pictures, start, figures);
    return true;
}

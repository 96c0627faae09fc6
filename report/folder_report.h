#pragma once
// The report of a folder of .txd, .dff and .col files: one HTML page with a thumbnail of every texture and a
// picture of every model and collision, made from the files as they are on disk. Nothing is converted.
#include "report/report_page.h"

#include <chrono>
#include <cstdint>
#include <string>

struct ReportFigures {
    uint32_t files = 0;      // .txd, .dff and .col files found
    uint32_t images = 0;     // PNG files written
    uint32_t unreadable = 0; // files refused with a reason
    double seconds = 0.0;    // time taken, images and page
};

// Records what a report drew, and its time since start, in figures (files left as they are).
void recordReportFigures(const PagePictures& pictures, std::chrono::steady_clock::time_point start,
                         ReportFigures* figures);

// Writes <folder>/velouran-report/ (index.html and its numbered images) afresh: built beside it under a
// temporary name, then renamed over the old one, whose tree is then removed (a symbolic link in its place is
// removed, never followed). False with a reason when the folder cannot be listed or the report written.
bool writeFolderReport(const std::string& folder, ReportFigures* figures, std::string* error);

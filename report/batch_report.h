#pragma once
// The report of a conversion batch: a summary per input format, then one section per input in walk order with
// this run's warnings and refusals, its outputs with their sizes and the pictures of those outputs, read back
// from disk. The batch fills a plain record of what it did; the pictures are drawn by a runner the caller gives.
#include "report/folder_report.h"
#include "report/report_page.h"

#include <cstdint>
#include <string>
#include <vector>

struct ReportOutput {
    std::string path;
    uint64_t bytes = 0;
    bool written = false; // false: the write failed, or the bytes were never complete
};

struct ReportInput {
    std::string path;
    unsigned format = 0;               // 0 ytd, 1 ydr, 2 ydd, 3 yft
    std::vector<std::string> messages; // this run's warnings, refusals and writer errors of the input, as shown
    bool refused = false;              // a message refused the input or a part of it (isRefusalMessage)
    std::vector<ReportOutput> outputs; // in the order they were written
};

struct ReportBatch {
    std::vector<ReportInput> inputs; // walk order
    double seconds = 0.0;            // the batch's time
};

// True when a message of an input says that the input, or a part of it, was refused and not written: it was
// skipped, held no resource data, could not be read, exported safely, converted or built, was stopped by its
// budget, or had no .txd written.
bool isRefusalMessage(const std::string& text);

// Writes <folder>/velouran-report/ for the batch afresh, as writeFolderReport does; input paths inside folder are
// shown from it, outputs by their file names; images of outputs whose write failed are not read. parts draws the pictures (serialReportParts: on the calling thread). False with a
// reason when the report cannot be written.
bool writeBatchReport(const std::string& folder, const ReportBatch& batch, const ReportParts& parts,
                      ReportFigures* figures, std::string* error);

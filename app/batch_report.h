#pragma once
// The report of a batch (bWriteReport): a recorder that the release path feeds with each input in walk order,
// its messages and its outputs as they are carried out, and that writes velouran-report/ once the last output is
// in place. It is handed down explicitly; a null recorder records nothing.
#include "app/conversion_events.h"
#include "report/batch_report.h"

#include <chrono>
#include <cstdint>
#include <string>

class BatchReportRecorder {
public:
    // Starts timing the batch.
    BatchReportRecorder();

    // Starts the record of the next input (format 0 ytd, 1 ydr, 2 ydd, 3 yft).
    void beginInput(const std::string& path, unsigned format);

    // A warning or writer error of the current input, as released; a refusal marks the input refused.
    void message(const std::string& text);

    // An output of the current input, with its bytes and whether its file was written.
    void output(const std::string& path, uint64_t bytes, bool written);

    // Records a released event of the current input: warnings, writer errors and outputs (written says whether
    // an output's file was written); progress lines are left out.
    void event(const ConversionEvent& event, bool written);

    // Writes velouran-report/ into folder, parts drawing its pictures, then prints the console line
    // "Report: velouran-report/index.html"; when it cannot, a warning on the console instead. Neither is logged.
    void write(const std::string& folder, const ReportParts& parts);

    // What has been recorded.
    const ReportBatch& batch() const { return batch_; }

private:
    ReportBatch batch_;
    std::chrono::steady_clock::time_point start_;
};

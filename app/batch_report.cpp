/*
 * Gathers the record of a batch in memory and hands it to the report writer at the end. Messages
 * and outputs are attached to the last input begun, so the calls have to arrive in release order,
 * with beginInput ahead of an input's events. The time reported runs from the recorder's
 * construction to the call of write.
 */
#include "app/batch_report.h"

#include <cstdio>
#include <exception>

BatchReportRecorder::BatchReportRecorder() : start_(std::chrono::steady_clock::now()) {}

void BatchReportRecorder::beginInput(const std::string& path, unsigned format)
{
    ReportInput input;
    input.path = path;
    input.format = format;
    batch_.inputs.push_back(std::move(input));
}

void BatchReportRecorder::message(const std::string& text)
{
    // A text arriving before the first beginInput has no input to belong to and is dropped.
    if (batch_.inputs.empty())
        return;
    ReportInput& input = batch_.inputs.back();
    input.messages.push_back(text);
    // Once set, the mark stays, whatever later messages say.
    input.refused = input.refused || isRefusalMessage(text);
}

void BatchReportRecorder::output(const std::string& path, uint64_t bytes, bool written)
{
    if (!batch_.inputs.empty())
        batch_.inputs.back().outputs.push_back(ReportOutput{path, bytes, written});
}

void BatchReportRecorder::event(const ConversionEvent& event, bool written)
{
    switch (event.type) {
    case ConversionEvent::Type::Message:
        // The two leading spaces are cut, so "  WARNING: x" is recorded as "WARNING: x";
        // isRefusalMessage sees the shortened text.
        if (event.text.compare(0, 11, "  WARNING: ") == 0)
            message(event.text.substr(2));
        break;
    case ConversionEvent::Type::Error:
        message(event.text);
        break;
    case ConversionEvent::Type::Output:
        output(event.text, event.size, written);
        break;
    }
}

void BatchReportRecorder::write(const std::string& folder, const ReportParts& parts)
{
    batch_.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    ReportFigures figures;
    std::string error;
    bool written = false;
    try {
        written = writeBatchReport(folder, batch_, parts, &figures, &error);
    } catch (const std::exception& e) {
        // Out of memory or a part that failed: the report is lost, never the batch.
        error = e.what();
    }
    if (written)
        std::printf("Report: %s/index.html\n", kReportFolderName);
    else
        std::printf("  WARNING: The report was not written: %s.\n", error.c_str());
    std::fflush(stdout);
}

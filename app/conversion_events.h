#pragma once
// What one conversion produces, in the order it produces it: message lines, writer errors and named outputs
// with their bytes. A converter fills the list while nothing reaches the console, the log or the disk; the output
// unit (app/output.h) carries it out afterwards.
#include "common/log.h"

#include <cstdint>
#include <string>
#include <vector>

// How an output file is written and what a failed write of it reports. Every kind is written whole or not at all
// (platform/replace_file.h).
enum class OutputKind {
    RenderWare, // .txd and .dff in binary mode: "Error opening the file %s", or "Write error on stream"
    Collision,  // .col in binary mode: the warning "Cannot create the collision file"
    Text,       // mat.mtl and .obj in text mode (the system's line ends): the warning "Cannot write %s"
};

struct ConversionEvent {
    enum class Type { Message,
                      Error,
                      Output };
    Type type;
    std::string text;           // Message and Error: the formatted text; Output: the file's path
    OutputKind kind;            // Output only
    std::vector<uint8_t> bytes; // Output only: the whole file
    bool complete;              // Output only: false when producing the bytes failed part way
    bool decidesResult;         // Output only: a failed write makes the conversion's result false
};

// The ordered events of one conversion. As a capture it takes the messages and errors of the conversion's code.
class ConversionEvents : public LogCapture {
public:
    void captureMessage(const std::string& text) override;
    void captureError(const std::string& text) override;

    // Appends a named output; complete is false when its bytes stop short because producing them failed.
    void addOutput(const std::string& path, OutputKind kind, std::vector<uint8_t> bytes, bool complete,
                   bool decidesResult);

    // The converter's own verdict (true unless it set otherwise).
    void setSucceeded(bool succeeded) { succeeded_ = succeeded; }
    bool succeeded() const { return succeeded_; }

    const std::vector<ConversionEvent>& events() const { return events_; }

private:
    std::vector<ConversionEvent> events_;
    bool succeeded_ = true;
};

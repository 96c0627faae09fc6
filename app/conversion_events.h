#pragma once
// What one conversion produces, in the order it produces it: message lines, writer errors and outputs. An output
// is already on disk, in a temporary file of its own beside its target (app/output_files.h); the list holds its
// name, size and how its writing went. A converter fills lists while nothing reaches the console, the log or a
// target; the releasing thread carries them out afterwards, in walk order (app/output.h).
#include "common/message_sink.h"

#include <cstdint>
#include <string>
#include <vector>

// How an output file is written and what a failed write of it reports. Every kind is written whole or not at all.
enum class OutputKind {
    RenderWare, // .txd and .dff in binary mode: "Error opening the file %s", or "Write error on stream"
    Collision,  // .col in binary mode: the warning "Cannot create the collision file"
    Text,       // mat.mtl and .obj in text mode (the system's line ends): the warning "Cannot write %s"
};

// How writing an output's temporary file went.
enum class WriteOutcome {
    Written,      // the temporary file holds the whole output, ready to be renamed over the target
    CannotCreate, // no temporary file could be created
    WriteFailed,  // writing, flushing or closing the temporary file failed
    Incomplete,   // producing the bytes failed part way: nothing is written and nothing is said
};

struct ConversionEvent {
    enum class Type { Message,
                      Error,
                      Output };
    Type type;
    std::string text; // Message and Error: the formatted text; Output: the target's path
    // Output only:
    OutputKind kind = OutputKind::Text;
    WriteOutcome outcome = WriteOutcome::Incomplete;
    std::string temporary; // the written temporary file when outcome is Written
    uint64_t size = 0;     // bytes the output holds (also when its write failed)
    uint64_t bound = 0;    // the most bytes its plan allowed it
};

// An event of type with text alone: a message, an error, or an output not yet written.
ConversionEvent textEvent(ConversionEvent::Type type, std::string text);

// Warnings (messages starting "  WARNING: ") and writer errors one input may show; later ones are counted only.
constexpr uint32_t kWarningsShownPerInput = 1000;
constexpr uint32_t kErrorsShownPerInput = 100;

// True when a message text is a warning, which the per-input cap counts.
bool isWarningText(const std::string& text);

// The ordered events of one step of a conversion, or of a whole conversion; a MessageSink for the code it runs.
// A list keeps at most the warnings and errors one input may show and counts the rest, so its memory stays
// bounded; the per-input cap itself is applied where the input's lists are carried out (app/output.h).
class ConversionEvents : public MessageSink {
public:
    void message(const std::string& text) override;
    void error(const std::string& text) override;

    // Appends an output made within bound bytes. A build with VELOURAN_CHECK_BOUNDS ends the process when the output
    // is longer than its bound.
    void addOutput(ConversionEvent output);

    const std::vector<ConversionEvent>& events() const { return events_; }
    std::vector<ConversionEvent>& events() { return events_; }

    // Warnings and errors this list left out.
    uint64_t warningsLeftOut() const { return warningsLeftOut_; }
    uint64_t errorsLeftOut() const { return errorsLeftOut_; }

    // Bytes of all outputs added so far, and their bounds together.
    uint64_t outputBytes() const { return outputBytes_; }
    uint64_t outputBounds() const { return outputBounds_; }

private:
    void add(ConversionEvent event);

    std::vector<ConversionEvent> events_;
    uint64_t outputBytes_ = 0;
    uint64_t outputBounds_ = 0;
    uint32_t warningsKept_ = 0, errorsKept_ = 0;
    uint64_t warningsLeftOut_ = 0, errorsLeftOut_ = 0;
};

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
    uint64_t bound;             // Output only: the most bytes its plan allowed it
};

// Takes the events of conversions one by one as they are made, in their order.
class EventRelay {
public:
    virtual ~EventRelay() = default;
    virtual void relay(ConversionEvent event) = 0;
};

// Makes a relay the calling thread's event relay for the object's lifetime (the previous one comes back after it):
// meanwhile every event added to a ConversionEvents on the thread goes to the relay instead of the list, so a
// conversion's outputs can be carried out, and their bytes freed, while it goes on.
using ScopedEventRelay = ScopedCurrent<EventRelay>;

// Warnings (messages starting "  WARNING: ") and writer errors one input may show; later ones are counted only.
constexpr uint32_t kWarningsShownPerInput = 1000;
constexpr uint32_t kErrorsShownPerInput = 100;

// The ordered events of one conversion. As a capture it takes the messages and errors of the conversion's code.
// Under a thread's event relay the list stays empty and each event goes to the relay as it is added. Past
// kWarningsShownPerInput warnings and kErrorsShownPerInput errors, further ones are left out and counted.
class ConversionEvents : public LogCapture {
public:
    void captureMessage(const std::string& text) override;
    void captureError(const std::string& text) override;

    // Appends a named output made within bound bytes (its plan's upper bound); complete is false when its bytes stop
    // short because producing them failed. A build with VELOURAN_CHECK_BOUNDS ends the process when the output is
    // longer than its bound.
    void addOutput(const std::string& path, OutputKind kind, std::vector<uint8_t> bytes, bool complete,
                   uint64_t bound);

    // Adds the events of other in their order, as if they had been made here (its left-out counts included).
    void appendFrom(ConversionEvents&& other);

    // Closes the input's messages: a warning line and an error line saying how many of each were left out, for
    // those of which any were. file names the input.
    void closeLeftOut(const char* file);

    // Counts n warnings shown for the input before this list, towards its cap.
    void countShownWarnings(uint32_t n) { warningsShown_ += n; }

    // Warnings shown so far (up to the cap), and warnings and errors left out so far.
    uint32_t warningsShown() const { return warningsShown_; }
    uint64_t warningsLeftOut() const { return warningsLeftOut_; }
    uint64_t errorsLeftOut() const { return errorsLeftOut_; }

    const std::vector<ConversionEvent>& events() const { return events_; }

    // Bytes of all outputs added so far, relayed ones included.
    uint64_t outputBytes() const { return outputBytes_; }
    // The bounds of those outputs together.
    uint64_t outputBounds() const { return outputBounds_; }

private:
    // Adds an event within the caps; pass adds it whatever the counts.
    void add(ConversionEvent event);
    void pass(ConversionEvent event);

    std::vector<ConversionEvent> events_;
    uint64_t outputBytes_ = 0;
    uint64_t outputBounds_ = 0;
    uint32_t warningsShown_ = 0, errorsShown_ = 0;
    uint64_t warningsLeftOut_ = 0, errorsLeftOut_ = 0;
};

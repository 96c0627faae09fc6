#pragma once
// Where the code of one conversion sends what it has to say: progress lines and warnings (for the console and
// log.txt) and the writer's errors (for a message box or standard error). A sink is passed down as a parameter;
// the batch keeps each conversion's texts in their order and releases them in walk order, so code below the
// program's top layer never prints.
#include <string>

#if defined(__GNUC__)
#define VELOURAN_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define VELOURAN_PRINTF(fmt, args)
#endif

class MessageSink {
public:
    virtual ~MessageSink() = default;
    // Takes one message line (without its line end).
    virtual void message(const std::string& text) = 0;
    // Takes one writer error text.
    virtual void error(const std::string& text) = 0;
};

// A sink that keeps nothing: for measuring and for walks whose lines nobody reads.
class DiscardMessages : public MessageSink {
public:
    void message(const std::string&) override {}
    void error(const std::string&) override {}
};

// Longest message and error texts; longer ones are cut.
constexpr size_t kMessageChars = 1023;
constexpr size_t kErrorChars = 511;

// Formats one message (cut to kMessageChars characters) into sink.
void sendMessage(MessageSink& sink, const char* format, ...) VELOURAN_PRINTF(2, 3);

// Formats one writer error (cut to kErrorChars characters) into sink; returns false, for writers that fail with it.
bool sendError(MessageSink& sink, const char* format, ...) VELOURAN_PRINTF(2, 3);

// As sendError into *sink, or nothing when sink is null; returns false.
bool sendErrorTo(MessageSink* sink, const char* format, ...) VELOURAN_PRINTF(2, 3);

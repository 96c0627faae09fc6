#include "app/output.h"

#include "rwstream/binstream.h"

#include <cstdio>

namespace {

// A file written directly with the standard I/O library in mode ("wb" or "w"); false when it cannot be created.
bool writePlainFile(const ConversionEvent& output, const char* mode, bool* created)
{
    FILE* file = std::fopen(output.text.c_str(), mode);
    *created = file != nullptr;
    if (!file)
        return false;
    // An empty output has no data pointer to hand to fwrite; it still creates an empty file.
    bool ok = output.bytes.empty() || std::fwrite(output.bytes.data(), 1, output.bytes.size(), file) == output.bytes.size();
    if (std::fclose(file) != 0)
        ok = false;
    return ok;
}

// A file written through the writer's file stream, which reports its own errors.
bool writeStreamFile(const ConversionEvent& output)
{
    BinStream* stream = openFileStream(output.text.c_str());
    if (!stream)
        return false;
    bool ok = writeBytes(stream, output.bytes.data(), output.bytes.size());
    if (!closeStream(stream))
        ok = false;
    return ok;
}

} // namespace

bool writeOutput(const ConversionEvent& output)
{
    bool ok = false;
    bool created = true;
    switch (output.kind) {
    case OutputKind::RenderWare:
        ok = writeStreamFile(output);
        break;
    case OutputKind::Collision:
        ok = writePlainFile(output, "wb", &created);
        if (!created)
            writeMessage("  WARNING: Cannot create the collision file %s.", output.text.c_str());
        break;
    case OutputKind::Text:
        ok = writePlainFile(output, "w", &created);
        break;
    }
    return ok && output.complete;
}

bool carryOut(const ConversionEvents& events)
{
    bool result = events.succeeded();
    for (const ConversionEvent& e : events.events()) {
        switch (e.type) {
        case ConversionEvent::Type::Message:
            releaseMessage(e.text);
            break;
        case ConversionEvent::Type::Error:
            releaseError(e.text);
            break;
        case ConversionEvent::Type::Output:
            if (!writeOutput(e) && e.decidesResult)
                result = false;
            break;
        }
    }
    return result;
}

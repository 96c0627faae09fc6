#include "resource/rsc_file.h"

#include "platform/input_file.h"
#include "resource/file_read.h"
#include "resource/inflate.h"

#include <cstdlib>
#include <cstring>
#include <new>

uint32_t pageFlagsToSize(uint32_t f)
{
    uint64_t size = pageFlagsToSize64(f);
    return size > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(size);
}

namespace {

// A resource without blocks and with an empty set of resolved slots.
void startEmpty(RscFile& r)
{
    r.resolvedSlots = new (std::nothrow) std::unordered_set<uint32_t>();
    r.slotDecodes = 0;
    r.systemData = nullptr;
    r.graphicsData = nullptr;
    r.systemSize = r.graphicsSize = r.totalSize = 0;
}

} // namespace

RscFile& loadResource(RscFile& r, const char* path, LoadStatus* status, const LoadOptions& options)
{
    FILE* file = nullptr;
    uint64_t fileSize = 0;
    InputOpen opened = openRegularFile(path, &file, &fileSize);
    if (opened != InputOpen::Opened) {
        startEmpty(r);
        if (status) {
            *status = LoadStatus();
            if (opened == InputOpen::NotRegularFile)
                status->outcome = LoadOutcome::NotRegularFile;
        }
        return r;
    }
    FileByteSource source(file);
    loadResourceFrom(r, source, fileSize, status, options);
    std::fclose(file);
    return r;
}

RscFile& loadResourceFrom(RscFile& r, ByteSource& source, uint64_t fileSize, LoadStatus* status,
                          const LoadOptions& options)
{
    startEmpty(r);
    LoadStatus found;
    ResourceBytes in;
    bool readable = readResourceFile(source, fileSize, &in, &found);
    r.header = in.header;
    if (readable) {
        uint64_t total = in.systemSize + in.graphicsSize;
        uint8_t* buffer = static_cast<uint8_t*>(std::calloc(size_t(total), 1));
        if (buffer) {
            r.systemSize = uint32_t(in.systemSize);
            r.graphicsSize = uint32_t(in.graphicsSize);
            r.totalSize = uint32_t(total);
            r.systemData = buffer;
            r.graphicsData = buffer + r.systemSize;
            InflateResult inflated =
                inflatePayload(in.payload.get(), in.payloadSize, buffer, r.totalSize, options.fastInflate);
            found.inflatedBytes = inflated.produced < total ? inflated.produced : total;
            found.damaged = inflated.status != 0 && found.inflatedBytes < total;
        } else {
            found.outcome = LoadOutcome::NoBlocks;
        }
    }
    if (status)
        *status = found;
    return r;
}

void releaseResource(RscFile& r)
{
    std::free(r.systemData);
    r.systemData = nullptr;
    r.graphicsData = nullptr;
    r.systemSize = r.graphicsSize = r.totalSize = 0;
    delete r.resolvedSlots;
    r.resolvedSlots = nullptr;
}

bool hasRootRecord(const RscFile& r)
{
    return r.systemData != nullptr && r.systemSize > 0;
}

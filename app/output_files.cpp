#include "app/output_files.h"

#include "platform/platform.h"
#include "platform/replace_file.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

// Tries this many names before the temporary file counts as impossible to create.
constexpr unsigned kNameTries = 64;

// Bytes gathered before they are handed to the C library.
constexpr size_t kFileBuffer = size_t(1) << 18;

std::string base36(uint64_t n)
{
    char digits[16];
    size_t length = 0;
    do {
        digits[length++] = "0123456789abcdefghijklmnopqrstuvwxyz"[n % 36];
        n /= 36;
    } while (n != 0);
    std::string text;
    while (length > 0)
        text += digits[--length];
    return text;
}

// Streams bytes into an open file through a buffer of its own; after a failed write it goes on counting the bytes
// it is given, so the writer runs to its end as it would into memory.
class FileSink : public StreamSink {
public:
    // Takes file (null: the bytes are only counted) and a buffer of kFileBuffer bytes; replacing says that the
    // file will be renamed over an existing one.
    FileSink(FILE* file, std::unique_ptr<uint8_t[]> buffer, bool replacing)
        : file_(file), buffer_(std::move(buffer)), replacing_(replacing)
    {
    }
    ~FileSink() override
    {
        if (file_)
            std::fclose(file_);
    }

    bool write(const void* bytes, size_t length) override
    {
        size_ += length;
        if (!file_ || failed_)
            return true;
        if (length <= kFileBuffer - used_) {
            std::memcpy(buffer_.get() + used_, bytes, length);
            used_ += length;
            return true;
        }
        flush();
        if (length >= kFileBuffer) {
            if (!failed_ && std::fwrite(bytes, 1, length, file_) != length)
                failed_ = true;
        } else {
            std::memcpy(buffer_.get(), bytes, length);
            used_ = length;
        }
        return true;
    }

    // Writes what is buffered, flushes and closes the file; false when any write failed.
    bool finish()
    {
        if (!file_)
            return false;
        flush();
        if (std::fflush(file_) != 0)
            failed_ = true;
        // The rename over the old file would otherwise write the data out on the releasing thread.
        if (replacing_ && !failed_)
            startWriteBack(file_);
        if (std::fclose(file_) != 0)
            failed_ = true;
        file_ = nullptr;
        return !failed_;
    }

    uint64_t size() const { return size_; }

private:
    void flush()
    {
        if (used_ != 0 && !failed_ && std::fwrite(buffer_.get(), 1, used_, file_) != used_)
            failed_ = true;
        used_ = 0;
    }

    FILE* file_;
    std::unique_ptr<uint8_t[]> buffer_;
    bool replacing_;
    size_t used_ = 0;
    bool failed_ = false;
    uint64_t size_ = 0;
};

// Creates a new temporary file for target; *name receives its path. Null when none could be made.
FILE* createTemporary(TemporaryFiles& files, const std::string& target, bool textMode, std::string* name)
{
    for (unsigned i = 0; i < kNameTries; ++i) {
        *name = files.nextName(target);
        if (FILE* file = createNewFile(*name, textMode))
            return file;
        if (!pathExists(*name))
            break; // the folder takes no new file: another name will not help
    }
    name->clear();
    return nullptr;
}

} // namespace

std::string TemporaryFiles::nextName(const std::string& target)
{
    size_t sep = target.find_last_of(pathSeparator());
#ifdef _WIN32
    size_t slash = target.find_last_of('/');
    if (slash != std::string::npos && (sep == std::string::npos || slash > sep))
        sep = slash;
#endif
    std::string folder = sep == std::string::npos ? std::string() : target.substr(0, sep + 1);
    return folder + "~vl" + base36(next_.fetch_add(1, std::memory_order_relaxed)) + ".tmp";
}

ConversionEvent writeOutputFile(TemporaryFiles& files, const std::string& target, OutputKind kind, uint64_t bound,
                                const std::function<bool(StreamSink*)>& produce)
{
    ConversionEvent output = textEvent(ConversionEvent::Type::Output, target);
    output.kind = kind;
    output.bound = bound;
    std::string name;
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[kFileBuffer]); // before the file, which nothing may leak
    FILE* file = createTemporary(files, target, kind == OutputKind::Text, &name);
    bool produced = false;
    bool written = false;
    {
        FileSink sink(file, std::move(buffer), file && pathExists(target));
        try {
            produced = produce(&sink);
        } catch (...) {
            sink.finish();
            if (file)
                std::remove(name.c_str());
            throw;
        }
        output.size = sink.size();
        written = sink.finish();
    }
    if (!produced)
        output.outcome = WriteOutcome::Incomplete;
    else if (!file)
        output.outcome = WriteOutcome::CannotCreate;
    else if (!written)
        output.outcome = WriteOutcome::WriteFailed;
    else
        output.outcome = WriteOutcome::Written;
    if (output.outcome == WriteOutcome::Written)
        output.temporary = name;
    else if (file)
        std::remove(name.c_str());
    return output;
}

ConversionEvent writeOutputBytes(TemporaryFiles& files, const std::string& target, OutputKind kind, uint64_t bound,
                                 const std::vector<uint8_t>& bytes)
{
    return writeOutputFile(files, target, kind, bound, [&](StreamSink* sink) {
        // An empty output still becomes an empty file.
        return bytes.empty() || sink->write(bytes.data(), bytes.size());
    });
}

#include "imgio/TiffHandle.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include <tiffio.h>

#include "debug/Log.h"
#include "filesystem/RandomAccessFile.h"

namespace oru::imgio {

using filesystem::RandomAccessFile;

namespace {
// Bytes that one directory read may read more than once: room for small values that entries share.
constexpr std::uint64_t kRepeatAllowance = std::uint64_t(64) << 10;
// Warnings kept between two takes outside directory reads: what one strip or tile may say.
constexpr std::size_t kKeptWarnings = 8;
} // namespace

// What libtiff reads through a handle. A sound directory's values lie side by side and are read
// once each; entries pointing at one value again and again would have libtiff read and keep a copy
// of it each time. So while a directory is read, once bytes read again pass the allowance, a read of
// bytes read already is refused: libtiff leaves that entry out (an entry the image cannot do without
// fails the directory). Bytes read for the first time (the first entry pointing at them, the
// image's own fields) are never refused, so what libtiff keeps stays near the file's size.
struct TiffHandle::Client
{
    RandomAccessFile* stream = nullptr;
    bool readingDirectory = false;
    std::map<std::uint64_t, std::uint64_t> readRanges; // start -> end, apart from one another
    std::uint64_t repeated = 0;
    std::uint64_t refused = 0;
    bool lastReadRefused = false;
    std::string firstError;
    std::vector<std::string> laterWarnings;
    // Warnings of one directory read by libtiff's format: the first one's text and how many came.
    std::vector<std::pair<const char*, std::pair<std::string, std::uint64_t>>> warnings;

    std::uint64_t alreadyRead(std::uint64_t begin, std::uint64_t end) const
    {
        std::uint64_t n = 0;
        auto it = readRanges.upper_bound(begin);
        if (it != readRanges.begin())
            --it;
        for (; it != readRanges.end() && it->first < end; ++it)
            if (it->second > begin)
                n += std::min(end, it->second) - std::max(begin, it->first);
        return n;
    }

    void noteRead(std::uint64_t begin, std::uint64_t end)
    {
        if (begin >= end)
            return;
        auto it = readRanges.upper_bound(begin);
        if (it != readRanges.begin() && std::prev(it)->second >= begin) {
            --it;
            begin = it->first;
            end = std::max(end, it->second);
            it = readRanges.erase(it);
        }
        while (it != readRanges.end() && it->first <= end) {
            end = std::max(end, it->second);
            it = readRanges.erase(it);
        }
        readRanges.emplace(begin, end);
    }

    void startDirectory()
    {
        readingDirectory = true;
        readRanges.clear();
        repeated = 0;
        refused = 0;
        lastReadRefused = false;
        warnings.clear();
    }

    void endDirectory()
    {
        readingDirectory = false;
        readRanges.clear();
        lastReadRefused = false;
        for (const auto& [format, seen] : warnings)
            if (seen.second > 1)
                ORU_LOG(debug::LogWarning, "libtiff warning: %* more like \"%*\"") % (seen.second - 1) %
                    seen.first;
        warnings.clear();
    }
};

namespace {

TiffHandle::Client* clientOf(thandle_t h)
{
    return static_cast<TiffHandle::Client*>(h);
}
RandomAccessFile* streamOf(thandle_t h)
{
    return clientOf(h)->stream;
}

tmsize_t readProc(thandle_t h, void* buf, tmsize_t size)
{
    if (size <= 0)
        return 0;
    TiffHandle::Client& c = *clientOf(h);
    const auto count = static_cast<std::uint64_t>(size);
    std::uint64_t at = 0;
    if (c.readingDirectory) {
        // A position that cannot be told is refused too: the read could not be bounded.
        const bool told = c.stream->tell(&at);
        const std::uint64_t end = at + std::min(count, std::numeric_limits<std::uint64_t>::max() - at);
        const std::uint64_t again = told ? c.alreadyRead(at, end) : 0;
        if (!told || (again != 0 && c.repeated + again > kRepeatAllowance)) {
            ++c.refused;
            c.lastReadRefused = true;
            return 0;
        }
        c.repeated += again;
    }
    c.lastReadRefused = false;
    const std::uint64_t got = c.stream->read(count, buf);
    if (c.readingDirectory)
        c.noteRead(at, at + got);
    return static_cast<tmsize_t>(got);
}

tmsize_t writeProc(thandle_t h, void* buf, tmsize_t size)
{
    return size <= 0 ? 0 : static_cast<tmsize_t>(streamOf(h)->write(static_cast<std::uint64_t>(size), buf));
}

toff_t seekProc(thandle_t h, toff_t off, int whence)
{
    if (off == static_cast<toff_t>(-1)) {
        errno = EINVAL;
        return static_cast<toff_t>(-1);
    }
    const int origin = whence == SEEK_SET ? RandomAccessFile::Begin : whence == SEEK_END ? RandomAccessFile::End
                                                                                         : RandomAccessFile::Current;
    if (!streamOf(h)->seek(static_cast<std::int64_t>(off), origin))
        return static_cast<toff_t>(-1);
    std::uint64_t pos = 0;
    if (!streamOf(h)->tell(&pos))
        return static_cast<toff_t>(-1);
    return pos;
}

int closeProc(thandle_t) { return 0; }

toff_t sizeProc(thandle_t h)
{
    std::uint64_t size = 0;
    return streamOf(h)->size(&size) ? size : 0;
}

// Never mapped: every byte libtiff reads goes through readProc, which bounds directory reads.
int mapProc(thandle_t, void**, toff_t*) { return 0; }
void unmapProc(thandle_t, void*, toff_t) {}

void warningHandler(const char*, const char* fmt, va_list ap)
{
    char text[1024];
    std::vsnprintf(text, sizeof text, fmt, ap);
    ORU_LOG(debug::LogWarning, "libtiff warning: %*") % static_cast<const char*>(text);
}

// Within a directory read, the warning that follows a refused read is the refused entry's (counted
// in one line at the end), and a warning libtiff gives for many entries is logged once with a count.
int handleWarning(TIFF*, void* user, const char*, const char* fmt, va_list ap)
{
    TiffHandle::Client& c = *static_cast<TiffHandle::Client*>(user);
    if (c.readingDirectory && c.lastReadRefused) {
        c.lastReadRefused = false;
        return 1;
    }
    char text[1024];
    std::vsnprintf(text, sizeof text, fmt, ap);
    if (c.readingDirectory) {
        auto it =
            std::find_if(c.warnings.begin(), c.warnings.end(), [&](const auto& w) { return w.first == fmt; });
        if (it != c.warnings.end()) {
            ++it->second.second;
            return 1;
        }
        c.warnings.push_back({fmt, {text, 1}});
    } else if (c.laterWarnings.size() < kKeptWarnings) {
        c.laterWarnings.emplace_back(text);
    }
    ORU_LOG(debug::LogWarning, "libtiff warning: %*") % static_cast<const char*>(text);
    return 1;
}

void errorHandler(const char*, const char* fmt, va_list ap)
{
    char text[1024];
    std::vsnprintf(text, sizeof text, fmt, ap);
    ORU_LOG(debug::LogError, "libtiff error: %*") % static_cast<const char*>(text);
}

int handleError(TIFF*, void* user, const char*, const char* fmt, va_list ap)
{
    TiffHandle::Client& c = *static_cast<TiffHandle::Client*>(user);
    c.lastReadRefused = false;
    char text[1024];
    std::vsnprintf(text, sizeof text, fmt, ap);
    ORU_LOG(debug::LogError, "libtiff error: %*") % static_cast<const char*>(text);
    if (c.firstError.empty())
        c.firstError = text;
    return 1;
}

} // namespace

TiffHandle::TiffHandle(const text::FastString& path, int mode)
    : _path(path), _mode(mode), _client(std::make_unique<Client>())
{
}

TiffHandle::TiffHandle(RandomAccessFile* stream, int mode)
    : _mode(mode), _stream(stream), _client(std::make_unique<Client>())
{
}

TiffHandle::~TiffHandle()
{
    if (_tiff)
        TIFFClose(_tiff);
}

int TiffHandle::finish()
{
    if (_tiff) {
        TIFFClose(_tiff);
        _tiff = nullptr;
    }
    if (!_owned)
        return 0;
    const bool closed = _owned->close();
    const int error = _owned->error();
    return closed && error == 0 ? 0 : (error ? error : EIO);
}

bool TiffHandle::open()
{
    if (!_stream || _owned) {
        auto file = std::make_unique<filesystem::RandomAccessFileStd>();
        if (!file->open(_path, _mode == Write ? filesystem::RandomAccessFileStd::CreateAlways
                                              : filesystem::RandomAccessFileStd::ReadOnly)) {
            ORU_LOG(debug::LogError, "Could not open file");
            return false;
        }
        _owned = std::move(file);
        _stream = _owned.get();
    } else if (!_stream->seek(0, RandomAccessFile::Begin)) {
        return false;
    }
    TIFFSetWarningHandler(warningHandler);
    TIFFSetErrorHandler(errorHandler);
    _client->stream = _stream;
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options)
        return false;
    TIFFOpenOptionsSetWarningHandlerExtR(options, handleWarning, _client.get());
    TIFFOpenOptionsSetErrorHandlerExtR(options, handleError, _client.get());
    if (_mode != Write)
        _client->startDirectory();
    _tiff = TIFFClientOpenExt("TIFFOpen", _mode == Write ? "w" : "r", _client.get(), readProc, writeProc,
                              seekProc, closeProc, sizeProc, mapProc, unmapProc, options);
    TIFFOpenOptionsFree(options);
    if (_mode != Write)
        _client->endDirectory();
    if (!_tiff) {
        ORU_LOG(debug::LogError, "Tiff file could not be opened");
        return false;
    }
    return true;
}

std::uint64_t TiffHandle::entriesLeftOut() const
{
    return _client->refused;
}

std::string TiffHandle::takeError(::tiff* tif)
{
    auto* c = tif ? static_cast<Client*>(TIFFClientdata(tif)) : nullptr;
    std::string error;
    if (c)
        error.swap(c->firstError);
    return error;
}

std::vector<std::string> TiffHandle::takeWarnings(::tiff* tif)
{
    auto* c = tif ? static_cast<Client*>(TIFFClientdata(tif)) : nullptr;
    std::vector<std::string> warnings;
    if (c)
        warnings.swap(c->laterWarnings);
    return warnings;
}

} // namespace oru::imgio

#include "imgio/TiffHandle.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>

#include <tiffio.h>

#include "debug/Log.h"
#include "filesystem/RandomAccessFile.h"

namespace oru::imgio {

using filesystem::RandomAccessFile;

namespace {

RandomAccessFile* streamOf(thandle_t h) { return static_cast<RandomAccessFile*>(h); }

tmsize_t readProc(thandle_t h, void* buf, tmsize_t size)
{
    return size <= 0 ? 0 : static_cast<tmsize_t>(streamOf(h)->read(static_cast<std::uint64_t>(size), buf));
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

int mapProc(thandle_t, void**, toff_t*) { return 0; }
void unmapProc(thandle_t, void*, toff_t) {}

void warningHandler(const char*, const char* fmt, va_list ap)
{
    char text[1024];
    std::vsnprintf(text, sizeof text, fmt, ap);
    ORU_LOG(debug::LogWarning, "libtiff warning: %*") % static_cast<const char*>(text);
}

void errorHandler(const char*, const char* fmt, va_list ap)
{
    char text[1024];
    std::vsnprintf(text, sizeof text, fmt, ap);
    ORU_LOG(debug::LogError, "libtiff error: %*") % static_cast<const char*>(text);
}

} // namespace

TiffHandle::TiffHandle(const text::FastString& path, int mode) : _path(path), _mode(mode) {}

TiffHandle::TiffHandle(RandomAccessFile* stream, int mode) : _mode(mode), _stream(stream) {}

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
    _tiff = TIFFClientOpen("TIFFOpen", _mode == Write ? "w" : "r", _stream, readProc, writeProc, seekProc, closeProc,
                           sizeProc, mapProc, unmapProc);
    if (!_tiff) {
        ORU_LOG(debug::LogError, "Tiff file could not be opened");
        return false;
    }
    return true;
}

} // namespace oru::imgio

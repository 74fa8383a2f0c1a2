/*
 * Wraps one C stream for reads and writes at 64-bit positions and keeps the first write failure
 * for good. Both the path constructor and open() go through openStream, which sets the stream or
 * leaves it null; the other calls then test that pointer before they touch the file. write, flush,
 * seek and close share one error field, and once it is set write and flush refuse. Positional
 * reads bypass the stream's buffer and go to the descriptor.
 */
#include "filesystem/RandomAccessFile.h"

#include "assert/Assert.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace oru::filesystem {

// A throw here skips the destructor, which leaks nothing because both failing results leave the
// stream null.
RandomAccessFileStd::RandomAccessFileStd(const text::FastString& path, int mode)
{
    switch (openStream(path, mode)) {
    case OpenResult::Ok: break;
    case OpenResult::Exists: throw RAFException(std::string("file already exists"));
    case OpenResult::Failed: throw RAFException("failed to open file " + path.toStdString());
    }
}

RandomAccessFileStd::~RandomAccessFileStd()
{
    // The result of fclose is dropped here, so a caller that must know whether its last bytes were
    // written calls close() first. That call nulls the pointer, and the stream is not closed
    // twice.
    if (_file)
        std::fclose(_file);
}

RandomAccessFileStd::OpenResult RandomAccessFileStd::openStream(const text::FastString& path, int mode)
{
    const std::string p = path.toStdString();
    switch (mode) {
    case ReadWrite:
        _file = std::fopen(p.c_str(), "r+be");
        break;
    case CreateNew: {
        // Exclusive creation: an existing file (or a link to one) is never touched.
        const int fd = ::open(p.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0)
            return errno == EEXIST ? OpenResult::Exists : OpenResult::Failed;
        // On an existing descriptor "w+" does not truncate; the file is new and empty anyway.
        _file = ::fdopen(fd, "w+be");
        if (!_file)
            ::close(fd);
        break;
    }
    case CreateAlways:
        _file = std::fopen(p.c_str(), "w+be");
        break;
    default: {
        // Opening never waits (a FIFO without a writer would block for ever) and only a regular
        // file is read: a folder, FIFO, device or socket is refused.
        const int fd = ::open(p.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return OpenResult::Failed;
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            const int error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
            ::close(fd);
            // Set after the close, which could itself change errno.
            errno = error;
            return OpenResult::Failed;
        }
        // Non-blocking mode was needed for the open alone, so the descriptor goes back to ordinary
        // reads.
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0)
            ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        _file = ::fdopen(fd, "rbe");
        if (!_file)
            ::close(fd);
        _readOnly = _file != nullptr;
        break;
    }
    }
    return _file ? OpenResult::Ok : OpenResult::Failed;
}

bool RandomAccessFileStd::open(const text::FastString& path, int mode)
{
    if (_file) {
        ORU_ASSERT_MSG(false, "2. call to fopen. Used wrong constructor?");
        return false;
    }
    return openStream(path, mode) == OpenResult::Ok;
}

bool RandomAccessFileStd::size(uint64_t* size)
{
    if (!_file) {
        ORU_ASSERT_MSG(false, "No open file");
        return false;
    }
    if (!size) {
        ORU_ASSERT_MSG(false, "'size' pointer may not be null");
        return false;
    }
    // Counts what has reached the file: after 10 bytes written to a new file, tell() gives 10
    // while this may still give 0 until a flush.
    struct stat st;
    if (::fstat(::fileno(_file), &st) != 0)
        return false;
    *size = static_cast<uint64_t>(st.st_size);
    return true;
}

bool RandomAccessFileStd::flush()
{
    if (!_file) {
        ORU_ASSERT_MSG(false, "No open file");
        return false;
    }
    if (_error)
        return false;
    if (std::fflush(_file) != 0) {
        _error = errno ? errno : EIO;
        return false;
    }
    return true;
}

bool RandomAccessFileStd::close()
{
    if (!_file)
        return _error == 0;
    const bool flushed = _error == 0 && std::fflush(_file) == 0;
    if (!flushed && !_error)
        _error = errno ? errno : EIO;
    // Runs even when the flush failed, since fclose releases the stream whatever it returns; the
    // pointer must not be used after it.
    const bool closed = std::fclose(_file) == 0;
    if (!closed && !_error)
        _error = errno ? errno : EIO;
    _file = nullptr;
    return flushed && closed;
}

// A short count means the end of the file or an error. On a stream open for both, C requires a
// seek between a write and a following read, or a flush; the caller provides it.
uint64_t RandomAccessFileStd::read(uint64_t count, void* dst)
{
    if (!_file) {
        ORU_ASSERT_MSG(false, "No open file");
        return 0;
    }
    if (!dst) {
        ORU_ASSERT_MSG(false, "'dst' pointer may not be null");
        return 0;
    }
    return std::fread(dst, 1, count, _file);
}

bool RandomAccessFileStd::readAt(uint64_t offset, uint64_t count, void* dst, uint64_t* got)
{
    // Only without writes: buffered bytes not yet written would not be seen.
    if (!_file || !_readOnly || !dst || !got)
        return false;
    const int fd = ::fileno(_file);
    auto* to = static_cast<unsigned char*>(dst);
    uint64_t done = 0;
    while (done < count) {
        // pread leaves the descriptor's offset alone. With count 100 and a first result of 60, the
        // next round asks for 40 bytes at offset + 60.
        const ssize_t n = ::pread(fd, to + done, static_cast<size_t>(count - done), static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<uint64_t>(n);
    }
    *got = done;
    return true;
}

uint64_t RandomAccessFileStd::write(uint64_t count, const void* src)
{
    if (!_file) {
        ORU_ASSERT_MSG(false, "No open file");
        return 0;
    }
    if (!src) {
        ORU_ASSERT_MSG(false, "'src' pointer may not be null");
        return 0;
    }
    if (_error)
        return 0;
    // Cleared so that a stale errno is not recorded as the cause. If 60 of 100 bytes are taken, 60
    // is returned, the error is kept and the next write returns 0.
    errno = 0;
    const uint64_t written = std::fwrite(src, 1, count, _file);
    if (written != count)
        _error = errno ? errno : EIO;
    return written;
}

bool RandomAccessFileStd::seek(int64_t offset, int origin)
{
    if (!_file) {
        ORU_ASSERT_MSG(false, "No open file");
        return false;
    }
    int whence;
    switch (origin) {
    case Begin: whence = SEEK_SET; break;
    case Current: whence = SEEK_CUR; break;
    case End: whence = SEEK_END; break;
    default: ORU_ASSERT_MSG(false, "Invalid origin"); return false;
    }
    // Offsets may be negative: End with -4 in a 100-byte file lands at 96.
    if (::fseeko(_file, offset, whence) == 0)
        return true;
    // A seek writes out what is buffered first: that failure is a write failure.
    if (std::ferror(_file) && !_error)
        _error = errno ? errno : EIO;
    return false;
}

bool RandomAccessFileStd::tell(uint64_t* position)
{
    if (!_file) {
        ORU_ASSERT_MSG(false, "No open file");
        return false;
    }
    if (!position) {
        ORU_ASSERT_MSG(false, "'position' pointer may not be null");
        return false;
    }
    const off_t at = ::ftello(_file);
    if (at < 0)
        return false;
    *position = static_cast<uint64_t>(at);
    return true;
}

} // namespace oru::filesystem

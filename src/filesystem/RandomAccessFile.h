#pragma once

// Byte-level file access at arbitrary positions; sizes and positions are 64-bit.

#include "exception/Exception.h"
#include "text/FastString.h"

#include <cstdint>
#include <cstdio>

namespace oru::filesystem {

class RAFException : public CloneableException<RAFException>
{
public:
    explicit RAFException(const text::FastString& message) : CloneableException<RAFException>(message.toStdString()) {}
    explicit RAFException(const std::string& message) : CloneableException<RAFException>(message) {}
};

class RandomAccessFile
{
public:
    enum Origin { Begin = 0, Current = 1, End = 2 };

    virtual ~RandomAccessFile() = default;
    virtual bool size(uint64_t* size) = 0;
    virtual bool flush() = 0;
    virtual uint64_t read(uint64_t count, void* dst) = 0;
    virtual uint64_t write(uint64_t count, const void* src) = 0;
    virtual bool seek(int64_t offset, int origin) = 0;
    virtual bool tell(uint64_t* position) = 0;
    // Reads at `offset` without moving the position, alongside other threads' readAt calls; false
    // (and nothing read) where the file has no such read: the caller seeks and reads instead.
    virtual bool readAt(uint64_t offset, uint64_t count, void* dst, uint64_t* got)
    {
        (void)offset, (void)count, (void)dst, (void)got;
        return false;
    }
};

// Over a buffered C stream.
class RandomAccessFileStd : public RandomAccessFile
{
public:
    // Any value not listed opens read-only.
    enum Mode { ReadOnly = 0, ReadWrite = 1, CreateNew = 2, CreateAlways = 3 };

    RandomAccessFileStd() = default;
    // Throws RAFException "file already exists" (mode 2) or "failed to open file " + path.
    // Read-only opens never block and take regular files only (errno EISDIR for a folder).
    RandomAccessFileStd(const text::FastString& path, int mode);
    ~RandomAccessFileStd() override;
    RandomAccessFileStd(const RandomAccessFileStd&) = delete;
    RandomAccessFileStd& operator=(const RandomAccessFileStd&) = delete;

    bool open(const text::FastString& path, int mode);
    bool isOpen() const { return _file != nullptr; }

    bool size(uint64_t* size) override;
    bool flush() override;
    uint64_t read(uint64_t count, void* dst) override;
    uint64_t write(uint64_t count, const void* src) override;
    bool seek(int64_t offset, int origin) override;
    bool tell(uint64_t* position) override;
    // Files opened read-only; *got is short at the end of the file or on an error.
    bool readAt(uint64_t offset, uint64_t count, void* dst, uint64_t* got) override;

    // Closes the file; false when its last bytes could not be written. After the first failed
    // write or flush every later write fails too (a short write is never followed by one that
    // lands elsewhere, such as a header rewritten over the start), and error() keeps its errno.
    bool close();
    int error() const { return _error; }

private:
    enum class OpenResult { Ok, Exists, Failed };
    OpenResult openStream(const text::FastString& path, int mode);

    FILE* _file = nullptr;
    int _error = 0;
    bool _readOnly = false;
};

} // namespace oru::filesystem

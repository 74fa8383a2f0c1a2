#pragma once

// Read-only or read-write memory mapping of an existing file.

#include <cstdint>
#include <exception>
#include <string>

namespace oru::metadata {

class FileMapping
{
public:
    struct exception : std::exception
    {
        const char* what() const noexcept override { return "file mapping failed"; }
    };

    // mode 1 = read and write, anything else read only.
    FileMapping(const std::string& path, int mode);
    ~FileMapping();
    FileMapping(const FileMapping&) = delete;
    FileMapping& operator=(const FileMapping&) = delete;

    uint64_t size() const;
    int handle() const { return _fd; }
    int mode() const { return _mode; }

private:
    std::string _path;
    int _mode;
    int _fd;
};

class MappedView
{
public:
    // length 0 maps from the start offset to the end of the file.
    MappedView(const FileMapping& file, bool writable, uint64_t start, uint64_t length);
    ~MappedView();
    MappedView(const MappedView&) = delete;
    MappedView& operator=(const MappedView&) = delete;

    const uint8_t* data() const { return _data; }
    uint8_t* data() { return _data; }
    uint64_t length() const { return _length; }
    uint64_t start() const { return _start; }
    void flush(uint64_t offset, uint64_t count);

private:
    void* _base = nullptr;
    uint8_t* _data = nullptr;
    uint64_t _length = 0;
    uint64_t _start = 0;
    uint64_t _mappedLength = 0;
};

} // namespace oru::metadata

/*
 * Lets code that expects a file read a caller's buffer: reads and seeks share one position, and
 * writes store nothing and report 0 bytes. The bytes are borrowed, not copied, so the buffer must
 * outlive the object.
 */
#pragma once
// A read-only random-access file over bytes in memory.

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "filesystem/RandomAccessFile.h"

namespace oru::imgio::test {

class MemoryFile : public filesystem::RandomAccessFile
{
public:
    MemoryFile(const std::uint8_t* data, std::size_t size) : _data(data), _size(size) {}
    bool size(std::uint64_t* size) override
    {
        *size = _size;
        return true;
    }
    bool flush() override { return true; }
    std::uint64_t read(std::uint64_t count, void* dst) override
    {
        // Shortens a read at the end: with 10 bytes and position 8, a count of 4 gives 2. seek may
        // go past the end, where the subtraction would wrap, so that case gives 0.
        const std::uint64_t n = _pos < _size ? std::min<std::uint64_t>(count, _size - _pos) : 0;
        if (n)
            std::memcpy(dst, _data + _pos, n);
        _pos += n;
        return n;
    }
    std::uint64_t write(std::uint64_t, const void*) override { return 0; }
    bool seek(std::int64_t offset, int origin) override
    {
        const std::int64_t base = origin == Begin ? 0 : origin == End ? static_cast<std::int64_t>(_size)
                                                                      : static_cast<std::int64_t>(_pos);
        if (base + offset < 0)
            return false;
        _pos = static_cast<std::uint64_t>(base + offset);
        return true;
    }
    bool tell(std::uint64_t* position) override
    {
        *position = _pos;
        return true;
    }

private:
    const std::uint8_t* _data;
    std::uint64_t _size;
    std::uint64_t _pos = 0;
};

} // namespace oru::imgio::test

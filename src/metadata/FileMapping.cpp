/*
 * Opens a file and maps a byte range of it into memory for the life of an object. A view takes its
 * size and descriptor from the file object, widens the range to whole pages for the system, and
 * keeps both the page address for unmapping and the address the caller asked for. A failed system
 * call while opening, sizing or mapping throws FileMapping::exception.
 */
#include "metadata/FileMapping.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace oru::metadata {

FileMapping::FileMapping(const std::string& path, int mode) : _path(path), _mode(mode)
{
    _fd = ::open(path.c_str(), (mode == 1 ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (_fd < 0)
        throw FileMapping::exception();
}

FileMapping::~FileMapping() { ::close(_fd); }

uint64_t FileMapping::size() const
{
    struct stat st;
    if (::fstat(_fd, &st) != 0)
        throw FileMapping::exception();
    return uint64_t(st.st_size);
}

MappedView::MappedView(const FileMapping& file, bool writable, uint64_t start, uint64_t length)
{
    uint64_t fileSize = file.size();
    if (start > fileSize)
        start = fileSize;
    if (length == 0)
        length = fileSize - start;
    uint64_t granularity = uint64_t(sysconf(_SC_PAGESIZE));
    // mmap takes only page-aligned offsets, so the mapping begins at the page before. With
    // 4096-byte pages, start 5000 and length 100 give remainder 904 and 1004 mapped bytes.
    uint64_t remainder = start % granularity;
    if (remainder + length < length)
        throw FileMapping::exception();
    _start = start;
    _length = length;
    _mappedLength = remainder + length;
    if (_mappedLength == 0)
        return; // an empty file maps to nothing
    _base = ::mmap(nullptr, _mappedLength, PROT_READ | (writable ? PROT_WRITE : 0), MAP_SHARED, file.handle(),
                   off_t(start - remainder));
    if (_base == MAP_FAILED)
    {
        _base = nullptr;
        throw FileMapping::exception();
    }
    _data = static_cast<uint8_t*>(_base) + remainder;
}

MappedView::~MappedView()
{
    if (_base)
        ::munmap(_base, _mappedLength);
}

void MappedView::flush(uint64_t offset, uint64_t count)
{
    if (!_base)
        return;
    uint64_t granularity = uint64_t(sysconf(_SC_PAGESIZE));
    uintptr_t begin = reinterpret_cast<uintptr_t>(_data + offset);
    // msync needs a page-aligned address too.
    uintptr_t aligned = begin - begin % granularity;
    ::msync(reinterpret_cast<void*>(aligned), count + (begin - aligned), MS_SYNC);
}

} // namespace oru::metadata

#pragma once

// The byte layout of a TIFF structure (a TIFF file, or the EXIF block of a JPEG or PNG): its head,
// the entries of its directories and where an entry's value lies. Every reader and writer of such
// bytes decodes them here.

#include <cstddef>
#include <cstdint>
#include <string>

namespace oru::metadata {

// The bytes one item of a field type takes; 0 for a type of no known size. BigTIFF's 64-bit
// types have a size only in a BigTIFF.
int tiffTypeSize(int type, bool bigTiff = false);

// A number of `n` bytes (at most 8) at `at`, in the byte order given; the bytes must be there.
std::uint64_t numberAt(const std::string& bytes, std::size_t at, int n, bool bigEndian);
void putNumberAt(std::string& bytes, std::size_t at, std::uint64_t value, int n, bool bigEndian);

struct TiffHead
{
    bool bigEndian = false;
    bool bigTiff = false;
    std::uint64_t firstDirectory = 0;
};

// The head from a structure's first 8 bytes (16 for a BigTIFF, taken only when `allowBigTiff`);
// false when they are no TIFF head.
bool decodeTiffHead(const std::string& bytes, TiffHead& head, bool allowBigTiff = false);

// A directory: a count, then its entries, then the offset of the next directory.
inline constexpr int tiffCountBytes(bool bigTiff) { return bigTiff ? 8 : 2; }
inline constexpr int tiffEntryBytes(bool bigTiff) { return bigTiff ? 20 : 12; }
// A value that fits the entry's last field lies there, else where that field points.
inline constexpr int tiffInlineBytes(bool bigTiff) { return bigTiff ? 8 : 4; }

struct TiffField
{
    std::uint16_t tag = 0;
    std::uint16_t type = 0;
    std::uint64_t count = 0;
    // The entry's last field: the value itself, or its offset.
    std::uint64_t value = 0;
    // The bytes its values take (count times the type's size; 0 for a type of no known size).
    std::uint64_t bytes = 0;
};

// One entry of tiffEntryBytes(bigTiff) bytes at `at`.
TiffField decodeTiffField(const std::string& entry, std::size_t at, bool bigEndian, bool bigTiff = false);
TiffField decodeTiffField(const unsigned char* entry, bool bigEndian, bool bigTiff = false);

// Random access to the bytes of a structure.
class TiffBytes
{
public:
    virtual ~TiffBytes() = default;
    virtual bool read(std::uint64_t at, std::size_t n, std::string& out) = 0;
    virtual bool write(std::uint64_t at, const std::string& bytes) = 0;
    // At an even offset past everything, which it gives.
    virtual bool append(const std::string& bytes, std::uint32_t& at) = 0;
};

// A block in memory (a JPEG's EXIF block), changed in place.
class MemoryTiffBytes : public TiffBytes
{
public:
    explicit MemoryTiffBytes(std::string& bytes) : _b(bytes) {}
    bool read(std::uint64_t at, std::size_t n, std::string& out) override;
    bool write(std::uint64_t at, const std::string& bytes) override;
    bool append(const std::string& bytes, std::uint32_t& at) override;

private:
    std::string& _b;
};

// An open file, read and written where it lies.
class FileTiffBytes : public TiffBytes
{
public:
    explicit FileTiffBytes(int fd) : _fd(fd) {}
    bool read(std::uint64_t at, std::size_t n, std::string& out) override;
    bool write(std::uint64_t at, const std::string& bytes) override;
    bool append(const std::string& bytes, std::uint32_t& at) override;

private:
    int _fd;
};

// The head of a classic TIFF structure.
bool readTiffHead(TiffBytes& bytes, TiffHead& head);
// The place of `tag`'s entry in the directory at `dir`, with the entry; false when it has none.
bool findTiffEntry(TiffBytes& bytes, bool bigEndian, std::uint64_t dir, std::uint16_t tag, std::uint64_t& at,
                   std::string& entry);
// The value of an entry of `size` bytes: in it, or where it points.
bool tiffEntryValue(TiffBytes& bytes, bool bigEndian, const std::string& entry, std::uint64_t size,
                    std::string& value);
// Gives the entry at `at` the new value `value` of `count` items of `type`, in it or appended.
bool setTiffEntryValue(TiffBytes& bytes, bool bigEndian, std::uint64_t at, std::string entry, std::uint16_t type,
                       std::uint32_t count, const std::string& value);

} // namespace oru::metadata

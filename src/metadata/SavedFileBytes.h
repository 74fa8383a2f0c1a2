#pragma once

// The bytes of a saved file as the fix-ups after the XMP toolkit's write read and replace them: the
// whole file, its JPEG segments and its image resources.

#include "metadata/TiffStructure.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace oru::metadata {

bool readFile(const std::string& path, std::string& out);
// What a saved file is by its first bytes; Unreadable where they cannot be read.
enum class SavedFileKind
{
    Unreadable,
    Jpeg,
    Tiff,
    Other
};
SavedFileKind savedFileKind(const std::string& path);
// The file anew beside it, renamed over it: it is whole or as it was.
bool replaceFile(const std::string& path, const std::string& bytes);

// Calls fn(at, marker, length) for each of a JPEG's segments before its scan, `at` at the
// segment's 0xFF and its payload the length - 2 bytes from at + 4, until fn answers false or the
// segments end or break off; fill bytes between segments are stepped over.
template <typename Fn>
void walkJpegSegments(const std::string& file, Fn&& fn)
{
    for (std::size_t at = 2; at + 4 <= file.size() && static_cast<unsigned char>(file[at]) == 0xFF;) {
        const unsigned char marker = static_cast<unsigned char>(file[at + 1]);
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9)
            return;
        const std::size_t length = numberAt(file, at + 2, 2, true);
        if (length < 2 || at + 2 + length > file.size() || !fn(at, marker, length))
            return;
        at += 2 + length;
    }
}

// Image resources: "8BIM", an id, a name padded to even, a size and the data padded to even.
struct Resource
{
    std::string head; // "8BIM", the id and the name
    std::uint16_t id = 0;
    std::string data;
};

constexpr std::uint16_t kIptcRecordResource = 0x0404;
constexpr std::uint16_t kIptcDigestResource = 0x0425;

bool readResources(const std::string& bytes, std::vector<Resource>& out);
std::string writeResources(const std::vector<Resource>& resources);
// The MD5 digest of an IPTC record, as its resource holds it.
std::string digestOf(const std::string& record);

} // namespace oru::metadata

#pragma once
// What the file loaders share about their metadata: reading it from the stream without losing the
// stream's position, the orientation it asks for, and the size keys the loaders and savers set.

#include <cstdint>

namespace oru::filesystem {
class RandomAccessFile;
}

namespace oru::imgio {

class Metadata;

namespace detail {

// Reads the whole stream's metadata into `metadata` and puts the stream back where it was. A file
// whose metadata cannot be parsed still loads: only a lost stream position is a failure (logged).
bool readStreamMetadata(filesystem::RandomAccessFile& stream, Metadata& metadata);

// "tiff:Orientation" as an orientation index 0..7; 0 when absent or out of range.
unsigned orientationIndexOf(const Metadata& metadata);

void setDecimal(Metadata& metadata, const char* key, std::int64_t value);
// Only where the key is there already: the savers correct sizes, they add none.
void setDecimalIfPresent(Metadata& metadata, const char* key, std::int64_t value);

} // namespace detail
} // namespace oru::imgio

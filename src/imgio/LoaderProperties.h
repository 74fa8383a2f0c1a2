#pragma once
// The properties a loader records about its file (XMP property names to texts), and the hook
// through which the metadata reader fills them from the file's own metadata blocks. Without a
// reader installed, loaders record only what they learn from the image data itself.

#include <map>
#include <string>

namespace oru::filesystem {
class RandomAccessFile;
}

namespace oru::imgio {

using LoaderProperties = std::map<std::string, std::string>;

// Reads the whole stream's metadata into props; the stream position is left anywhere.
using StreamMetadataReader = bool (*)(filesystem::RandomAccessFile& stream, LoaderProperties& props);

void setStreamMetadataReader(StreamMetadataReader reader);
StreamMetadataReader streamMetadataReader();

// "tiff:Orientation" as an orientation index 0..7; 0 when absent or out of range.
unsigned orientationIndexOf(const LoaderProperties& props);

} // namespace oru::imgio

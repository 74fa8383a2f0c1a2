#include "imgio/LoaderMetadata.h"

#include <cstdlib>
#include <exception>
#include <string>

#include "debug/Log.h"
#include "filesystem/RandomAccessFile.h"
#include "imgio/Metadata.h"

namespace oru::imgio::detail {

bool readStreamMetadata(filesystem::RandomAccessFile& stream, Metadata& metadata)
{
    std::uint64_t position = 0;
    if (!stream.tell(&position)) {
        ORU_LOG(debug::LogError, "could not store file position");
        return false;
    }
    try {
        readMetadataFromStream(metadata, stream);
    } catch (const std::exception& e) {
        // Metadata never makes an image unloadable.
        ORU_LOG(debug::LogError, "could not read metadata: %*") % e.what();
    }
    if (!stream.seek(static_cast<std::int64_t>(position), filesystem::RandomAccessFile::Begin)) {
        ORU_LOG(debug::LogError, "could not restore file position");
        return false;
    }
    return true;
}

unsigned orientationIndexOf(const Metadata& metadata)
{
    text::FastString value;
    if (!metadata.get(text::FastString("tiff:Orientation"), value))
        return 0;
    const int v = std::atoi(value.toStdString().c_str());
    return v >= 1 && v <= 8 ? static_cast<unsigned>(v - 1) : 0;
}

void setDecimal(Metadata& metadata, const char* key, std::int64_t value)
{
    metadata.set(text::FastString(key), text::FastString(std::to_string(value)));
}

void setDecimalIfPresent(Metadata& metadata, const char* key, std::int64_t value)
{
    const text::FastString name(key);
    text::FastString old;
    if (metadata.get(name, old))
        metadata.set(name, text::FastString(std::to_string(value)));
}

} // namespace oru::imgio::detail

/*
 * Holds one process-wide metadata reader in an atomic, so that installing and fetching it need no
 * lock, and turns the orientation text of a property map into an index.
 */
#include "imgio/LoaderProperties.h"

#include <atomic>
#include <cstdlib>

namespace oru::imgio {

namespace {
std::atomic<StreamMetadataReader> g_reader{nullptr};
}

void setStreamMetadataReader(StreamMetadataReader reader) { g_reader.store(reader); }
StreamMetadataReader streamMetadataReader() { return g_reader.load(); }

unsigned orientationIndexOf(const LoaderProperties& props)
{
    const auto it = props.find("tiff:Orientation");
    if (it == props.end())
        return 0;
    const int v = std::atoi(it->second.c_str());
    return v >= 1 && v <= 8 ? static_cast<unsigned>(v - 1) : 0;
}

} // namespace oru::imgio

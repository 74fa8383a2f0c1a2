#pragma once
// The host's document from and to an image file: JPEG, TIFF or PNG in, RGB at 8 or 16 bits (16-bit
// samples become the host's 0..32768); out as TIFF or PNG (8 or 16 bits) or JPEG (8 bits) with the
// input's metadata and colour profile.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "HostCore.h"
#include "imgio/ImageLoaderInterface.h"
#include "imgio/Metadata.h"

namespace oru::hostapp {

struct HostDocumentFile
{
    std::unique_ptr<HostCore> host;
    imgio::MetadataPtr metadata;
    imgio::ColorProfilePtr profile;
    // What the read left out, said once the save is known (or when the document goes).
    imgio::ReadLossNote readNote;
};

// Throws std::runtime_error with a line for the user.
HostDocumentFile loadHostDocument(const std::string& path, const HostCore::Options& options);
// Before any work: the output's format is known by its extension, and the output is not the photograph.
void checkOutputPath(const std::string& input, const std::string& output);
// Whether two paths name the same file (device and inode).
bool sameFile(const std::string& a, const std::string& b);
// progress, when given, is told the fraction written (0 to 1) as the save goes on.
void saveHostDocument(HostCore& host, const std::string& path, const imgio::MetadataPtr& metadata,
                      const imgio::ColorProfilePtr& profile,
                      const std::function<void(double)>& progress = {});

// 65535-range to host range and back, rounding to nearest.
inline std::uint16_t toHost16(std::uint16_t v)
{
    return std::uint16_t((std::uint32_t(v) * 32768u + 32767u) / 65535u);
}
inline std::uint16_t fromHost16(std::uint16_t v)
{
    return v >= 32768 ? 65535 : std::uint16_t((std::uint32_t(v) * 65535u + 16384u) / 32768u);
}

} // namespace oru::hostapp

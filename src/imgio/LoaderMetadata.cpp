/*
 * Reads a stream's metadata while keeping the stream's position, and turns single keys into
 * numbers and back for the loaders and savers. Values pass through Metadata as text, so absent or
 * malformed text has to end in a default: orientation index 0, or no print resolution.
 * setPrintResolutionIfAbsent asks printResolutionOf first, so a resolution counts as present when
 * it can be used, not merely when its keys exist.
 */
#include "imgio/LoaderMetadata.h"

#include <charconv>
#include <cmath>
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
    // atoi gives 0 for text that is no number, which the range test then turns into index 0; "6"
    // gives index 5.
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

namespace {

// "300", "300/1", "72.5": a positive finite number, else 0.
double positiveNumberOf(const Metadata& metadata, const char* key)
{
    text::FastString value;
    if (!metadata.get(text::FastString(key), value))
        return 0;
    const std::string text = value.toStdString();
    double result = 0;
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, result);
    if (ec != std::errc())
        return 0;
    // "145/2" gives 72.5, while "72/0", "72/" and "72 dpi" give 0. The negated test also refuses a
    // NaN denominator.
    if (p != end && *p == '/') {
        double denominator = 0;
        auto [q, ec2] = std::from_chars(p + 1, end, denominator);
        if (ec2 != std::errc() || q != end || !(denominator > 0))
            return 0;
        result /= denominator;
    } else if (p != end) {
        return 0;
    }
    return std::isfinite(result) && result > 0 ? result : 0;
}

std::string rationalText(double value)
{
    // Whole numbers stay whole; others keep four decimals.
    const double rounded = std::round(value);
    if (std::fabs(value - rounded) < 1e-9 && rounded < 4e9)
        return std::to_string(static_cast<std::uint64_t>(rounded)) + "/1";
    // 72.5 becomes "725000/10000"; 300 has already left above as "300/1".
    return std::to_string(static_cast<std::uint64_t>(std::llround(value * 10000.0))) + "/10000";
}

} // namespace

bool printResolutionOf(const Metadata& metadata, PrintResolution& resolution)
{
    const double x = positiveNumberOf(metadata, "tiff:XResolution");
    double y = positiveNumberOf(metadata, "tiff:YResolution");
    if (x <= 0)
        return false;
    // A missing or unusable vertical value takes the horizontal one, so the pixels count as
    // square. Without a horizontal value there is no resolution at all.
    if (y <= 0)
        y = x;
    text::FastString unit;
    int u = 2;
    if (metadata.get(text::FastString("tiff:ResolutionUnit"), unit))
        u = std::atoi(unit.toStdString().c_str());
    if (u < 1 || u > 3)
        return false;
    resolution.x = x;
    resolution.y = y;
    resolution.unit = u;
    return true;
}

void setPrintResolutionIfAbsent(Metadata& metadata, const PrintResolution& resolution)
{
    PrintResolution existing;
    // The negated comparisons refuse zero, negative and NaN values. The three keys are set
    // together, so new numbers do not end up beside a unit left from an unusable resolution.
    if (printResolutionOf(metadata, existing) || !(resolution.x > 0) || !(resolution.y > 0))
        return;
    metadata.set(text::FastString("tiff:XResolution"), text::FastString(rationalText(resolution.x)));
    metadata.set(text::FastString("tiff:YResolution"), text::FastString(rationalText(resolution.y)));
    metadata.set(text::FastString("tiff:ResolutionUnit"), text::FastString(std::to_string(resolution.unit)));
}

} // namespace oru::imgio::detail

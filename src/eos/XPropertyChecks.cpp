#include "eos/XPropertyChecks.h"

#include "debug/Log.h"

#include <X11/X.h>
#include <X11/Xatom.h>

#include <cstring>
#include <mutex>
#include <set>
#include <string>

namespace oru::eos {

namespace {

// X coordinates are 16-bit signed, sizes 16-bit unsigned.
constexpr std::int64_t kMinCoordinate = -32768;
constexpr std::int64_t kMaxCoordinate = 32767;
constexpr std::int64_t kMaxSize = 65535;

// A value's items fit its bytes: Xlib guarantees it, the parsers do not rely on it.
bool holdsItems(const XPropertyValue& v)
{
    const std::size_t unit = xPropertyItemSize(v.format);
    return unit && v.data && v.items <= v.size / unit;
}

// Format-32 items as the 32 bits the server sent; Xlib keeps each in a long.
std::uint32_t wordAt(const XPropertyValue& v, std::size_t i)
{
    long item = 0;
    std::memcpy(&item, v.data + i * sizeof(long), sizeof item);
    return static_cast<std::uint32_t>(static_cast<unsigned long>(item));
}

} // namespace

std::size_t xPropertyItemSize(int format)
{
    switch (format) {
    case 8:
        return 1;
    case 16:
        return sizeof(short);
    case 32:
        return sizeof(long);
    default:
        return 0;
    }
}

std::optional<std::vector<std::uint32_t>> xPropertyWords(const XPropertyValue& value, unsigned long type,
                                                         std::size_t minItems, std::size_t maxItems)
{
    if (value.type != type || value.format != 32 || !holdsItems(value) || value.items < minItems ||
        value.items > maxItems)
        return std::nullopt;
    std::vector<std::uint32_t> words(value.items);
    for (std::size_t i = 0; i < words.size(); ++i)
        words[i] = wordAt(value, i);
    return words;
}

std::optional<std::uint32_t> xPropertyWord(const XPropertyValue& value, unsigned long type)
{
    if (value.type != type || value.format != 32 || !holdsItems(value) || value.items < 1)
        return std::nullopt;
    return wordAt(value, 0);
}

std::optional<math::Recti> xWorkArea(const XPropertyValue& value)
{
    // One area per desktop; the first one counts.
    const auto words = xPropertyWords(value, XA_CARDINAL, 4, value.items);
    if (!words)
        return std::nullopt;
    // The position is signed in the 32 bits the window manager wrote.
    const std::int64_t x = std::int32_t((*words)[0]), y = std::int32_t((*words)[1]);
    const std::int64_t w = (*words)[2], h = (*words)[3];
    if (x < kMinCoordinate || x > kMaxCoordinate || y < kMinCoordinate || y > kMaxCoordinate || w < 1 ||
        w > kMaxSize || h < 1 || h > kMaxSize)
        return std::nullopt;
    return math::Recti(int(x), int(y), int(w), int(h));
}

std::optional<XFrameExtents> xFrameExtents(const XPropertyValue& value)
{
    const auto words = xPropertyWords(value, XA_CARDINAL, 4, 4);
    if (!words)
        return std::nullopt;
    for (std::uint32_t w : *words)
        if (w > kMaxSize)
            return std::nullopt;
    return XFrameExtents{int((*words)[0]), int((*words)[1]), int((*words)[2]), int((*words)[3])};
}

std::optional<std::vector<std::uint8_t>> xIccProfile(const XPropertyValue& value)
{
    // A profile cut short by the length asked for is of no use.
    if (value.type != XA_CARDINAL || value.format != 8 || !holdsItems(value) || value.items == 0 ||
        value.bytesAfter != 0)
        return std::nullopt;
    return std::vector<std::uint8_t>(value.data, value.data + value.items);
}

void logMalformedXValue(const char* name)
{
    static std::mutex mutex;
    static std::set<std::string> logged;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!logged.insert(name).second)
            return;
    }
    ORU_LOG(debug::LogWarning, "Ignored a malformed %* from another X client") % name;
}

} // namespace oru::eos

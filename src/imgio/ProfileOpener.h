#pragma once

// How metadata reads turn profile bytes and built-in choices into colour profiles: Little CMS
// profiles by default; tests may install an opener of their own.

#include "util/SharedPtr.h"

#include <cstdint>

namespace oru::icc {
class ColorProfile;
}

namespace oru::imgio {

using ColorProfilePtr = util::SharedPtr<icc::ColorProfile>;

enum class BuiltInProfile
{
    SRGB = 0,
    AdobeRgbCompatible = 1,
};

class IProfileOpener
{
public:
    virtual ~IProfileOpener() = default;
    // Throws oru::Exception "Could not open given memory color profile" when the bytes are no profile.
    virtual ColorProfilePtr fromMemoryChecked(const uint8_t* bytes, uint64_t length) = 0;
    virtual ColorProfilePtr fromStandard(BuiltInProfile which) = 0;
};

// Not owned; null puts the default opener back.
void setProfileOpener(IProfileOpener* opener);
IProfileOpener* profileOpener();

} // namespace oru::imgio

#pragma once
// An ICC colour profile opened through Little CMS, with its bytes and their hash. Profiles are
// read-only once made and shared as SharedPtr<const ColorProfile>.

#include "text/FastString.h"
#include "util/SharedPtr.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace oru::icc {

class ColorCube;

enum StandardColorProfile : int
{
    SRGB = 0,
    ADOBE_RGB_1998 = 1,
    PROPHOTO_RGB = 2,
};

class ColorProfile
{
public:
    using Ptr = util::SharedPtr<const ColorProfile>;

    ~ColorProfile();
    ColorProfile(const ColorProfile&) = delete;
    ColorProfile& operator=(const ColorProfile&) = delete;

    // Failure is logged and answered with an empty pointer.
    static Ptr fromFile(const text::FastString& path);
    static Ptr fromMemory(const void* data, std::size_t size);
    static Ptr fromStandard(StandardColorProfile which);

    // As above, but failure throws oru::Exception.
    static Ptr createFromFile(const text::FastString& path);
    static Ptr createFromMemory(const void* data, std::size_t size);
    static Ptr createFromStandard(StandardColorProfile which);

    const std::vector<unsigned char>& data() const;
    // The profile's description, or "NULL" when it has none.
    text::FastString description() const;
    uint64_t hash() const;

    // Profiles are equal when the hashes of their bytes are.
    bool operator==(const ColorProfile& other) const;
    bool operator!=(const ColorProfile& other) const { return !(*this == other); }

    bool isUsableAsOutput() const;

    // A cube of size[0] x size[1] x size[2] samples mapping RGB of `input` to RGB of `output`
    // (perceptual intent). When no transform can be made every entry is (0, 0, 0).
    static std::unique_ptr<ColorCube> transformCube(const ColorProfile& input, const ColorProfile& output,
                                                    const std::array<int32_t, 3>& size);

    // The opaque Little CMS handle (cmsHPROFILE).
    void* handle() const;

    struct Impl;

private:
    ColorProfile();
    std::unique_ptr<Impl> pimpl_;
};

// Little CMS's error callback; logs the code and text.
void lcmsErrorHandler(void* context, unsigned errorCode, const char* text);

} // namespace oru::icc

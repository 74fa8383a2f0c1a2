/*
 * Opens ICC profiles with Little CMS, keeps their bytes with a hash of them, and samples the
 * conversion between two profiles into a colour cube. Files and standard profiles both go through
 * fromMemory, the one place that fills an object. The from* factories log a rejected input and
 * return an empty pointer; the create* ones wrap them and throw instead. Equality compares hashes,
 * not colour behaviour.
 */
#include "icc/ColorProfile.h"

#include "debug/Log.h"
#include "exception/Exception.h"
#include "filesystem/RandomAccessFile.h"
#include "icc/ColorCube.h"
#include "icc/StandardColorProfileData.h"

#include <lcms2.h>

#include <cstdlib>
#include <mutex>

namespace oru::icc {

// Owns the lcms handle and closes it on destruction. The handle and hash stay null and 0 until
// fromMemory fills them in.
struct ColorProfile::Impl
{
    cmsHPROFILE profile = nullptr;
    // Zero marks a profile that no factory finished; operator== aborts on it.
    uint64_t hash = 0;
    // An own copy, so data() does not depend on the buffer the caller passed in.
    std::vector<unsigned char> data;

    ~Impl()
    {
        if (profile)
            cmsCloseProfile(profile);
    }
};

namespace {

// The lcms error handler is process-wide state, so it is installed once, by the first profile
// constructed.
std::once_flag errorHandlerOnce;

// 64-bit FNV-1a: each byte is xored in before the multiplication, which wraps modulo 2^64.
// Changing the order or the constants changes the value hash() reports for the same bytes.
uint64_t fnv1a(const unsigned char* bytes, std::size_t size)
{
    uint64_t hash = 0xCBF29CE484222325ull;
    for (std::size_t i = 0; i < size; ++i) {
        hash ^= bytes[i];
        hash *= 0x100000001B3ull;
    }
    return hash;
}

// Asks lcms twice: the first call, without a buffer, gives the length, and the second fills the
// text. If the length is zero or the two counts differ, the result is the literal text "NULL", not
// an empty string.
text::FastString describe(cmsHPROFILE profile)
{
    const cmsUInt32Number n = cmsGetProfileInfoASCII(profile, cmsInfoDescription, cmsNoLanguage, cmsNoCountry,
                                                     nullptr, 0);
    // The extra zero byte keeps the text terminated.
    std::vector<char> buffer(n + 1, '\0');
    if (n == 0 ||
        cmsGetProfileInfoASCII(profile, cmsInfoDescription, cmsNoLanguage, cmsNoCountry, buffer.data(), n) != n) {
        ORU_LOG(debug::LogWarning, "Unable to get the ICC profile description");
        return text::FastString("NULL");
    }
    return text::FastString(buffer.data());
}

// The comparison is a contract of the callers: a profile that no factory finished ends the process.
#define ORU_COLOR_PROFILE_FATAL(expression)                                                                \
    do {                                                                                                   \
        if (!(expression)) {                                                                               \
            ORU_LOG(debug::LogCritical, "ColorProfile not fully initialize\nFatal error in file %*, line %*: !(%*)\n") \
                % __FILE__ % __LINE__ % #expression;                                                       \
            std::abort();                                                                                  \
        }                                                                                                  \
    } while (0)

// Has the exact signature lcms expects and forwards to lcmsErrorHandler, whose parameters are
// plain types.
void lcmsCallback(cmsContext context, cmsUInt32Number errorCode, const char* text)
{
    lcmsErrorHandler(context, errorCode, text);
}

} // namespace

ColorProfile::ColorProfile() : pimpl_(std::make_unique<Impl>())
{
    std::call_once(errorHandlerOnce, [] { cmsSetLogErrorHandler(&lcmsCallback); });
}

// Defined here because unique_ptr needs the complete Impl to delete it.
ColorProfile::~ColorProfile() = default;

ColorProfile::Ptr ColorProfile::fromFile(const text::FastString& path)
{
    filesystem::RandomAccessFileStd file;
    if (!file.open(path, filesystem::RandomAccessFileStd::ReadOnly)) {
        ORU_LOG(debug::LogError, "Could not open file %*.") % path;
        return Ptr();
    }
    uint64_t size = 0;
    if (!file.size(&size)) {
        ORU_LOG(debug::LogError, "Cannot get color profile size: %*.") % path;
        return Ptr();
    }
    std::vector<unsigned char> buffer(static_cast<std::size_t>(size), 0);
    // An empty file is refused before any read.
    if (size == 0 || file.read(size, buffer.data()) == 0) {
        ORU_LOG(debug::LogError, "Could not read color profile file %*.") % path;
        return Ptr();
    }
    return fromMemory(buffer.data(), buffer.size());
}

ColorProfile::Ptr ColorProfile::fromMemory(const void* data, std::size_t size)
{
    // A null pointer or zero size never reaches lcms and ends in the same failure branch as an
    // unreadable profile.
    cmsHPROFILE handle = (data && size) ? cmsOpenProfileFromMem(data, static_cast<cmsUInt32Number>(size)) : nullptr;
    if (!handle || size > 0xFFFFFFFFu) {
        if (handle)
            cmsCloseProfile(handle);
        ORU_LOG(debug::LogError, "Could not read color profile.");
        return Ptr();
    }
    const auto* bytes = static_cast<const unsigned char*>(data);
    // Taken over the raw bytes: two profiles with equal colours but, say, different descriptions
    // compare unequal.
    const uint64_t hash = fnv1a(bytes, size);
    ORU_LOG(debug::LogTrace, "ICC Profile data (%*) :\n%*") % static_cast<void*>(handle) % describe(handle);

    std::unique_ptr<ColorProfile> object;
    // Nothing owns the handle yet, so a throwing constructor must close it by hand. Once it is
    // stored in the Impl below, the destructor takes over, also if copying the bytes throws.
    try {
        object.reset(new ColorProfile());
    } catch (...) {
        cmsCloseProfile(handle);
        throw;
    }
    object->pimpl_->profile = handle;
    object->pimpl_->hash = hash;
    object->pimpl_->data.assign(bytes, bytes + size);
    return Ptr(object.release());
}

ColorProfile::Ptr ColorProfile::fromStandard(StandardColorProfile which)
{
    const auto bytes = standardColorProfileBytes(static_cast<int>(which));
    // No bytes for the enum value means an invalid one; it is logged and gives an empty pointer.
    if (bytes.empty()) {
        ORU_LOG(debug::LogCritical, "Invalid enum value for StandardColorProfile: %*") % static_cast<int>(which);
        return Ptr();
    }
    return fromMemory(bytes.data(), bytes.size());
}

ColorProfile::Ptr ColorProfile::createFromFile(const text::FastString& path)
{
    Ptr p = fromFile(path);
    if (!p)
        throw Exception((text::makeStringBufferFormat("Could not open given color profile : '%*'") % path)
                            .str()
                            .toStdString());
    return p;
}

ColorProfile::Ptr ColorProfile::createFromMemory(const void* data, std::size_t size)
{
    Ptr p = fromMemory(data, size);
    if (!p)
        throw Exception("Could not open given memory color profile");
    return p;
}

ColorProfile::Ptr ColorProfile::createFromStandard(StandardColorProfile which)
{
    Ptr p = fromStandard(which);
    if (!p)
        throw Exception("Could not create color profile!");
    return p;
}

const std::vector<unsigned char>& ColorProfile::data() const
{
    return pimpl_->data;
}

text::FastString ColorProfile::description() const
{
    return describe(pimpl_->profile);
}

uint64_t ColorProfile::hash() const
{
    return pimpl_->hash;
}

// The profile keeps ownership: callers must not close the handle or use it after the profile is
// gone.
void* ColorProfile::handle() const
{
    return pimpl_->profile;
}

// Both sides must come from a factory; a hash of 0 on either one ends the process.
bool ColorProfile::operator==(const ColorProfile& other) const
{
    ORU_COLOR_PROFILE_FATAL(this->pimpl_->hash != 0);
    ORU_COLOR_PROFILE_FATAL(other.pimpl_->hash != 0);
    return pimpl_->hash == other.pimpl_->hash;
}

bool ColorProfile::isUsableAsOutput() const
{
    // Asks about the perceptual intent because transformCube converts with that one.
    return cmsIsIntentSupported(pimpl_->profile, INTENT_PERCEPTUAL, LCMS_USED_AS_OUTPUT) != 0;
}

std::unique_ptr<ColorCube> ColorProfile::transformCube(const ColorProfile& input, const ColorProfile& output,
                                                       const std::array<int32_t, 3>& size)
{
    // The cube checks the size (2..256 per axis) before anything is allocated here.
    auto cube = std::make_unique<ColorCube>(size);
    // Widened before multiplying. The largest cube has 256^3 = 16,777,216 points, so each float
    // buffer below takes 192 MiB.
    const std::size_t n = std::size_t(size[0]) * std::size_t(size[1]) * std::size_t(size[2]);
    std::vector<float> in(n * 3);
    std::size_t at = 0;
    for (int32_t r = 0; r < size[0]; ++r)
        for (int32_t g = 0; g < size[1]; ++g)
            for (int32_t b = 0; b < size[2]; ++b) {
                // Dividing by size - 1 puts the last point exactly at 1: with 33 points, index 16
                // gives 0.5 and index 32 gives 1. The minimum of 2 points per axis rules out a
                // division by zero.
                in[at++] = float(r) / float(size[0] - 1);
                in[at++] = float(g) / float(size[1] - 1);
                in[at++] = float(b) / float(size[2] - 1);
            }

    std::vector<float> out;
    // Compares handles, not hashes: only a profile paired with itself skips lcms and yields the
    // identity cube. Two objects loaded from the same bytes still go through a transform.
    if (input.pimpl_->profile == output.pimpl_->profile) {
        out = in;
    } else {
        // The flag keeps lcms from replacing the profile pipeline with a precomputed
        // approximation.
        cmsHTRANSFORM transform = cmsCreateTransform(input.pimpl_->profile, TYPE_RGB_FLT, output.pimpl_->profile,
                                                     TYPE_RGB_FLT, INTENT_PERCEPTUAL, cmsFLAGS_NOOPTIMIZE);
        if (!transform) {
            ORU_LOG(debug::LogCritical,
                    "Cannot create transform for converting from input profile %* (%*) to output profile %* (%*)")
                % input.pimpl_->profile % input.description() % output.pimpl_->profile % output.description();
            // The result is not null on failure: the caller gets a cube whose entries are all
            // zero, which maps every colour to black.
            return cube;
        }
        out.resize(n * 3);
        // The count is in pixels, not floats, so out must already hold three floats for each.
        cmsDoTransform(transform, in.data(), out.data(), static_cast<cmsUInt32Number>(n));
        cmsDeleteTransform(transform);
    }

    // The negated comparison sends NaN to 0; -0.02 also becomes 0 and 1.3 becomes 1.
    // ColorCube::lookup clamps its inputs but not the stored entries, so the range is enforced
    // here.
    auto clamp = [](float v) { return !(v > 0.0f) ? 0.0f : (v > 1.0f ? 1.0f : v); };
    // The loops must nest as they did when the inputs were written, blue fastest, or results land
    // on the wrong grid points.
    at = 0;
    for (int32_t r = 0; r < size[0]; ++r)
        for (int32_t g = 0; g < size[1]; ++g)
            for (int32_t b = 0; b < size[2]; ++b, at += 3)
                cube->at(r, g, b) = {clamp(out[at]), clamp(out[at + 1]), clamp(out[at + 2])};
    return cube;
}

void lcmsErrorHandler(void* /*context*/, unsigned errorCode, const char* text)
{
    // A null text is logged as an empty one.
    ORU_LOG(debug::LogError, "LCMS error (code %*): %*") % errorCode % (text ? text : "");
}

} // namespace oru::icc

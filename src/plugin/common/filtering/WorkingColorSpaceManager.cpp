/*
 * Keeps the profiles and pixel formats for entering the filter chain, leaving it and final output,
 * and converts images on the way in and pyramids on the way out. Both directions go through
 * createConversionFilter(), which may answer with an empty reference; the image or pyramid is then
 * returned as it came. The setup methods just store values and convert nothing, so they must run
 * before the conversions that rely on them.
 */
#include "plugin/common/filtering/WorkingColorSpaceManager.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "filtering/Filter.h"
#include "filters/ColorManagementFilter.h"
#include "filters/ColorManagementFilterCPU.h"

namespace oru::plugin_common {

using imaging::PixelFormat;

namespace {

constexpr std::uint32_t ChannelMaskAndOrder = 0x1F8000;
constexpr std::uint32_t RgbaNormalOrder = 0x78000;
constexpr std::uint32_t SampleTypeAndBits = 0xFFF;
// Both layouts have their low 12 bits clear, so adding the sample bits of a format cannot carry
// into the layout.
constexpr std::uint32_t RgbLayout = 0x3B000;
constexpr std::uint32_t RgbaLayout = 0x7C000;

// Compares only the masked bits. The RGBA layout matches, as 0x7C000 & 0x1F8000 is 0x78000; the
// RGB layout does not, as 0x3B000 & 0x1F8000 is 0x38000.
bool isRgba(std::uint32_t pf)
{
    return (pf & ChannelMaskAndOrder) == RgbaNormalOrder;
}

// Lets the log lines accept an empty profile, which is a permitted output profile in
// setupWorkingColorSpace().
text::FastString describe(const icc::ColorProfile::Ptr& profile)
{
    return profile ? profile->description() : text::FastString("NULL");
}

} // namespace

WorkingColorSpaceManager::WorkingColorSpaceManager() = default;
WorkingColorSpaceManager::~WorkingColorSpaceManager() = default;

// The static registry holds a weak reference, so the caller must keep the returned pointer; once
// the last one is dropped, instance() answers an expired reference. A second call replaces the
// manager registered before.
WorkingColorSpaceManager::Ptr WorkingColorSpaceManager::create()
{
    Ptr manager(new WorkingColorSpaceManager);
    instance(manager);
    return manager;
}

void WorkingColorSpaceManager::setupWorkingColorSpace(const icc::ColorProfile::Ptr& workingProfile,
                                                      PixelFormat inputPixelFormat,
                                                      const icc::ColorProfile::Ptr& filterOutputProfile,
                                                      const icc::ColorProfile::Ptr& outputProfile,
                                                      PixelFormat outputPixelFormat)
{
    ORU_LOG(debug::LogDebug, "setupWorkingColorSpace. WCS: %* (%*). FilteroutCS: %*. Out: %* (%*)") %
        describe(workingProfile) % imaging::pixelFormatToString(inputPixelFormat) % describe(filterOutputProfile) %
        describe(outputProfile) % imaging::pixelFormatToString(outputPixelFormat);

    if (isRgba(inputPixelFormat)) {
        // Keeps the sample type and depth and swaps the layout, so 0x7C000 + s becomes 0x3B000 + s
        // for the same sample bits s.
        const auto rgb = static_cast<PixelFormat>((inputPixelFormat & SampleTypeAndBits) + RgbLayout);
        ORU_LOG(debug::LogDebug,
                "The set filter input pixel format (%*) has an alpha channel. Alpha channel is not supported for "
                "filter input, as it doesn't make sense as working color space. Will use %* as filter input pixel "
                "format instead. Please take care for this in your filter chain if needed.") %
            imaging::pixelFormatToString(inputPixelFormat) % imaging::pixelFormatToString(rgb);
        ORU_ASSERT(false);
        _filterInputPixelFormat = rgb;
    } else {
        _filterInputPixelFormat = inputPixelFormat;
    }
    _filterInputColorProfile = workingProfile;
    _filterOutputColorProfile = filterOutputProfile;
    _outputColorProfile = outputProfile;
    _outputPixelFormat = outputPixelFormat;
    // The output profile and format are not asserted, since they may stay empty here and come
    // later through setupOutput(). The automatic output flag is cleared below when both are given,
    // but a later call without them does not set it again.
    ORU_ASSERT(_filterInputColorProfile);
    ORU_ASSERT(_filterInputPixelFormat != imaging::PfInvalid);
    ORU_ASSERT(_filterOutputColorProfile);
    // A fixed output is not replaced by each opened image's own.
    if (outputProfile && outputPixelFormat != imaging::PfInvalid)
        _setupOutputFromImage = false;
}

// Replaces the output side alone. The working profiles and the flag for taking the output from the
// image stay as they are.
void WorkingColorSpaceManager::setupOutput(const icc::ColorProfile::Ptr& outputProfile, PixelFormat outputPixelFormat)
{
    ORU_LOG(debug::LogDebug, "setupOutput. Out: %* (%*)") % describe(outputProfile) %
        imaging::pixelFormatToString(outputPixelFormat);
    _outputColorProfile = outputProfile;
    _outputPixelFormat = outputPixelFormat;
    ORU_ASSERT(_outputColorProfile);
    ORU_ASSERT(_outputPixelFormat != imaging::PfInvalid);
}

filtering::FilterReference WorkingColorSpaceManager::createConversionFilter(PixelFormat format,
                                                                           const icc::ColorProfile::Ptr& fromColorProfile,
                                                                           const icc::ColorProfile::Ptr& toColorProfile,
                                                                           PixelFormat target)
{
    ORU_ASSERT(fromColorProfile);
    ORU_ASSERT(toColorProfile);
    // Taken from the requested target and not computed again when the target falls back to the
    // source format below.
    const std::int32_t selector = filtering::colorManagementOutputMode(target);
    // The callers treat the empty result as "no conversion" and go on with unconverted pixels.
    if (!fromColorProfile || !toColorProfile) {
        ORU_ASSERT(false);
        return {};
    }
    if (target == imaging::PfInvalid || selector == 0) {
        // Identity by object, not by content: a supported target forces the conversion even then.
        if (fromColorProfile == toColorProfile)
            return {};
        // With no usable target the image keeps its own format and only the profile changes. The
        // formats are then equal, so the first of the two filters below is the one built.
        target = format;
    }
    ORU_LOG(debug::LogDebug, "Converting from color profile %* (%*) to %* (%*)") % fromColorProfile->description() %
        imaging::pixelFormatToString(format) % toColorProfile->description() % imaging::pixelFormatToString(target);
    // The general filter serves conversions that keep the pixel format; a change of format goes to
    // the CPU filter.
    if (format == target)
        return (new filtering::ColorManagementFilter(fromColorProfile, toColorProfile, false, true, selector))
            ->sharedFromThis();
    return (new filtering::ColorManagementFilterCPU(fromColorProfile, toColorProfile, true, selector))
        ->sharedFromThis();
}

imaging::Image::Ptr WorkingColorSpaceManager::convertFromInputToWorkingColorSpace(const imaging::Image::Ptr& image,
                                                                                  const icc::ColorProfile::Ptr& inputProfile,
                                                                                  bool keepAlpha)
{
    ORU_LOG(debug::LogDebug, "convertFromInputToWorkingColorSpace");
    if (!ORU_VERIFY(image))
        return image;
    const PixelFormat format = image->source()->pixelFormat();
    PixelFormat target = _filterInputPixelFormat;
    // Alpha is asked for only if the image has it. The local target then changes from the RGB to
    // the RGBA layout with the sample bits of the working format, and the stored format is
    // untouched. An invalid target must stay as it is, because createConversionFilter() tests for
    // it to fall back to the image's format.
    if (keepAlpha && isRgba(format) && target != imaging::PfInvalid)
        target = static_cast<PixelFormat>((target & SampleTypeAndBits) + RgbaLayout);
    const filtering::FilterReference filter =
        createConversionFilter(format, inputProfile, _filterInputColorProfile, target);
    if (!filter)
        return image;
    return filter->lock()->createImageSource({image});
}

imaging::ImagePyramid::Ptr
WorkingColorSpaceManager::convertFromWorkingColorSpaceToOutput(const imaging::ImagePyramid::Ptr& pyramid)
{
    ORU_LOG(debug::LogDebug, "convertFromWorkingColorSpaceToOutput");
    if (!ORU_VERIFY(pyramid))
        return pyramid;
    // The source profile is the one set for filter output, not one read from the pyramid, so the
    // pyramid must really hold filter results. Its pixel format, in contrast, is asked from the
    // pyramid itself.
    const filtering::FilterReference filter = createConversionFilter(
        pyramid->pixelFormat(), _filterOutputColorProfile, _outputColorProfile, _outputPixelFormat);
    if (!filter)
        return pyramid;
    return filter->lock()->createResultImagePyramid({pyramid});
}

} // namespace oru::plugin_common

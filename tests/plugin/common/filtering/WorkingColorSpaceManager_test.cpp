/*
 * Exercises the manager that converts images into a working colour space and results back out to
 * an output profile and format. Each test creates its own manager and usually calls
 * setupWorkingColorSpace before converting, because the conversions take their target from that
 * state. The static createConversionFilter is also tested directly, to see which filter is chosen
 * and when none is needed. Small synthetic images serve as input, and results are judged by pixel
 * format and object identity, not by pixel values.
 */
#include "plugin/common/filtering/WorkingColorSpaceManager.h"

#include "filtering/Filter.h"
#include "filters/ColorManagementFilter.h"
#include "filters/ColorManagementFilterCPU.h"
#include "imaging/ImageData.h"
#include "support/TestLogWriter.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

namespace oru::plugin_common {
namespace {

using icc::ColorProfile;
using imaging::Image;

// Lowers the minimum log level for the lifetime of the object, so that low-level messages are
// recorded too. The old level is read in the initializer list, before the body changes it, and the
// destructor puts it back for the tests that follow.
struct DebugLog : test::TestLogWriter
{
    DebugLog() : previous(debug::minimumLogLevel()) { debug::setMinimumLogLevel(debug::LogTrace); }
    ~DebugLog() override { debug::setMinimumLogLevel(previous); }
    int previous;
};

Image::Ptr rgba8(int w, int h)
{
    auto data = imaging::ImageData<std::uint8_t, 4>::create(w, h);
    // The inner loop runs over samples, four per pixel, not over pixels. Values wrap at 256:
    // sample 40 of row 0 is 280 and is stored as 24.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w * 4; ++x)
            data->line(y)[x] = static_cast<std::uint8_t>(x * 7 + y);
    return Image::fromImageData(data);
}

Image::Ptr rgb16(int w, int h)
{
    auto data = imaging::ImageData<std::uint16_t, 3>::create(w, h);
    // Three samples per pixel. At the largest width used here, 20 pixels, the last sample is 59 *
    // 500 plus the row, which still fits into 16 bits, so this pattern does not wrap.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w * 3; ++x)
            data->line(y)[x] = static_cast<std::uint16_t>(x * 500 + y);
    return Image::fromImageData(data);
}

TEST(WorkingColorSpaceManager, AnRgbaWorkingFormatBecomesItsRgbFormWithAReport)
{
    auto manager = WorkingColorSpaceManager::create();
    DebugLog log;
    test::AssertionRecorder asserts;
    const auto srgb = ColorProfile::fromStandard(icc::StandardColorProfile(0));
    // The alpha format is not refused: the manager reports it in the log and through one failed
    // check, then carries on with PfRGB16. With no output profile and no output format given, the
    // output keeps following the image.
    manager->setupWorkingColorSpace(srgb, imaging::PfRGBA16, srgb, {}, imaging::PfInvalid);
    EXPECT_EQ(manager->filterInputPixelFormat(), imaging::PfRGB16);
    EXPECT_EQ(log.countContaining("has an alpha channel. Alpha channel is not supported for filter input"), 1u);
    EXPECT_EQ(asserts.count(), 1u);
    EXPECT_TRUE(asserts.saw("false"));
    EXPECT_TRUE(manager->setupOutputFromImage());
}

TEST(WorkingColorSpaceManager, AFixedOutputStopsTheOutputFollowingEachImage)
{
    auto manager = WorkingColorSpaceManager::create();
    const auto srgb = ColorProfile::fromStandard(icc::StandardColorProfile(0));
    // The three setups cover a profile without a format, a format without a profile, and both.
    // Only the complete pair fixes the output, so setupOutputFromImage returns true twice and then
    // false. Calling setup again on the same manager also shows that each call replaces the
    // earlier decision.
    manager->setupWorkingColorSpace(srgb, imaging::PfRGB16, srgb, srgb, imaging::PfInvalid);
    EXPECT_TRUE(manager->setupOutputFromImage());
    manager->setupWorkingColorSpace(srgb, imaging::PfRGB16, srgb, {}, imaging::PfRGB8);
    EXPECT_TRUE(manager->setupOutputFromImage());
    manager->setupWorkingColorSpace(srgb, imaging::PfRGB16, srgb, srgb, imaging::PfRGB8);
    EXPECT_FALSE(manager->setupOutputFromImage());
}

TEST(WorkingColorSpaceManager, IsFoundThroughItsWeakReferenceWhileItLives)
{
    auto manager = WorkingColorSpaceManager::create();
    // The static accessor hands out a weak reference, so callers must lock it and check the
    // result. It does not keep the manager alive: once the only strong pointer is reset, the lock
    // comes back empty.
    EXPECT_EQ(WorkingColorSpaceManager::instance().lock(), manager);
    // The gamma a manager reports before any setup call.
    EXPECT_FLOAT_EQ(manager->gamma(), 1.8f);
    manager.reset();
    EXPECT_FALSE(WorkingColorSpaceManager::instance().lock());
}

TEST(WorkingColorSpaceManager, KeepingAlphaConvertsRgba8IntoTheRgbaFormOfTheWorkingFormatOnTheCpu)
{
    const auto srgb = ColorProfile::fromStandard(icc::StandardColorProfile(0));
    const auto prophoto = ColorProfile::fromStandard(icc::StandardColorProfile(2));
    auto manager = WorkingColorSpaceManager::create();
    manager->setupWorkingColorSpace(prophoto, imaging::PfRGB16, prophoto, {}, imaging::PfInvalid);

    const Image::Ptr input = rgba8(40, 30);
    // The last argument asks for alpha to be kept. The working format PfRGB16 has none, so the
    // result takes the matching four-channel format PfRGBA16 at the same bit depth; with false the
    // same input ends in PfRGB16.
    const Image::Ptr kept = manager->convertFromInputToWorkingColorSpace(input, srgb, true);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->source()->pixelFormat(), imaging::PfRGBA16);
    EXPECT_EQ(kept->size(), input->size());
    const Image::Ptr dropped = manager->convertFromInputToWorkingColorSpace(input, srgb, false);
    EXPECT_EQ(dropped->source()->pixelFormat(), imaging::PfRGB16);

    // A format change goes to the CPU filter alone, with the target's selector.
    auto filter = WorkingColorSpaceManager::createConversionFilter(imaging::PfRGBA8, srgb, prophoto,
                                                                   imaging::PfRGBA16);
    // The pointer cast yields null for any other filter type, and the assertion stops the test
    // before outputMode is read through it.
    auto* cpu = dynamic_cast<filtering::ColorManagementFilterCPU*>(filter->unsafeGet());
    ASSERT_NE(cpu, nullptr);
    EXPECT_EQ(cpu->outputMode(), 2);
    // The same format may run on either twin.
    filter = WorkingColorSpaceManager::createConversionFilter(imaging::PfRGB16, srgb, prophoto, imaging::PfRGB16);
    EXPECT_NE(dynamic_cast<filtering::ColorManagementFilter*>(filter->unsafeGet()), nullptr);
}

TEST(WorkingColorSpaceManager, UnsupportedTargetsConvertInTheOwnFormatAndSkipTheSameProfileObject)
{
    const auto srgb = ColorProfile::fromStandard(icc::StandardColorProfile(0));
    // A second profile object for the same standard as srgb. The two differ in identity alone,
    // which is what the filter choice below depends on.
    const auto srgbTwin = ColorProfile::createFromStandard(icc::StandardColorProfile(0));
    const auto prophoto = ColorProfile::fromStandard(icc::StandardColorProfile(2));
    // Neither PfRGB32F nor PfInvalid is a supported target, so the image would stay in its own
    // format. With one and the same profile object on both sides nothing is left to convert, and
    // an empty pointer is returned.
    EXPECT_FALSE(WorkingColorSpaceManager::createConversionFilter(imaging::PfRGB16, srgb, srgb, imaging::PfRGB32F));
    EXPECT_FALSE(WorkingColorSpaceManager::createConversionFilter(imaging::PfRGB16, srgb, srgb, imaging::PfInvalid));
    // Equal content is not the same object.
    EXPECT_TRUE(WorkingColorSpaceManager::createConversionFilter(imaging::PfRGB16, srgb, srgbTwin, imaging::PfRGB32F));
    // A supported target converts even from a profile to itself.
    EXPECT_TRUE(WorkingColorSpaceManager::createConversionFilter(imaging::PfRGB16, srgb, srgb, imaging::PfRGB8));

    auto manager = WorkingColorSpaceManager::create();
    manager->setupWorkingColorSpace(prophoto, imaging::PfRGB32F, prophoto, {}, imaging::PfInvalid);
    const Image::Ptr input = rgb16(20, 10);
    // The working format cannot be reached, so the profile is converted but the pixels stay
    // PfRGB16. Asking to keep alpha changes nothing for an input with three channels.
    const Image::Ptr converted = manager->convertFromInputToWorkingColorSpace(input, srgb, true);
    EXPECT_NE(converted, input);
    EXPECT_EQ(converted->source()->pixelFormat(), imaging::PfRGB16);
    // The input already carries the very profile object given to the setup, and the format stays
    // as it is, so the same image pointer is returned instead of a copy.
    EXPECT_EQ(manager->convertFromInputToWorkingColorSpace(input, prophoto, true), input);
}

TEST(WorkingColorSpaceManager, AMissingProfileIsReportedAndTheInputComesBack)
{
    auto manager = WorkingColorSpaceManager::create();
    test::AssertionRecorder asserts;
    // No setup was made, so the manager has no profile to convert to. The call reports the failed
    // check on toColorProfile and returns the input pointer itself, which lets a caller go on with
    // an unconverted image.
    const Image::Ptr input = rgb16(8, 8);
    EXPECT_EQ(manager->convertFromInputToWorkingColorSpace(input, ColorProfile::fromStandard(icc::StandardColorProfile(0)), false),
              input);
    EXPECT_TRUE(asserts.saw("toColorProfile"));
    // The way out behaves alike without a setup: the pyramid comes back as the same object.
    auto pyramid = imaging::ImagePyramid::fromImage(input);
    EXPECT_EQ(manager->convertFromWorkingColorSpaceToOutput(pyramid), pyramid);
}

TEST(WorkingColorSpaceManager, ResultsReachTheOutputProfileAndFormat)
{
    const auto srgb = ColorProfile::fromStandard(icc::StandardColorProfile(0));
    const auto prophoto = ColorProfile::fromStandard(icc::StandardColorProfile(2));
    auto manager = WorkingColorSpaceManager::create();
    manager->setupWorkingColorSpace(prophoto, imaging::PfRGB16, prophoto, {}, imaging::PfInvalid);
    // Set after the working space, this gives the way out its own target: from 16 bits per channel
    // in the working profile to sRGB with 8.
    manager->setupOutput(srgb, imaging::PfRGB8);
    auto out = manager->convertFromWorkingColorSpaceToOutput(imaging::ImagePyramid::fromImage(rgb16(16, 16)));
    ASSERT_TRUE(out);
    EXPECT_EQ(out->pixelFormat(), imaging::PfRGB8);
}

} // namespace
} // namespace oru::plugin_common

/*
 * Checks how preset thumbnails are sized, cropped, rendered in the background and delivered to the
 * GUI thread. The calculator takes a mini image from an input source and asks a provider to render
 * it. The provider here returns its input unchanged, so pixels in a thumbnail reveal which region
 * was cut out. Its atomic flags let a test hold a render midway and then delete a preset, destroy
 * the calculator or start a preview. Results arrive when the test pumps its queue.
 */
#include "plugin/common/stylebrowser/PresetImageCalculator.h"

#include "gui/LazyMultiLayeredImage.h"
#include "gui/testkit/TestImageSources.h"
#include "imaging/ImageData.h"
#include "imaging/ImageTile.h"
#include "imaging/RawImageStorage.h"
#include "plugin/common/imagehandling/ScreenScaledImage.h"
#include "plugin/common/stylebrowser/PresetFixture.h"
#include "support/FutexWait.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <thread>

using namespace oru;
using namespace oru::plugin_common;
using text::FastString;
using Size = math::GenVec<double, 2>;

namespace {

using Rgba8 = imaging::ImageData<std::uint8_t, 4>;

// Each pixel carries its coordinates: red = x / 2, green = y.
imaging::Image::Ptr coordinates(int w, int h)
{
    auto data = Rgba8::createShared(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Rows are stepped by the stride, which may be larger than four bytes times the width.
            std::uint8_t* p = data->data() + y * data->stride() + x * 4;
            // Halving keeps red within a byte for x below 512, at the price that two neighbouring
            // columns share a value.
            p[0] = static_cast<std::uint8_t>(x / 2);
            p[1] = static_cast<std::uint8_t>(y);
            p[2] = 0;
            p[3] = 255;
        }
    return imaging::Image::fromImageData(data);
}

// Renders a preset as the input itself; can hold the job until released.
struct EchoProvider : IPresetImageProvider
{
    imaging::Image::Ptr renderPresetOnImage(const util::WeakPtr<Preset>&, const imaging::Image::Ptr& input,
                                            const ImageMap&) override
    {
        return input;
    }
    imaging::ImagePyramid::Ptr renderPreset(const util::WeakPtr<Preset>& preset, const imaging::ImagePyramid::Ptr& input,
                                            const PyramidMap&) override
    {
        // Counted before the flag is raised, so a test that has seen rendering become true also
        // sees this call in the count.
        ++calls;
        rendering = true;
        // Runs away from the test's thread, which is why the fields are atomic: the test clears
        // hold to let the job go on.
        while (hold)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        rendering = false;
        // A preset that died during the render yields an empty result.
        return preset.expired() ? imaging::ImagePyramid::Ptr() : input;
    }
    std::atomic<int> calls{0};
    std::atomic<bool> hold{false};
    std::atomic<bool> rendering{false};
};

class CalculatorTest : public test::PresetFixture
{
protected:
    void SetUp() override
    {
        test::PresetFixture::SetUp();
        // The library is loaded before the preset is created, so loading and creation do not
        // overlap.
        load();
        preset = controller->createUserPreset(FastString("Look"), util::makeShared<FilterModuleXMLConfiguration>(), false);
        provider = util::makeShared<EchoProvider>();
    }
    std::unique_ptr<PresetImageCalculator> calculator(int w, int h, double scale = 1.0,
                                                      const util::SharedPtr<ScreenScaledImage>& preview = {})
    {
        auto c = std::make_unique<PresetImageCalculator>(provider, scale);
        auto mini = coordinates(w, h);
        // Captures the images by value, so the source keeps them alive after calculator() has
        // returned.
        c->setInputSource(PresetImageCalculator::InputSource([mini, preview] {
            PresetThumbnailInput input;
            input.miniImage = mini;
            input.inputPyramid = imaging::ImagePyramid::fromImage(mini);
            if (preview)
                input.previewImages.push_back(preview);
            return input;
        }));
        // Connected before updateMiniImage(), because that call announces the size and a later
        // listener would miss it.
        c->thumbnailSizeChanged.connect(
            util::Function1<void, const Size&>([this](const Size& s) { announced.push_back(s); }));
        c->updateMiniImage();
        return c;
    }
    std::uint8_t* pixel(const imaging::Image::Ptr& image, int x, int y)
    {
        auto tile = image->createTileFromRegion(math::Recti(image->size()), false, imaging::RequestHandleCallback());
        auto data = tile->getRawImageStorage()->getDataRGBA8();
        // Keeps the pixel data alive for the returned pointer. The next call replaces it, so an
        // earlier pointer must not be used after that.
        keep = data;
        return data->data() + y * data->stride() + x * 4;
    }

    util::SharedPtr<Preset> preset;
    util::SharedPtr<EchoProvider> provider;
    std::vector<Size> announced;
    util::SharedPtr<Rgba8> keep;
};

} // namespace

TEST(PresetImageCalculatorBox, FollowsTheMiniImageWithinItsLimits)
{
    struct Case
    {
        double w, h, scale, boxW, boxH;
    } cases[] = {
        {300, 200, 1, 210, 126}, {90, 60, 1, 189, 126}, {60, 90, 1, 103, 126},
        {600, 400, 2, 420, 252}, {1030, 1260, 1, 210, 126},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.w);
        const Size box = PresetImageCalculator::boxSize(c.w, c.h, c.scale);
        EXPECT_DOUBLE_EQ(box.x, c.boxW);
        EXPECT_DOUBLE_EQ(box.y, c.boxH);
    }
    // The crop is centred: (300 - 210) / 2 = 45 and (200 - 126) / 2 = 37. Adding the box size
    // gives the far corner 255, 163.
    const math::Recti crop = PresetImageCalculator::cropRect(math::Vec2i(300, 200), Size(210, 126));
    EXPECT_EQ(crop.mins, math::Vec2i(45, 37));
    EXPECT_EQ(crop.maxs, math::Vec2i(255, 163));
    // The image is smaller than its box of 189 by 126, so the crop ends at the image's edge.
    const math::Recti whole = PresetImageCalculator::cropRect(math::Vec2i(90, 60), Size(189, 126));
    EXPECT_EQ(whole.maxs, math::Vec2i(90, 60));
}

TEST_F(CalculatorTest, DeliversTheCentreCropOnTheGuiThread)
{
    auto c = calculator(300, 200);
    ASSERT_EQ(announced.size(), 1u);
    EXPECT_DOUBLE_EQ(announced[0].x, 210);
    EXPECT_DOUBLE_EQ(announced[0].y, 126);

    c->requestImage(preset);
    EXPECT_TRUE(preset->isThumbnailRequested());
    // Nothing arrives before this thread runs its queue.
    ASSERT_TRUE(gui::testkit::pumpMainThreadUntil([&] { return preset->isThumbnailReady(); }));
    auto thumbnail = preset->thumbnail();
    ASSERT_EQ(thumbnail->size(), math::Vec2i(210, 126));
    const std::uint8_t* corner = pixel(thumbnail, 0, 0);
    // The corner comes from input pixel 45, 37, and red holds half of x, so 22 is expected.
    EXPECT_EQ(corner[0], 45 / 2);
    EXPECT_EQ(corner[1], 37);
}

TEST_F(CalculatorTest, AtScaleTwoTheStoredBoxIsTwiceTheAnnouncedOne)
{
    auto c = calculator(600, 400, 2.0);
    EXPECT_DOUBLE_EQ(c->thumbnailSize().x, 420);
    EXPECT_DOUBLE_EQ(c->thumbnailSize().y, 252);
    ASSERT_EQ(announced.size(), 1u);
    // The announced size is the stored one divided by the scale: 420 / 2 = 210.
    EXPECT_DOUBLE_EQ(announced[0].x, 210);
}

TEST_F(CalculatorTest, ASmallMiniImageIsDeliveredWhole)
{
    auto c = calculator(90, 60);
    c->requestImage(preset);
    ASSERT_TRUE(gui::testkit::pumpMainThreadUntil([&] { return preset->isThumbnailReady(); }));
    EXPECT_EQ(preset->thumbnail()->size(), math::Vec2i(90, 60));
}

TEST_F(CalculatorTest, APresetDeletedBeforeItsJobGetsNothing)
{
    auto c = calculator(300, 200);
    // Another preset's render is held first, so the job for the preset under test is still waiting
    // when that preset is deleted.
    provider->hold = true;
    auto other = controller->createUserPreset(FastString("Other"), util::makeShared<FilterModuleXMLConfiguration>(), false);
    c->requestImage(other);
    ASSERT_TRUE(gui::testkit::pumpMainThreadUntil([&] { return provider->rendering.load(); }));
    c->requestImage(preset);
    // Watches the lifetime: the waiting job may not own the preset, or this would not expire.
    util::WeakPtr<Preset> weak = preset;
    controller->deletePreset(preset);
    // The library has dropped the preset, and this releases the fixture's own reference.
    preset.reset();
    provider->hold = false;
    ASSERT_TRUE(gui::testkit::pumpMainThreadUntil([&] { return other->isThumbnailReady(); }));
    // Gives a late delivery time to show up before the final check.
    gui::testkit::pumpMainThreadFor(50);
    EXPECT_TRUE(weak.expired());
}

TEST_F(CalculatorTest, DestroyingWhileAJobRendersWaitsAndDeliversNothing)
{
    auto c = calculator(300, 200);
    provider->hold = true;
    c->requestImage(preset);
    auto second = controller->createUserPreset(FastString("Second"), util::makeShared<FilterModuleXMLConfiguration>(), false);
    c->requestImage(second);
    ASSERT_TRUE(gui::testkit::pumpMainThreadUntil([&] { return provider->rendering.load(); }));
    // Released once the destruction waits for the job: released earlier, the queued job would start.
    std::thread release([this, destroying = ::gettid()] {
        test::sleepsInAFutexWait(destroying);
        provider->hold = false;
    });
    // Blocks until the held render finishes, so the release has to come from the other thread.
    c.reset();
    release.join();
    // Runs whatever is still queued for this thread, so a late delivery would be seen by the
    // checks below.
    gui::testkit::pumpMainThreadFor(50);
    EXPECT_FALSE(preset->isThumbnailReady());
    EXPECT_FALSE(second->isThumbnailReady());
    // One call means that the second job, still waiting at destruction, was never started.
    EXPECT_EQ(provider->calls.load(), 1);
}

TEST_F(CalculatorTest, ThumbnailsWaitWhileThePreviewComputesAndGiveWayToAPreviewThatStarts)
{
    auto preview = ScreenScaledImage::create(coordinates(64, 64));
    auto tiles = gui::testkit::ColorTileSource::create(math::Vec2i(64, 64), 32);
    auto& multi = *preview->multiImage();
    auto c = calculator(300, 200, 1.0, preview);

    // Requested while the preview computes: nothing is rendered until it is idle.
    multi._onComputeStarted.emit(tiles);
    c->requestImage(preset);
    gui::testkit::pumpMainThreadFor(100);
    EXPECT_EQ(provider->calls.load(), 0);
    EXPECT_TRUE(preview->isBusy());
    multi._onComputeFinished.emit(tiles);
    ASSERT_TRUE(gui::testkit::pumpMainThreadUntil([&] { return preset->isThumbnailReady(); }));
    EXPECT_EQ(provider->calls.load(), 1);

    // A preview starting while a thumbnail renders keeps computing; the thumbnail is dropped and
    // rendered again once the preview is idle.
    auto second = controller->createUserPreset(FastString("Second"), util::makeShared<FilterModuleXMLConfiguration>(), false);
    provider->hold = true;
    c->requestImage(second);
    // Waits until the render is under way, so that the preview starts in the middle of it.
    ASSERT_TRUE(gui::testkit::pumpMainThreadUntil([&] { return provider->rendering.load(); }));
    multi._onComputeStarted.emit(tiles);
    provider->hold = false;
    ASSERT_TRUE(gui::testkit::pumpMainThreadUntil([&] { return !provider->rendering.load(); }));
    // The render has ended, and pumping gives its result the chance to arrive; it must be dropped
    // because the preview is busy.
    gui::testkit::pumpMainThreadFor(50);
    EXPECT_TRUE(preview->isBusy());
    EXPECT_FALSE(second->isThumbnailReady());
    multi._onComputeFinished.emit(tiles);
    ASSERT_TRUE(gui::testkit::pumpMainThreadUntil([&] { return second->isThumbnailReady(); }));
    // One call for the first preset, one for the dropped render and one for its repeat.
    EXPECT_EQ(provider->calls.load(), 3);
}

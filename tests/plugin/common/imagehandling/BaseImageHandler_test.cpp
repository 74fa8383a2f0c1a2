/*
 * Opens synthetic gradient images through BaseImageHandler::create() and checks what the handler
 * makes of them: the full, screen and preset pyramids, the merged input and result lists, the
 * image data and the save record. The fixture installs a performer that runs blocking jobs on the
 * spot, so a handler is complete as soon as create() returns. Expected samples are worked out
 * separately with the filters functions from the same gradient, and helpers read tiled images back
 * into flat rows for exact comparison. Where two images share a size, pointers are compared to
 * tell which one was kept. The last test needs no fixture, as it calls just the static list
 * functions.
 */
#include "plugin/common/imagehandling/BaseImageHandler.h"

#include "filtering/FilteringUtilities.h"
#include "filters/ImagePyramidBuilder.h"
#include "filters/ScalingOperations.h"
#include "gui/testkit/MainThreadPump.h"
#include "gui/testkit/TestApplication.h"
#include "guiext/GuiBlockingPerformer.h"
#include "imaging/ImageData.h"
#include "imaging/ImageSource.h"
#include "imaging/ImageTile.h"
#include "imaging/RawImageStorage.h"
#include "plugin/common/base/FakeApplicationController.h"
#include "plugin/common/filtering/WorkingColorSpaceManager.h"
#include "plugin/common/imagehandling/ScreenScaledImage.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace oru::plugin_common {
namespace {

using imaging::Image;
using imaging::ImagePyramid;
using math::Vec2i;
using text::FastString;

// Runs every job at once on the calling thread and keeps the titles.
struct InlinePerformer : guiext::GuiBlockingPerformer
{
    // None of the overrides below calls the base, so null and empty arguments are enough for it.
    InlinePerformer() : GuiBlockingPerformer(nullptr, {}, {}) {}
    // The title is stored before the job runs, so a job started from inside another would be
    // listed after the outer one. The job has finished when this returns.
    void perform(double, const util::Function0<void>& job, const FastString& message, const FastString&) override
    {
        titles.push_back(message.toStdString());
        job();
    }
    void setProgress(double fraction) override { progress.push_back(fraction); }
    void setText(const FastString& text) override { texts.push_back(text.toStdString()); }
    std::vector<std::string> titles;
    std::vector<std::string> texts;
    std::vector<double> progress;
};

// Colour channel c follows x + c * y, so channel 0 depends on x alone and the others slant more
// and more; a swapped channel or a misplaced tile then changes the samples. As c is at most 2 for
// colour, the value stays below the top: for 8 bits at 300 x 200 the last pixel's channel 2 is 255
// * (299 + 398) / 900 = 197. Channel 3, the alpha, rises with y alone. The products fit an int at
// the sizes used here.
template <class T, int C> Image::Ptr gradient(int w, int h)
{
    auto data = imaging::ImageData<T, C>::create(w, h);
    const int top = sizeof(T) == 1 ? 255 : 65535;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < C; ++c)
                data->line(y)[x * C + c] = static_cast<T>(c == 3 ? top * y / h : top * (x + c * y) / (w + 3 * h));
    return Image::fromImageData(data);
}

// The samples of a three-channel image of format F, rows top first.
template <imaging::PixelFormat F, class T> std::vector<T> samplesOf(const Image::Ptr& lazy)
{
    // Lazy images are computed as a whole first, so the tiles read below come from a finished
    // image. The checks are EXPECT with an early return because gtest's ASSERT macros need a void
    // function. The empty result comes with a failure already recorded, so two empty results
    // comparing equal can't hide it.
    const Image::Ptr image = filtering::computeWholeImage(lazy);
    EXPECT_TRUE(image);
    if (!image)
        return {};
    const auto& source = image->source();
    EXPECT_EQ(source->pixelFormat(), F);
    if (source->pixelFormat() != F)
        return {};
    const imaging::TileLayout layout = source->tileLayout();
    const Vec2i size = source->size();
    // Three samples per pixel with no padding between rows, whatever the row stride of the tiles.
    std::vector<T> out(static_cast<std::size_t>(size.x) * size.y * 3);
    for (int r = 0; r < layout.tileCount.y; ++r)
        for (int c = 0; c < layout.tileCount.x; ++c) {
            const imaging::ImageTile::Ptr tile = source->computeTile(c, r);
            const math::Recti rect = layout.tileRect(c, r);
            auto view = tile->getRawImageStorage()->getData<F>();
            // Tiles are copied row by row since their rows are not adjacent in the output. The
            // offset counts samples and the length counts bytes: in a 1200 wide image, row 2 of a
            // tile starting at (256, 256) goes to sample (258 * 1200 + 256) * 3 = 929568.
            for (int y = 0; y < rect.height(); ++y)
                std::memcpy(out.data() + (static_cast<std::size_t>(rect.mins.y + y) * size.x + rect.mins.x) * 3,
                            view->line(y), static_cast<std::size_t>(rect.width()) * 3 * sizeof(T));
        }
    return out;
}

std::vector<std::uint16_t> rgb16Samples(const Image::Ptr& lazy)
{
    return samplesOf<imaging::PfRGB16, std::uint16_t>(lazy);
}

// Sets no colour profile; a test that depends on a particular one assigns it to the returned file.
ImageFileAbstraction::Ptr fileOf(const Image::Ptr& image)
{
    ImageFileAbstraction::Ptr file(new ImageFileAbstraction);
    file->fileName = FastString("/photos/x.tif");
    file->image = image;
    return file;
}

// Keeps the pyramid's own image pointers, level 0 first, so callers can search for the very same
// images in the handler's lists.
BaseImageHandler::ImageList levelsOf(const ImagePyramid::Ptr& p)
{
    BaseImageHandler::ImageList out;
    for (int i = 0; i < p->levelCount(); ++i)
        out.push_back(p->getLevel(i));
    return out;
}

std::vector<Vec2i> sizes(const BaseImageHandler::ImageList& images)
{
    std::vector<Vec2i> out;
    for (const auto& image : images)
        out.push_back(image->size());
    return out;
}

// One shrinking side is enough for a step, so 2 x 1 followed by 1 x 1 passes, while a repeated
// size fails. That makes it a check for duplicates as well as for order. An empty list gives false
// before back() could be reached.
bool strictlyDecreasingToOne(const std::vector<Vec2i>& s)
{
    for (std::size_t i = 1; i < s.size(); ++i)
        if (!(s[i - 1].x > s[i].x || s[i - 1].y > s[i].y))
            return false;
    return !s.empty() && s.back() == Vec2i(1, 1);
}

// gtest builds a new fixture for each test, so colour settings and recorded titles start afresh
// every time.
class BaseImageHandlerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The thread is claimed and both instances are installed before a test body can create a
        // handler, which is given neither of them as an argument.
        gui::testkit::claimMainThread();
        ApplicationController::setInstance(controller);
        guiext::GuiBlockingPerformer::setInstance(performer);
        // The default for these tests: the working space follows the opened image. The fixed
        // working space test turns it off again.
        manager->setSetupWorkingColorSpaceFromImage(true);
    }
    void TearDown() override
    {
        guiext::GuiBlockingPerformer::setInstance({});
        // Calls still queued for the main thread run here, while the members below are alive; they
        // are destroyed only after TearDown.
        gui::testkit::runPendingMainThreadCalls();
    }

    // Declared first, so it is constructed before the other members and outlives them.
    gui::testkit::ScopedTestApplication app;
    util::SharedPtr<test::NullController> controller{new test::NullController};
    util::SharedPtr<InlinePerformer> performer{new InlinePerformer};
    // Never passed to a handler, yet the tests read from it the gamma, formats and profiles that a
    // handler's set-up settled. They must therefore ask it after create().
    WorkingColorSpaceManager::Ptr manager = WorkingColorSpaceManager::create();
};

TEST_F(BaseImageHandlerTest, AnOpenedImageBecomesFullScreenAndPresetPyramids)
{
    const Image::Ptr image = gradient<std::uint16_t, 3>(1200, 900);
    auto handler = BaseImageHandler::create(fileOf(image), Vec2i(500, 300), 1.0, 1.0);
    // One blocking job for the whole set-up, its steps named as they come: a dialog per step would
    // cost a round trip through the GUI thread each.
    EXPECT_EQ(performer->titles, std::vector<std::string>{"Preparing image"});
    EXPECT_EQ(performer->texts,
              (std::vector<std::string>{"Scaling image", "Preparing images.", "Preparing preset image"}));
    EXPECT_FALSE(performer->progress.empty());

    const auto inputs = handler->getInputPyramids();
    ASSERT_EQ(inputs.size(), 3u);
    // Twelve levels mean that odd sides are rounded up when halved: 1200, 600, 300, 150, 75, 38,
    // 19, 10, 5, 3, 2, 1. Rounding down would give eleven.
    EXPECT_EQ(inputs[0]->levelCount(), 12); // 1200 x 900 halved down to 1 x 1
    EXPECT_EQ(inputs[0]->getLevel(0)->size(), Vec2i(1200, 900));
    // Twice the size that fits 500 x 300.
    EXPECT_EQ(inputs[1]->getLevel(0)->size(), Vec2i(800, 600));
    // The smallest input covering 210 x 126 is 300 x 225, cut to cover 103 x 126.
    EXPECT_EQ(handler->getPresetImage()->size(), Vec2i(168, 126));
    // A three-channel image has no alpha to split off, so the pointer is null.
    EXPECT_FALSE(handler->getPresetAlphaPyramid());
    EXPECT_EQ(handler->getOriginalImageSize(), Vec2i(1200, 900));

    const auto all = sizes(handler->getAllInputImages());
    EXPECT_TRUE(strictlyDecreasingToOne(all));
    EXPECT_EQ(all.front(), Vec2i(1200, 900));
    const auto results = handler->getResultImages();
    ASSERT_GE(results.size(), 2u);
    // The full-size input sits at the end of the results, after the 1 x 1 level. The order check
    // and the preview comparison therefore leave out the last element.
    EXPECT_EQ(results.back(), handler->getAllInputImages().front());
    EXPECT_TRUE(strictlyDecreasingToOne(sizes({results.begin(), results.end() - 1})));

    const auto data = handler->getInputImageData();
    // Entries are keyed by the size of level 0. The three inputs have different sizes here, which
    // gives three entries; inputs of equal size share one.
    EXPECT_EQ(data.size(), 3u);
    for (const auto& input : inputs)
        EXPECT_EQ(data.at(input->getLevel(0)->size()).count(FastString("originalImage")), 1u);

    // The preview shows the screen's results in the output profile.
    auto screen = handler->getScreenScaledImage();
    EXPECT_EQ(screen->images(), BaseImageHandler::ImageList(results.begin(), results.end() - 1));
    EXPECT_EQ(screen->colorProfile(), manager->outputColorProfile());
    EXPECT_EQ(handler->getOtherScreenScaledImage()->images().size(), screen->images().size());
    EXPECT_EQ(handler->getSaveFileName(), FastString("/photos/x.tif"));
}

// Work that needs only the input sizes starts before the set-up, from these predicted sizes.
TEST_F(BaseImageHandlerTest, TheInputSizesAreKnownBeforeTheSetUp)
{
    struct Case
    {
        Vec2i image, preferred;
        double scale;
    };
    // For the second case the fit in 700 x 500 is about 668 x 500, and twice that is larger than
    // 1201 x 899, so the photograph's own size is the limit.
    const Case cases[] = {
        {{1200, 900}, {500, 300}, 1.0}, // screen twice the fitted size
        {{1201, 899}, {700, 500}, 1.0}, // screen from the photograph itself, odd sides
        {{900, 1200}, {500, 300}, 2.0}, // portrait, scaled screen units
        {{300, 200}, {1600, 900}, 1.0}, // fits: its own screen image
        {{2000, 90}, {500, 300}, 1.0},  // a strip narrower than the preset's box
    };
    for (const Case& c : cases) {
        auto handler = BaseImageHandler::create(fileOf(gradient<std::uint16_t, 3>(c.image.x, c.image.y)), c.preferred,
                                                c.scale, c.scale);
        std::vector<Vec2i> made;
        for (const auto& input : handler->getInputPyramids())
            made.push_back(input->getLevel(0)->size());
        // The vectors must agree in order and in number: when the image fits, the full and the
        // screen size are the same and both are still listed.
        EXPECT_EQ(BaseImageHandler::inputSizesFor(c.image, c.preferred, c.scale, c.scale), made)
            << c.image.x << " x " << c.image.y;
    }
    // An image with a zero side has no inputs, so the prediction is an empty list.
    EXPECT_TRUE(BaseImageHandler::inputSizesFor(Vec2i(0, 10), Vec2i(500, 300), 1, 1).empty());
}

TEST_F(BaseImageHandlerTest, AScreenImageLargerThanTheFirstHalvingIsScaledFromTheWholePhotograph)
{
    // 800 x 600 lies between the photograph and its first halving: the screen image is scaled
    // from the photograph in linear light, read once without keeping its float tiles; the
    // samples are those of scaling the linear pyramid's level 0.
    const Image::Ptr image = gradient<std::uint16_t, 3>(1200, 900);
    auto handler = BaseImageHandler::create(fileOf(image), Vec2i(500, 300), 1.0, 1.0);
    const Image::Ptr screen = handler->getInputPyramids()[1]->getLevel(0);
    ASSERT_EQ(screen->size(), Vec2i(800, 600));

    // The expected image is built step by step without the handler. This has to follow create(),
    // which settles the working space and gamma for this image. The file names no profile, and the
    // photograph is taken to be sRGB here.
    const Image::Ptr working =
        manager->convertFromInputToWorkingColorSpace(image, icc::ColorProfile::fromStandard(icc::SRGB), true);
    const float gamma = manager->gamma();
    const ImagePyramid::Ptr linear = filters::buildLinearPyramid(working, gamma, {});
    const Image::Ptr expected = filters::applyGammaToFormat(
        filters::scaleImageBicubic(linear->getLevel(0), Vec2i(800, 600), 1.0f, 1.0f), 1.0f / gamma, imaging::PfRGB16);
    // No tolerance over 800 * 600 * 3 = 1,440,000 samples: the source level, the scaling and the
    // encoding with 1 / gamma must all be the same.
    EXPECT_TRUE(rgb16Samples(screen) == rgb16Samples(expected));
    // The full pyramid's smaller levels are encoded as they are read, to the same samples.
    const Image::Ptr level2 = handler->getInputPyramids()[0]->getLevel(2);
    EXPECT_TRUE(rgb16Samples(level2) ==
                rgb16Samples(filters::applyGammaToFormat(linear->getLevel(2), 1.0f / gamma, imaging::PfRGB16)));
}

TEST_F(BaseImageHandlerTest, AScreenImageWithinTheFirstHalvingIsScaledFromThatLevel)
{
    // 800 x 600 fits in the first halving (1000 x 750) but not the second: the screen image is
    // scaled from the linear level 1, and the full pyramid's levels are the linear ones encoded,
    // though the two are made side by side.
    const Image::Ptr image = gradient<std::uint16_t, 3>(2000, 1500);
    auto handler = BaseImageHandler::create(fileOf(image), Vec2i(500, 300), 1.0, 1.0);
    const auto inputs = handler->getInputPyramids();
    ASSERT_EQ(inputs[1]->getLevel(0)->size(), Vec2i(800, 600));

    const Image::Ptr working =
        manager->convertFromInputToWorkingColorSpace(image, icc::ColorProfile::fromStandard(icc::SRGB), true);
    const float gamma = manager->gamma();
    const ImagePyramid::Ptr linear = filters::buildLinearPyramid(working, gamma, {});
    const Image::Ptr expected = filters::applyGammaToFormat(
        filters::scaleImageBicubic(linear->getLevel(1), Vec2i(800, 600), 1.0f, 1.0f), 1.0f / gamma, imaging::PfRGB16);
    EXPECT_TRUE(rgb16Samples(inputs[1]->getLevel(0)) == rgb16Samples(expected));
    // Checked first, so that a wrong level size stops the test here rather than showing up as
    // differing samples.
    ASSERT_EQ(inputs[0]->getLevel(1)->size(), Vec2i(1000, 750));
    EXPECT_TRUE(rgb16Samples(inputs[0]->getLevel(1)) ==
                rgb16Samples(filters::applyGammaToFormat(linear->getLevel(1), 1.0f / gamma, imaging::PfRGB16)));
}

TEST_F(BaseImageHandlerTest, AlphaIsSplitOffTheInputsAndPutBackOnTheResults)
{
    auto handler = BaseImageHandler::create(fileOf(gradient<std::uint8_t, 4>(300, 200)), Vec2i(1000, 800), 1, 1);
    // The filters get three channels even though the file has four.
    EXPECT_EQ(manager->filterInputPixelFormat(), imaging::PfRGB8);
    for (const auto& input : handler->getInputPyramids())
        EXPECT_EQ(input->pixelFormat(), imaging::PfRGB8);
    ASSERT_TRUE(handler->getPresetAlphaPyramid());
    const auto data = handler->getInputImageData();
    // count() is 0 or 1 for each size, so this is the number of sizes that carry an alpha pyramid.
    // The image fits the screen, so the full and screen inputs share the 300 x 200 entry; that one
    // and the preset's make two.
    int alphaEntries = 0;
    for (const auto& [size, group] : data)
        alphaEntries += static_cast<int>(group.count(FastString("originalImageAlpha")));
    EXPECT_GE(alphaEntries, 2);
    // The inputs were RGB8, so a fourth channel here shows that the alpha was joined to each
    // result again.
    for (const auto& result : handler->getScreenScaledImage()->images())
        EXPECT_EQ(result->source()->pixelFormat(), imaging::PfRGBA8) << result->size().x;
    EXPECT_TRUE(handler->getScreenScaledImage()->hasAlpha());
}

TEST_F(BaseImageHandlerTest, AnImageThatFitsIsItsOwnScreenImage)
{
    const Image::Ptr image = gradient<std::uint16_t, 3>(400, 300);
    auto handler = BaseImageHandler::create(fileOf(image), Vec2i(1600, 900), 1, 1);
    const auto inputs = handler->getInputPyramids();
    // Same sizes level by level, but different image objects, which is what lets the searches
    // below tell the two pyramids apart.
    EXPECT_EQ(sizes(levelsOf(inputs[0])), sizes(levelsOf(inputs[1])));
    const auto all = handler->getAllInputImages();
    // One image per size: the full pyramid's among the inputs.
    EXPECT_TRUE(strictlyDecreasingToOne(sizes(all)));
    // The preset's own 1 x 1 level wins over the full one's.
    for (const auto& level : levelsOf(inputs[0]))
        if (level->size() != Vec2i(1, 1)) {
            EXPECT_NE(std::find(all.begin(), all.end(), level), all.end()) << level->size().x;
        }
    // find() compares pointers, so a screen level is reported missing although an image of its
    // size is in the list.
    for (const auto& level : levelsOf(inputs[1]))
        EXPECT_EQ(std::find(all.begin(), all.end(), level), all.end()) << level->size().x;
    // Among the results the screen's level wins.
    const auto results = handler->getScreenScaledImage()->images();
    EXPECT_TRUE(strictlyDecreasingToOne(sizes(results)));
    // Both lists hold one image per size and cover the same sizes; they differ in which pyramid
    // supplied the image.
    EXPECT_EQ(results.size(), all.size());
}

TEST_F(BaseImageHandlerTest, AnEmptyHandlerIsHarmless)
{
    auto handler = BaseImageHandler::create();
    test::AssertionRecorder asserts;
    // With no results the lookup reports one assertion and returns null. The calls that follow
    // must cope with the empty handler too.
    EXPECT_FALSE(handler->getResultImageForSize(100, 100, 2));
    EXPECT_EQ(asserts.count(), 1u);
    EXPECT_FALSE(handler->createSaveImageFile());
    handler->setFilterModules({});
    EXPECT_TRUE(handler->getScreenScaledImage()->images().empty());
    EXPECT_TRUE(handler->getAllInputImages().empty());

    // A null file is reported by an assertion, but create() still returns a usable handler with
    // empty lists.
    auto none = BaseImageHandler::create(ImageFileAbstraction::Ptr(), Vec2i(100, 100), 1, 1);
    EXPECT_TRUE(asserts.saw("file"));
    EXPECT_TRUE(none->getAllInputImages().empty());
}

TEST_F(BaseImageHandlerTest, TheSaveRecordCarriesTheLargestResult)
{
    auto handler = BaseImageHandler::create(fileOf(gradient<std::uint16_t, 3>(200, 150)), Vec2i(1000, 800), 1, 1);
    // Replaces the name taken over from the opened file, /photos/x.tif, and the record made
    // afterwards carries the new one.
    handler->setSaveFileName(FastString("/photos/y.jpg"));
    auto save = handler->createSaveImageFile();
    ASSERT_TRUE(save);
    EXPECT_EQ(save->fileName, FastString("/photos/y.jpg"));
    EXPECT_EQ(save->image->size(), Vec2i(200, 150));
    EXPECT_EQ(save->colorProfile, manager->outputColorProfile());
}

// A fixed working space with no fixed output (the base application's set-up): the results leave it
// for the opened image's own profile and format.
TEST_F(BaseImageHandlerTest, AFixedWorkingSpaceHandsTheResultsBackInTheImagesProfile)
{
    const auto proPhoto = icc::ColorProfile::fromStandard(icc::PROPHOTO_RGB);
    const auto srgb = icc::ColorProfile::fromStandard(icc::SRGB);
    // Undoes the fixture's setting, and both calls come before create(): the working space has to
    // be in place when the image is opened. The empty profile and PfInvalid leave the output open,
    // to be filled from the file.
    manager->setSetupWorkingColorSpaceFromImage(false);
    manager->setupWorkingColorSpace(proPhoto, imaging::PfRGB16, proPhoto, {}, imaging::PfInvalid);
    const Image::Ptr image = gradient<std::uint8_t, 3>(200, 150);
    ImageFileAbstraction::Ptr file = fileOf(image);
    file->colorProfile = srgb;

    test::AssertionRecorder asserts;
    auto handler = BaseImageHandler::create(file, Vec2i(1000, 800), 1, 1);
    EXPECT_EQ(asserts.count(), 0u);
    EXPECT_EQ(manager->filterInputColorProfile(), proPhoto);
    EXPECT_EQ(manager->filterInputPixelFormat(), imaging::PfRGB16);
    EXPECT_EQ(manager->outputColorProfile(), srgb);
    EXPECT_EQ(handler->getScreenScaledImage()->colorProfile(), srgb);
    auto save = handler->createSaveImageFile();
    ASSERT_TRUE(save);
    EXPECT_EQ(save->colorProfile, srgb);
    // Through the working space and back: the photograph's own samples, up to the colour lookup's
    // rounding (largest in the deep shadows).
    const auto in = samplesOf<imaging::PfRGB8, std::uint8_t>(image);
    // Reading as PfRGB8 also checks that the result went back to the photograph's 8-bit format,
    // although filtering works in 16 bits.
    const auto out = samplesOf<imaging::PfRGB8, std::uint8_t>(save->image);
    // Must stop here on a mismatch, since the loop indexes out by the length of in.
    ASSERT_EQ(out.size(), in.size());
    long total = 0;
    int worstAboveShadows = 0;
    // Two measures: the mean over all 90000 samples, and the worst error among those above 64. A
    // sample going from 40 to 52 adds 12 to the total and is otherwise accepted; one going from
    // 100 to 112 would break the limit of 6.
    for (std::size_t i = 0; i < in.size(); ++i) {
        const int error = std::abs(int(out[i]) - int(in[i]));
        total += error;
        if (in[i] > 64)
            worstAboveShadows = std::max(worstAboveShadows, error);
    }
    EXPECT_LT(double(total) / double(in.size()), 2.0);
    EXPECT_LE(worstAboveShadows, 6);
}

TEST_F(BaseImageHandlerTest, ImageDataIsReplacedOrAddedToWithTheOriginalsKept)
{
    auto handler = BaseImageHandler::create(fileOf(gradient<std::uint16_t, 3>(200, 150)), Vec2i(1000, 800), 1, 1);
    const auto inputs = handler->getInputPyramids();
    const auto texture = ImagePyramid::fromImage(gradient<std::uint8_t, 3>(8, 8));
    BaseImageHandler::ImageDataMap data;
    // The key is the input's size, not the texture's 8 x 8. Full and screen share 200 x 150, so
    // the second assignment lands in the same group and the map has two groups.
    for (const auto& input : inputs)
        data[input->getLevel(0)->size()][FastString("texture1")] = texture;
    handler->setInputImageData(data);
    auto stored = handler->getInputImageData();
    for (const auto& input : inputs)
        EXPECT_EQ(stored.at(input->getLevel(0)->size()).at(FastString("texture1")), texture);
    // The image fits the screen: full and screen share one size, and the full one is the original.
    EXPECT_EQ(stored.size(), 2u);
    // Looked up by the screen's size, but the pyramid found is the full one, inputs[0].
    EXPECT_EQ(stored.at(inputs[1]->getLevel(0)->size()).at(FastString("originalImage")), inputs[0]);
    EXPECT_EQ(stored.at(inputs[2]->getLevel(0)->size()).at(FastString("originalImage")), inputs[2]);
    const auto other = ImagePyramid::fromImage(gradient<std::uint8_t, 3>(4, 4));
    for (auto& [size, group] : data)
        group[FastString("texture1")] = other;
    // Adding under an existing name overwrites it: the 4 x 4 pyramid takes the place of the 8 x 8
    // one.
    handler->addInputImageData(data);
    stored = handler->getInputImageData();
    EXPECT_EQ(stored.at(inputs[0]->getLevel(0)->size()).at(FastString("texture1")), other);

    test::AssertionRecorder asserts;
    handler->addInputImageData({});
    // One assertion per input without data, hence three, although two of the inputs share a size.
    EXPECT_EQ(asserts.count(), inputs.size());
}

TEST(BaseImageHandlerLists, PickingAndMerging)
{
    // Every call makes a new image, so pointer equality shows which list an image came from even
    // when sizes match.
    auto level = [](int w, int h) { return gradient<std::uint8_t, 3>(w, h); };
    const BaseImageHandler::ImageList list{level(8, 6), level(4, 3), level(2, 2), level(1, 1)};
    struct Case
    {
        double w, h;
        int mode;
        std::size_t expected;
    };
    // The last number is an index into list. Mode 2 takes the smallest image covering both sides,
    // so 3 x 3 gets 4 x 3, and falls back to the largest when none covers. Mode 1 need not cover:
    // 5 x 5 gets 4 x 3 although 8 x 6 is there.
    const Case cases[] = {{5, 5, 1, 1}, {100, 100, 1, 0}, {0.5, 0.5, 1, 3}, {3, 3, 2, 1},
                          {100, 100, 2, 0}, {1, 1, 2, 3}, {2, 2, 2, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(BaseImageHandler::pickImageForSize(list, c.w, c.h, c.mode), list[c.expected])
            << c.w << " " << c.mode;
    EXPECT_FALSE(BaseImageHandler::pickImageForSize({}, 1, 1, 1));

    // Equal sizes take the list's image.
    const auto pyramid = ImagePyramid::fromLevels({level(16, 12), level(8, 6), level(4, 3), level(2, 2), level(1, 1)});
    // Sizes 8 x 6 and 1 x 1 occur in both, so the merge keeps five images and not seven; the
    // pyramid supplies the sizes the list lacks.
    const auto merged = BaseImageHandler::mergeLevels(pyramid, BaseImageHandler::ImageList{list[0], list[3]});
    ASSERT_EQ(merged.size(), 5u);
    EXPECT_EQ(merged[0], pyramid->getLevel(0));
    EXPECT_EQ(merged[1], list[0]);
    EXPECT_EQ(merged[4], list[3]);
    const auto between = BaseImageHandler::mergeLevels(
        pyramid, BaseImageHandler::ImageList{level(12, 9), level(6, 5), level(1, 1)});
    // Sizes found in one source alone are slotted in by size: 5 + 3 images less the shared 1 x 1
    // make 7.
    EXPECT_EQ(sizes(between), (std::vector<Vec2i>{{16, 12}, {12, 9}, {8, 6}, {6, 5}, {4, 3}, {2, 2}, {1, 1}}));

    test::AssertionRecorder asserts;
    // The asserted condition needs at least one of the two pyramids; with both null it fails, and
    // the returned list is of no interest.
    BaseImageHandler::mergeLevels(ImagePyramid::Ptr(), ImagePyramid::Ptr());
    EXPECT_TRUE(asserts.saw("first || second"));
}

} // namespace
} // namespace oru::plugin_common

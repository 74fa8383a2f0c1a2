/*
 * Runs the image pre-processing on small texture files and checks the result, a map from image
 * size to named texture pyramids. The shared fixture supplies the image handler and the files,
 * which a test may overwrite or delete before a run. Progress comes through a signal whose slots
 * run on the GUI thread, so the test that listens computes on a worker and pumps events meanwhile.
 * The level size calculation is also tested alone, without the fixture.
 */
#include "plugin/varnel/app/VarnelLoadImagePostProcessing.h"

#include "PreprocessingFixture.h"
#include "filesystem/RandomAccessFile.h"
#include "filtering/FilteringUtilities.h"
#include "filters/ScaledImageSource.h"
#include "imgio/JpegLoader.h"
#include "support/TestLogWriter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <thread>

namespace oru::varnel {
namespace {

using imaging::ImagePyramid;
using math::Vec2i;
using text::FastString;

// Kept in the order in which an entry yields its names, because the test compares whole vectors: a
// new texture has to go in at its sorted place.
const char* const kNames[] = {"texture1",
                              "texture2",
                              "texture3",
                              "texture4",
                              "texture5",
                              "transferLSCFineStructure",
                              "transferLSCSoftContrast",
                              "transferLSCStructure",
                              "transferSinterAdaptiveBrightness",
                              "transferSinterHiKey",
                              "transferSinterHiKeyLowKey",
                              "transferSinterLowKey"};

// Level 0 comes first, so front() of the result is the pyramid's full size.
std::vector<Vec2i> sizesOf(const ImagePyramid::Ptr& p)
{
    std::vector<Vec2i> out;
    for (int i = 0; i < p->levelCount(); ++i)
        out.push_back(p->getLevel(i)->size());
    return out;
}

using PreprocessingTest = test::PreprocessingFixture;

TEST_F(PreprocessingTest, EverySizeGetsItsTexturesAndSharesTheRest)
{
    const auto handler = makeHandler();
    ASSERT_EQ(inputSizes(handler), (std::vector<Vec2i>{Vec2i(640, 480), Vec2i(320, 240), Vec2i(168, 126)}));

    // On a worker, as the controller runs it; progress arrives on this (the GUI) thread.
    PreprocessingProgressSignal signal;
    // Filled by the slot and read by the test on the same thread, so these need no lock. They are
    // declared before the connection and therefore outlive it.
    std::vector<double> seen;
    std::vector<std::string> texts;
    util::ScopedConnection c(signal.connect([&](const PreprocessingProgress& p) {
        EXPECT_TRUE(gui::testkit::isMainThread());
        seen.push_back(p.fraction);
        texts.push_back(p.text.toStdString());
    }));
    InputImageData data;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        data = computeInputImageData(handler, signal);
        done = true;
    });
    // Joining at once would leave nobody to deliver the progress, which needs this thread's event
    // handling.
    while (!done)
        pumpOnce();
    worker.join();
    // Delivers progress posted after the loop's last pass; without it the final value could be
    // missing from the list.
    pumpOnce();

    ASSERT_EQ(data.size(), 3u);
    for (const auto& entry : data) {
        std::vector<std::string> names;
        for (const auto& named : entry.second)
            names.push_back(named.first.toStdString());
        EXPECT_EQ(names, std::vector<std::string>(std::begin(kNames), std::end(kNames)));
    }
    // Only texture1 and texture5 depend on the image size. The others must be the same object in
    // every entry, hence the comparison of addresses rather than pixels.
    const auto& first = data.begin()->second;
    for (const auto& entry : data)
        for (const auto& named : entry.second)
            if (named.first != FastString("texture1") && named.first != FastString("texture5")) {
                EXPECT_EQ(named.second.get(), first.at(named.first).get()) << named.first.toStdString();
            }
    // 256 x 192 textures; the 640-wide image is the reference.
    EXPECT_EQ(sizesOf(data.at(Vec2i(640, 480)).at(FastString("texture1"))).front(), Vec2i(256, 192));
    // 320 / 640 halves 256 x 192 to 128 x 96. Odd sides round up on the way down: 4 x 3 gives 2 x
    // 2, not 2 x 1. For the 168-wide image below, 256 * 0.2625 = 67.2 and 192 * 0.2625 = 50.4,
    // which become 67 x 50.
    EXPECT_EQ(sizesOf(data.at(Vec2i(320, 240)).at(FastString("texture1"))),
              (std::vector<Vec2i>{{128, 96}, {64, 48}, {32, 24}, {16, 12}, {8, 6}, {4, 3}, {2, 2}, {1, 1}}));
    // The factor comes from the widths: 168 / 640 of 256 x 192.
    EXPECT_EQ(sizesOf(data.at(Vec2i(168, 126)).at(FastString("texture5"))).front(), Vec2i(67, 50));
    // Textures that are not scaled to the image carry a single level.
    EXPECT_EQ(data.at(Vec2i(640, 480)).at(FastString("texture2"))->levelCount(), 1);
    EXPECT_EQ(data.at(Vec2i(640, 480)).at(FastString("transferSinterHiKey"))->levelCount(), 1);

    // front() and back() below are undefined on an empty vector, so the test must stop here.
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), 0.0);
    // Neighbours may be equal; progress just must not run backwards.
    for (size_t i = 1; i < seen.size(); ++i)
        EXPECT_LE(seen[i - 1], seen[i]) << i;
    EXPECT_NEAR(seen.back(), 1.0, 1e-9);
    EXPECT_EQ(texts.front(), "Pre-processing image");
}

// The scaled textures' levels are computed side by side: each must still be the texture scaled
// to its own size, in its own pyramid and place.
TEST_F(PreprocessingTest, ScaledTextureLevelsAreTheTextureScaledToTheirSize)
{
    const auto handler = makeHandler();
    PreprocessingProgressSignal signal;
    const InputImageData data = computeInputImageData(handler, signal);
    for (const char* name : {"texture1", "texture5"}) {
        // "texture" has seven letters, so name[7] is the digit: "texture5" reads tex5.jpg.
        filesystem::RandomAccessFileStd file(FastString(textures.file(std::string("tex") + name[7] + ".jpg").c_str()),
                                             filesystem::RandomAccessFileStd::ReadOnly);
        imgio::JpegLoader loader(&file);
        ASSERT_TRUE(loader.readHeader());
        const imaging::Image::Ptr texture = imaging::Image::create(loader.load());
        for (const auto& entry : data) {
            const ImagePyramid::Ptr pyramid = entry.second.at(FastString(name));
            for (int i = 0; i < pyramid->levelCount(); ++i) {
                const imaging::Image::Ptr level = pyramid->getLevel(i);
                // Every level is expected to be scaled straight from the full texture, not from
                // the level above it. The size is taken from the level itself, so this compares
                // pixels only; the sizes are checked in the test above.
                const imaging::Image::Ptr expected = filtering::computeWholeImage(imaging::Image::create(
                    filtering::ScaledImageSource::create(texture, level->size(), Vec2i(1024, 1024))));
                ASSERT_EQ(imgio::test::readAll(*level->source()), imgio::test::readAll(*expected->source()))
                    << name << " for " << entry.first.x << " wide, level " << i;
            }
        }
    }
}

TEST_F(PreprocessingTest, AMissingTextureFileEndsTheRunAndABrokenOneIsLeftOut)
{
    // Made while all the files are intact; the textures are read later, by each run.
    const auto handler = makeHandler();
    PreprocessingProgressSignal signal;

    // Not a JPEG of one or three channels: logged and left out of every entry.
    writeTexture(2, imgio::test::encodeJpeg(32, 32, 4));
    oru::test::TestLogWriter log;
    const InputImageData data = computeInputImageData(handler, signal);
    // The log counts from zero, so texture 1 is "texture2". One message for three sizes shows that
    // the file is tried once per run, not once per size.
    EXPECT_EQ(log.countContaining("could not create texture 1"), 1u);
    for (const auto& entry : data) {
        EXPECT_EQ(entry.second.count(FastString("texture2")), 0u);
        // The twelve names less the broken one.
        EXPECT_EQ(entry.second.size(), 11u);
    }

    // Unlike a file that cannot be decoded, one that cannot be opened ends the whole run with an
    // exception.
    std::remove(textures.file("tex3.jpg").c_str());
    EXPECT_THROW(computeInputImageData(handler, signal), filesystem::RAFException);
}

TEST(TextureLevelSizes, HalveRoundingUpDownToOnePixelAndNeverStartEmpty)
{
    // Each side becomes (n + 1) / 2: 201 gives 101, then 51, 26, 13, 7, 4, 2, 1. The height
    // reaches 1 first and stays there until the width does too.
    EXPECT_EQ(textureLevelSizes(Vec2i(300, 201)),
              (std::vector<Vec2i>{{300, 201}, {150, 101}, {75, 51}, {38, 26}, {19, 13}, {10, 7}, {5, 4}, {3, 2},
                                  {2, 1}, {1, 1}}));
    EXPECT_EQ(textureLevelSizes(Vec2i(1, 1)), (std::vector<Vec2i>{{1, 1}}));
    // An image far narrower than the largest scales a texture side below one pixel.
    EXPECT_EQ(textureLevelSizes(Vec2i(3, 0)), (std::vector<Vec2i>{{3, 1}, {2, 1}, {1, 1}}));
    // Both sides are raised to 1 before any halving, so even an empty size yields one level.
    EXPECT_EQ(textureLevelSizes(Vec2i(0, 0)), (std::vector<Vec2i>{{1, 1}}));
}

} // namespace
} // namespace oru::varnel

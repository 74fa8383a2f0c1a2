/*
 * Sets up the global state that image pre-processing depends on and takes most of it down again
 * after each test. SetUp() claims the main thread, registers a controller and an inline performer,
 * switches GPU filtering off and writes the textures; tests then build a handler with
 * makeHandler() or load through a controller of their own. Because the performer runs jobs on the
 * spot, results can be checked right after the call that started them.
 */
#pragma once
// A loaded 640 x 480 photograph with its three input pyramids, five small texture files in a
// folder of their own, and CPU filters, for the pre-processing and the controller that runs it.

#include "eos/MainThreadCaller.h"
#include "filtering/GPUAutoSwitchFilter.h"
#include "gui/testkit/MainThreadPump.h"
#include "gui/testkit/TestApplication.h"
#include "guiext/GuiBlockingPerformer.h"
#include "imaging/ImageData.h"
#include "imgio/ImgioTestUtil.h"
#include "imgio/JpegTestUtil.h"
#include "plugin/common/base/FakeApplicationController.h"
#include "plugin/common/filtering/WorkingColorSpaceManager.h"
#include "plugin/common/imagehandling/BaseImageHandler.h"
#include "plugin/varnel/app/VarnelLoadImagePostProcessing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace oru::gui::testkit {
inline bool isMainThread()
{
    return eos::MainThreadCaller::instance().isMainThread();
}
} // namespace oru::gui::testkit

namespace oru::varnel::test {

// Runs every job at once on the calling thread and keeps what it was told.
struct InlinePerformer : guiext::GuiBlockingPerformer
{
    InlinePerformer() : GuiBlockingPerformer(nullptr, {}, {}) {}
    void perform(double, const util::Function0<void>& job, const text::FastString& message,
                 const text::FastString&) override
    {
        // The title is recorded before the job runs, so it is kept even if the job throws;
        // progress and texts reported by the job arrive while perform() is still active.
        titles.push_back(message.toStdString());
        job();
    }
    void setProgress(double fraction) override { progress.push_back(fraction); }
    void setText(const text::FastString& text) override { texts.push_back(text.toStdString()); }
    std::vector<std::string> titles;
    std::vector<double> progress;
    std::vector<std::string> texts;
};

// Builds a gradient that differs by position and channel and wraps at 256. In a 640 x 480 image
// the last pixel's third channel is 254 + 59 + 80 = 393, stored as 137.
inline imaging::Image::Ptr photo(int w, int h)
{
    auto data = imaging::ImageData<std::uint8_t, 3>::create(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                data->line(y)[x * 3 + c] = static_cast<std::uint8_t>((x * 255 / w + y * 60 / h + c * 40) & 255);
    return imaging::Image::fromImageData(data);
}

class PreprocessingFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gui::testkit::claimMainThread();
        plugin_common::ApplicationController::setInstance(nullController);
        guiext::GuiBlockingPerformer::setInstance(performer);
        filtering::GPUAutoSwitchFilter::setGlobalGPUFiltering(false);
        // The files are written before the directory is announced. Texture 4 is encoded with 1
        // where the others use 3, so both kinds are loaded.
        for (int i = 1; i <= 5; ++i)
            writeTexture(i, imgio::test::encodeJpeg(256, 192, i == 4 ? 1 : 3));
        setTextureDirectory(text::FastString(textures.path.string() + "/"));
    }
    void TearDown() override
    {
        setTextureDirectory(text::FastString());
        guiext::GuiBlockingPerformer::setInstance({});
        filtering::GPUAutoSwitchFilter::resetSwitchesForTesting();
        // Calls still queued for the main thread run here, while the fixture's members exist;
        // after TearDown() they could refer to destroyed objects.
        gui::testkit::runPendingMainThreadCalls();
    }

    void writeTexture(int index, const std::vector<std::uint8_t>& bytes)
    {
        imgio::test::writeFile(textures.file("tex" + std::to_string(index) + ".jpg"), bytes);
    }

    // Full 640 x 480, screen 320 x 240 (twice what fits 160 x 120), preset 168 x 126.
    plugin_common::BaseImageHandler::Ptr makeHandler()
    {
        plugin_common::ImageFileAbstraction::Ptr file(new plugin_common::ImageFileAbstraction);
        // Only a name: the fixture writes no such file, and the picture itself is set on the next
        // line.
        file->fileName = text::FastString("/photos/x.tif");
        file->image = photo(640, 480);
        return plugin_common::BaseImageHandler::create(file, math::Vec2i(160, 120), 1.0, 1.0);
    }

    // Gives the size of level 0 for each pyramid in the handler's order; equal sizes are kept as
    // duplicates.
    static std::vector<math::Vec2i> inputSizes(const plugin_common::BaseImageHandler::Ptr& handler)
    {
        std::vector<math::Vec2i> out;
        for (const auto& p : handler->getInputPyramids())
            out.push_back(p->getLevel(0)->size());
        return out;
    }

    static void pumpOnce() { gui::testkit::pumpMainThreadFor(2); }

    // Declared first, so it is constructed before the other members and destroyed after them.
    gui::testkit::ScopedTestApplication app;
    util::SharedPtr<oru::test::NullController> nullController{new oru::test::NullController};
    util::SharedPtr<InlinePerformer> performer{new InlinePerformer};
    plugin_common::WorkingColorSpaceManager::Ptr manager = plugin_common::WorkingColorSpaceManager::create();
    imgio::test::TempDir textures;
};

} // namespace oru::varnel::test

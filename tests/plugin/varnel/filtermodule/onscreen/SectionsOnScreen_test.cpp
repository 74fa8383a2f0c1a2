// The conversion editor's side-panel sections in a real window with the product's style sheet,
// every section and group open, with control points in the list. With ORU_SCREENSHOT_DIR set the
// pictures are written there.

#include "debug/ILogWriter.h"
#include "debug/Log.h"
#include "gui/ScrollArea.h"
#include "plugin/common/gui/onscreen/OnScreenFixture.h"
#include "plugin/varnel/filtermodule/FilterUIStickyness.h"
#include "plugin/varnel/filtermodule/VarnelFilterModule.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace oru::varnel {
namespace {

// The style sheet logs every part it lacks (and paints a red block in its place) and every icon
// it lacks (and draws nothing).
struct MissingParts : debug::ILogWriter
{
    MissingParts() { debug::addLogWriter(this); }
    ~MissingParts() override { debug::removeLogWriter(this); }
    void write(const char*, int, int, const char* text) override
    {
        static const char part[] = "Missing Stylepart ";
        static const char icon[] = "Icon resource ";
        const bool isPart = std::strncmp(text, part, sizeof part - 1) == 0;
        if (isPart || std::strncmp(text, icon, sizeof icon - 1) == 0) {
            std::lock_guard<std::mutex> lock(mutex);
            names.insert(text);
        }
    }
    std::mutex mutex;
    std::set<std::string> names;
};

class SectionsOnScreen : public plugin_common::testing::OnScreenTest
{
protected:
    void settle(double seconds)
    {
        const auto start = std::chrono::steady_clock::now();
        pumpUntil([&] { return std::chrono::steady_clock::now() - start > std::chrono::duration<double>(seconds); });
    }
};

TEST_F(SectionsOnScreen, EverySectionOpenOnNeutralGreys)
{
    FilterUIStickyness sticky;
    for (int i = 0; i < FilterUIStickyness::FlagCount; ++i)
        sticky.setFlag(static_cast<FilterUIStickyness::Flag>(i), false);
    VarnelFilterModule module(&sticky);
    for (int i = 0; i < 2; ++i)
        module.filterModel()->addControlPoint();
    MissingParts missing;

    std::unique_ptr<gui::WindowWin32> window(createWindow());
    const int width = 300, height = 1000;
    window->setClientSize(math::Vec2i(width, height), true);
    auto area = std::make_unique<gui::ScrollArea>();
    window->viewport()->rootWidget()->addChild(area.get());
    area->resize(width, height);
    area->setStretchClient(true, false);
    gui::FrameLayout* column = module.createWidget();
    area->setOwnedClient(column);
    module.setUpperScrollArea(area.get());
    window->show();
    ASSERT_TRUE(pumpUntil([&] { return isMapped(window.get()); }));
    settle(1.0);

    const double contentHeight = column->height();
    EXPECT_GT(contentHeight, height);
    for (int page = 0; page * (height - 50) < contentHeight; ++page) {
        area->setScrollPosition(gui::GuiVec2(0, page * (height - 50)));
        settle(0.4);
        const gui::testkit::Capture picture = gui::testkit::captureWindow(window->viewportWin32()->childWindow());
        ASSERT_FALSE(picture.empty());
        gui::testkit::saveScreenshot(picture, "varnel_sections_" + std::to_string(page + 1));
        // The panel's surround is a neutral grey: no colour cast next to a black-and-white print.
        const std::uint32_t corner = picture.at(width - 3, 3);
        EXPECT_EQ(corner >> 16, corner & 255);
        EXPECT_EQ((corner >> 8) & 255, corner & 255);
        EXPECT_EQ(picture.countOtherThan(0, 0, picture.width, picture.height, 0xff0000, 0), picture.width * picture.height)
            << "a missing style part on page " << page;
    }
    std::lock_guard<std::mutex> lock(missing.mutex);
    for (const std::string& name : missing.names)
        ADD_FAILURE() << name;
}

} // namespace
} // namespace oru::varnel

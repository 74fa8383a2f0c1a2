// The progress cover over a real editor-sized window with the product's style sheet: the greyed
// window, the panel with its text and dots, and the line at 45 %. With ORU_SCREENSHOT_DIR set the
// picture is written there.

#include "OnScreenFixture.h"
#include "gui/Label.h"
#include "plugin/common/gui/PluginProgressDialog.h"
#include "plugin/common/gui/ProgressBarWidget.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>

namespace oru::plugin_common {
namespace {

using testing::Capture;

class ProgressOnScreen : public testing::OnScreenTest
{
};

TEST_F(ProgressOnScreen, CoverPanelTextAndLineAreDrawnOverTheEditor)
{
    std::unique_ptr<gui::WindowWin32> window(createWindow());
    window->setClientSize(math::Vec2i(1000, 640), true);
    // Something of the editor under the cover: a light card in the middle.
    gui::Label card("Default", gui::ColorRGBAf(0, 0, 0, 1));
    card.setStyleName("MessageDialogPanel");
    window->viewport()->rootWidget()->addChild(&card);
    window->show();
    ASSERT_TRUE(pumpUntil([&] { return isMapped(window.get()); }));

    {
        PluginProgressDialog dialog(window.get());
        dialog.setProgressAndText(45, "Saving image");
        dialog.showProgress();
        const auto start = std::chrono::steady_clock::now();
        pumpUntil([&] { return std::chrono::steady_clock::now() - start > std::chrono::milliseconds(800); });
        const Capture picture = testing::captureWindow(window->viewportWin32()->childWindow());
        ASSERT_FALSE(picture.pixels.empty());
        testing::saveScreenshot(picture, "progress_overlay");

        // The cover darkens the light card evenly: still a neutral grey.
        const std::uint32_t covered = picture.at(20, 20);
        EXPECT_EQ(covered >> 16, covered & 255);
        EXPECT_LT(int(covered & 255), 120);
        // The line: 362 long from x 315, the first 163 filled with the accent, the rest a dark groove.
        const int lineY = int(std::floor((640 - 41) * 0.5 + 0.5)) + 25;
        const std::uint32_t filled = picture.at(315 + 80, lineY);
        EXPECT_GT(int(filled >> 16), int(filled & 255) + 60);
        const std::uint32_t groove = picture.at(315 + 300, lineY);
        EXPECT_EQ(groove >> 16, groove & 255);
        // The text sits in the panel, centred, above the line.
        gui::Label* text = dialog.progressWidget()->textLabel();
        const gui::GuiVec2 at = text->mapToGlobal(gui::GuiVec2(0, 0));
        EXPECT_NEAR(at.x + text->width() * 0.5, 500, 1);
        EXPECT_LT(at.y + text->height(), lineY - 1);
        EXPECT_GT(at.y, lineY - 25);
        dialog.hideProgress();
    }
    card.parent()->removeChild(&card);
}

} // namespace
} // namespace oru::plugin_common

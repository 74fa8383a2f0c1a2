// Control points on a photograph in a real window: one point with its sliders and a selected group
// of three, drawn with the product's style sheet. With ORU_SCREENSHOT_DIR set the picture is written
// there as "control_points.png".

#include "BuildPaths.h"
#include "filesystem/RandomAccessFile.h"
#include "gui/LogicalImage.h"
#include "gui/testkit/onscreen/ScreenCapture.h"
#include "gui/x11/WindowSystemFixture.h"
#include "guiext/ImageWidget.h"
#include "guiext/zonepin/ControlPointOverlay.h"
#include "guiext/zonepin/ControlPointSliders.h"
#include "guiext/zonepin/ControlPointWidget.h"
#include "guiext/zonepin/FakeControlPointFilter.h"
#include "imaging/Image.h"
#include "imgio/JpegLoader.h"
#include "math/Vec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace oru::guiext {
namespace {

using gui::GuiVec2;
using text::FastString;

class ControlPointsOnScreen : public gui::testkit::WindowSystemTest
{
protected:
    void SetUp() override
    {
        gui::testkit::WindowSystemTest::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be checked here before the application is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        app()->setResourceFolder(ORU_BUILT_STYLE_DIR);
    }
};

// Returns an empty pointer when the header cannot be read, and the test stops on that. The loader
// reads through a pointer to the file, so the file is declared first and outlives it.
util::SharedPtr<gui::LogicalImage> loadPhoto(const char* name)
{
    const std::string path = std::string(ORU_SAMPLE_PHOTOS_DIR) + "/" + name;
    filesystem::RandomAccessFileStd file(path.c_str(), filesystem::RandomAccessFileStd::ReadOnly);
    imgio::JpegLoader loader(&file);
    if (!loader.readHeader())
        return {};
    return gui::SimpleLogicalImage::create(imaging::Image::create(loader.load(imgio::ProgressFunction())));
}

TEST_F(ControlPointsOnScreen, APointWithItsSlidersAndASelectedGroupOnAPhotograph)
{
    std::unique_ptr<gui::WindowWin32> window(createWindow());
    window->setClientSize(math::Vec2i(1100, 760), true);
    gui::Widget* root = window->viewport()->rootWidget();
    root->setStyleName("WindowBackground");

    const auto photo = loadPhoto("Kite.jpg");
    ASSERT_TRUE(photo);
    ImageWidget image(false, false, true);
    image.setImage(photo);
    image.setFitMode(ImageWidget::FitInside);
    root->addChild(&image);
    image.setTransform(gui::GuiTransform::makeTranslation(GuiVec2(20, 20)));
    // The client area is 1100 by 760. A margin of 20 on each side leaves 1060 by 720.
    image.resize(1060, 720);

    // Eight handles are more than the five points placed below need.
    auto filter = util::makeShared<test::FakeControlPointFilter>(8);
    filter->declare("center", 2, 0.5f, 0.0f, 1.0f);
    filter->declare("diameter", 1, 0.15f, 0.0f, 1.0f);
    filter->declare("activated", 1, 1.0f, 0.0f, 1.0f);
    filter->declare("inking", 1, 0.0f, 0.0f, 1.0f);
    // These ranges run from -100 to 100, so the values set on the points below are whole
    // percentages.
    filter->declare("brightness", 1, 0.0f, -100.0f, 100.0f);
    filter->declare("contrast", 1, 0.0f, -100.0f, 100.0f);
    filter->declare("structure", 1, 0.0f, -100.0f, 100.0f);
    auto set = util::makeShared<ControlPointSet>(filter);

    // The overlay covers the drawn photograph, so normalized positions land on it.
    ControlPointOverlay overlay;
    root->addChild(&overlay);
    const gui::GuiRect drawn = image.drawRect();
    // The drawn rectangle is relative to the image widget, so the widget's own offset of 20 is
    // added to reach the coordinates of the root.
    overlay.setTransform(gui::GuiTransform::makeTranslation(GuiVec2(20, 20) + drawn.mins));
    overlay.resize(drawn.width(), drawn.height());
    overlay.setFlags(1);
    overlay.setControlPointSet(set);
    overlay.setShown(true);

    // Takes positions as fractions of the photograph, with 0 to 1 on both axes.
    auto at = [&](double x, double y) {
        ControlPointPtr p = set->addControlPoint();
        p->setPosition(math::GenVec<double, 2>(x, y));
        return p;
    };
    ControlPointPtr sky = at(0.22, 0.25);
    sky->setParam(FastString("brightness"), 35.0f);
    sky->setParam(FastString("contrast"), -12.0f);
    ControlPointPtr a = at(0.58, 0.62);
    ControlPointPtr b = at(0.70, 0.70);
    ControlPointPtr c = at(0.64, 0.80);
    // This point is neither grouped nor selected.
    at(0.85, 0.2);
    set->group(a, ControlPointSelection{a, b, c});
    set->setSelection(ControlPointSelection{sky, a, b, c});
    // The active point is set after the selection that contains it, so sky is the active one
    // whichever point the selection would have chosen.
    set->setActiveControlPoint(sky);

    window->show();
    // The window needs its events handled before it is captured, or it might not have painted yet.
    gui::testkit::pumpEvents(*app(), 1.5);
    const gui::testkit::Capture picture =
        gui::testkit::captureWindow(window->viewportWin32()->childWindow());
    // Stops here on an empty capture, since the label checks below read pixels from it.
    ASSERT_FALSE(picture.pixels.empty());
    gui::testkit::saveScreenshot(picture, "control_points");

    // The selected single point shows its three sliders; the group's children only their size.
    ControlPointWidget* skyWidget = overlay.widgetOf(sky);
    ASSERT_TRUE(skyWidget);
    EXPECT_TRUE(skyWidget->visible());
    int shown = 0;
    for (gui::Widget* s : skyWidget->sliderWidgets())
        shown += s->visible() ? 1 : 0;
    // The diameter counts as well, so brightness, contrast and structure make four.
    EXPECT_EQ(shown, 4);
    int childSliders = 0;
    for (gui::Widget* s : overlay.widgetOf(b)->sliderWidgets())
        childSliders += s->visible() ? 1 : 0;
    // The other values of a group member follow its parent, so only its diameter is left to set.
    EXPECT_EQ(childSliders, 1);

    // The names beside the lines read on the dark sky: each sits on a plate that sets its letters
    // apart from the photograph, whatever lies under it.
    int labels = 0;
    for (gui::Widget* w : skyWidget->sliderWidgets()) {
        // Widgets of another type give null and are passed over.
        auto* slider = dynamic_cast<ControlPointSlider*>(w);
        if (!slider || !slider->visible() || slider->parameter().declaration.name == FastString("diameter"))
            continue;
        SCOPED_TRACE(slider->labelText().toStdString());
        const gui::GuiRect box = slider->globalTransform().mapRect(slider->labelBox());
        // The box is rounded inwards, so pixels it covers only in part do not count: edges at 10.3
        // and 50.7 give columns 11 to 49.
        const int x0 = int(std::ceil(box.mins.x)), y0 = int(std::ceil(box.mins.y));
        const int x1 = int(std::floor(box.maxs.x)), y1 = int(std::floor(box.maxs.y));
        // A collapsed box would leave the list of brightness values empty, and the indexing below
        // needs entries.
        ASSERT_GT(x1 - x0, 4);
        ASSERT_GT(y1 - y0, 4);
        // Checked before any pixel is read, so a label outside the picture fails the test instead
        // of reading past its edge.
        ASSERT_TRUE(x0 >= 0 && y0 >= 0 && x1 <= picture.width && y1 <= picture.height);
        std::vector<int> lum;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const std::uint32_t p = picture.at(x, y);
                // The weights add up to 1000, so the division brings the sum back to 0 to 255;
                // white gives exactly 255.
                lum.push_back(int(((p >> 16) & 0xFF) * 299 + ((p >> 8) & 0xFF) * 587 + (p & 0xFF) * 114) / 1000);
            }
        // Sorting turns positions into ranks. With 1000 pixels the plate is entry 500 and the
        // letters entry 979, so the brightest 20 are left out and a few stray pixels do not decide
        // the result.
        std::sort(lum.begin(), lum.end());
        // The plate is most of the box and dark, the letters the rest and light.
        const int plate = lum[lum.size() / 2], letters = lum[lum.size() - 1 - lum.size() / 50];
        EXPECT_LE(plate, 70);
        // The contrast is measured as a difference, so a plate at the limit of 70 needs letters of
        // at least 170.
        EXPECT_GE(letters - plate, 100) << "plate " << plate << ", letters " << letters;
        ++labels;
    }
    // Guards against a loop that passed because it skipped everything: brightness, contrast and
    // structure must each have been measured.
    EXPECT_EQ(labels, 3);

    // Both widgets are local objects and are destroyed before the window, which was created first,
    // so they are taken out of its tree while they still exist.
    root->removeChild(&overlay);
    root->removeChild(&image);
}

} // namespace
} // namespace oru::guiext

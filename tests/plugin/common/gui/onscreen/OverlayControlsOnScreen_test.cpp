// Every control of the on-image control library in a real window with the product's style sheet,
// over a toned stand-in for a photograph. With ORU_SCREENSHOT_DIR set each picture is written there
// ("overlay_<id>.png").

#include "../overlay/FakeOicContainer.h"
#include "support/FailOnLoggedAssertion.h"
#include "OnScreenFixture.h"
#include "gui/Canvas.h"
#include "plugin/common/gui/overlay/BlurZoomRotateOverlay.h"
#include "plugin/common/gui/overlay/BokehEllipseOverlay.h"
#include "plugin/common/gui/overlay/CombinedControl.h"
#include "plugin/common/gui/overlay/DragToRotateOverlay.h"
#include "plugin/common/gui/overlay/LensFlareOverlay.h"
#include "plugin/common/gui/overlay/MoveAndScaleOverlay.h"
#include "plugin/common/gui/overlay/MultiDirectionalBlurOverlay.h"
#include "plugin/common/gui/overlay/MultilensSimpleOverlay.h"
#include "plugin/common/gui/overlay/OnImageControlAssembly.h"
#include "plugin/common/gui/overlay/TextureMoveOverlay.h"
#include "plugin/common/gui/overlay/TiltShiftOverlay.h"
#include "plugin/common/gui/overlay/VignetteOverlay.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

namespace oru::plugin_common {
namespace {

using testing::Capture;

// The 1000 x 650 client area leaves a margin of 100 at the sides and 50 above and below the
// picture, which spans (100, 50) to (900, 600). The backdrop, the container set in SetUp and the
// pixel scan in show all use that rectangle, so a change to one has to be made in all of them.
constexpr int kWidth = 1000;
constexpr int kHeight = 650;

// A soft grey gradient where the photograph would be, on the window's dark surround.
class Backdrop : public gui::Widget
{
public:
    Backdrop() : gui::Widget(false, false) {}
    void paint(gui::Canvas& canvas) override
    {
        canvas.fillRect(gui::GuiRect(gui::GuiVec2(0, 0), gui::GuiVec2(kWidth, kHeight)),
                        gui::CornerColors(gui::ColorRGBAf(0.165f, 0.165f, 0.165f, 1)));
        // Painted over the surround, so the order of the two fills matters. All four corners are
        // neutral greys, from about 158 (0.62 * 255) down to about 31 (0.12 * 255); show relies on
        // this to tell the backdrop from what a control draws.
        canvas.fillRect(gui::GuiRect(gui::GuiVec2(100, 50), gui::GuiVec2(900, 600)),
                        gui::CornerColors(gui::ColorRGBAf(0.62f, 0.62f, 0.62f, 1), gui::ColorRGBAf(0.42f, 0.42f, 0.42f, 1),
                                          gui::ColorRGBAf(0.3f, 0.3f, 0.3f, 1), gui::ColorRGBAf(0.12f, 0.12f, 0.12f, 1)));
    }
};

// Values that place each control well inside the picture.
void arrange(OnImageControl* c)
{
    // The first matching type wins. A control of a type not named here passes through unchanged
    // and keeps the values it came with.
    if (auto* v = dynamic_cast<VignetteOverlay*>(c)) {
        v->setCenter(OverlayVector<2>(0.5f, 0.5f));
        v->setShape(0.4f);
        v->setInvertedSize(0.75f);
    } else if (auto* t = dynamic_cast<TiltShiftOverlay*>(c)) {
        t->setCenter(OverlayVector<2>(0.45f, 0.5f));
        t->setAngle(0.03f);
        t->setInnerDistance(0.08f);
        t->setOuterDistance(0.25f);
    } else if (auto* m = dynamic_cast<TextureMoveOverlay*>(c)) {
        m->setKnobPos(OverlayVector<2>(0.5f, 0.5f));
        // The outline shows while the knob is held.
        gui::MouseButtonEvent press(gui::GuiVec2(500, 325), gui::ButtonLeft, 1, 1);
        // Positions are fractions of the picture: 0.5 of its 800 x 550 on screen, plus the corner
        // at (100, 50), gives (500, 325), so the press lands on the knob just placed. No release
        // follows, which keeps the knob held while the picture is taken.
        m->mouseDown(press);
    } else if (auto* l = dynamic_cast<LensFlareOverlay*>(c)) {
        l->setFlareCenter(OverlayVector<2>(0.3f, 0.3f), false);
        l->setSecondPoint(OverlayVector<2>(0.7f, 0.7f), false);
    } else if (auto* b = dynamic_cast<BokehEllipseOverlay*>(c)) {
        b->setCenter(OverlayVector<2>(0.5f, 0.5f));
        b->setRadius(OverlayVector<2>(0.12f, 0.06f));
        b->setOuterRadius(0.2f);
        b->setRotation(0.04f);
    } else if (auto* z = dynamic_cast<BlurZoomRotateOverlay*>(c)) {
        z->setCenter(OverlayVector<2>(0.5f, 0.5f));
        z->setInnerRadius(0.1f);
        z->setOuterRadius(0.4f);
        z->setKnobRotation(0.56f);
    } else if (auto* mb = dynamic_cast<MultiDirectionalBlurOverlay*>(c)) {
        mb->setVectorCenter(0, OverlayVector<2>(0.55f, 0.5f));
        mb->setVectorAngleLength(0, OverlayVector<2>(0.1f, 0.5f));
        mb->setProtectCenter(OverlayVector<2>(0.15f, 0.08f));
        mb->setTransition(0.2f);
        mb->setVectorCenter(1, OverlayVector<2>(0.25f, 0.3f));
        mb->setVectorAngleLength(1, OverlayVector<2>(0.6f, 0.4f));
        mb->setVectorOnOff(0, 1.0f);
    } else if (auto* ml = dynamic_cast<MultilensSimpleOverlay*>(c)) {
        // Splits the picture into a left and a right half, given as corner coordinates.
        ml->setSubimageRects({SubimageRect{0, 0, 0.5, 1}, SubimageRect{0.5, 0, 1, 1}});
        ml->setLensScale(0, 1, 0.3f);
        ml->setLensAngle(0, 1, 0.05f);
        ml->setLensPosition(0, 1, OverlayVector<2>(0.5f, 0.5f));
        // Puts the pointer over the right half: (700 - 100) / 800 = 0.75 across, inside the second
        // rectangle.
        gui::MouseEvent move(gui::GuiVec2(700, 300));
        ml->mouseMove(move);
    }
}

class OverlayControlsOnScreen : public testing::OnScreenTest
{
protected:
    // Shows the controls over the backdrop, writes the picture and checks that every knob came from
    // the sheet (a missing part is drawn opaque red) and that something was drawn over the picture.
    void show(const std::string& name, const std::vector<OnImageControl*>& controls)
    {
        std::unique_ptr<gui::WindowWin32> window(createWindow());
        window->setClientSize(math::Vec2i(kWidth, kHeight), true);
        Backdrop backdrop;
        backdrop.resize(gui::GuiVec2(kWidth, kHeight));
        gui::Widget* root = window->viewport()->rootWidget();
        root->addChild(&backdrop);
        for (OnImageControl* c : controls) {
            root->addChild(c);
            c->resize(gui::GuiVec2(kWidth, kHeight));
            // The container comes before the ranges and the refresh, so both run with the
            // picture's geometry known. arrange comes last, so that its values are not followed by
            // another refresh here and its mouse events reach a control that is already sized and
            // active.
            c->setContainer(&container);
            c->updateParameterRanges();
            c->refresh();
            c->setActive(true);
            arrange(c);
        }
        window->show();
        ASSERT_TRUE(pumpUntil([&] { return isMapped(window.get()); }));
        const auto start = std::chrono::steady_clock::now();
        // Used purely as a timer: events keep being handled for 600 ms so that painting can finish
        // before the capture. The result carries no information and is ignored.
        pumpUntil([&] { return std::chrono::steady_clock::now() - start > std::chrono::milliseconds(600); });
        const Capture picture = testing::captureWindow(window->viewportWin32()->childWindow());
        ASSERT_FALSE(picture.pixels.empty()) << name;
        testing::saveScreenshot(picture, "overlay_" + name);

        int red = 0, drawn = 0;
        for (int y = 50; y < 600; ++y)
            for (int x = 100; x < 900; ++x) {
                const std::uint32_t p = picture.at(x, y);
                // No mask is needed for red, since captureWindow clears everything above the low
                // 24 bits.
                const int r = int(p >> 16), g = int((p >> 8) & 255), b = int(p & 255);
                if (r > 200 && g < 60 && b < 60)
                    ++red;
                // Counts coloured pixels and greys outside 20 to 200. The backdrop's greys, about
                // 31 to 158, never count, so a control that draws nothing leaves this at zero.
                // White lines at 255 count although they are neutral.
                if (r != g || g != b || r > 200 || r < 20)
                    ++drawn;
            }
        EXPECT_EQ(red, 0) << name;
        EXPECT_GT(drawn, 50) << name;
        // The widget tree was given plain pointers. The controls belong to the caller and the
        // backdrop is a local that is destroyed before the window, so they are taken out while
        // everything is still alive.
        for (OnImageControl* c : controls)
            root->removeChild(c);
        root->removeChild(&backdrop);
    }

    void SetUp() override
    {
        testing::OnScreenTest::SetUp();
        // A 1600 x 1100 photograph at half size, its corner at (100, 50).
        container.image = gui::GuiVec2(1600, 1100);
        // At zoom 0.5 the photograph covers 800 x 550, which from (100, 50) reaches (900, 600),
        // the visible rectangle below.
        container.zoom = 0.5;
        container.offset = gui::GuiVec2(100, 50);
        container.visible = gui::GuiRect(gui::GuiVec2(100, 50), gui::GuiVec2(900, 600));
    }

    test::FakeOicContainer container;
};

TEST_F(OverlayControlsOnScreen, EveryLibraryControlIsDrawnFromTheSheet)
{
    // A cause still open: the multi-lens overlay is laid out before it has a container.
    for (const text::FastString& id : assembledControlIds()) {
        // The control stays owned here; show borrows it through the cast pointer and has detached
        // it again by the time it is deleted at the end of the pass.
        std::unique_ptr<OICInterface> control(createAssembledControl(id));
        auto* oic = dynamic_cast<OnImageControl*>(control.get());
        ASSERT_TRUE(oic) << id.c_str();
        show(id.c_str(), {oic});
    }
}

TEST_F(OverlayControlsOnScreen, MoveRotateScalePair)
{
    std::unique_ptr<on_image_control::CombinedControl> combined(
        createAssembledCombinedControl(text::FastString("MoveRotateScaleCombinedControl")));
    auto* pair = dynamic_cast<on_image_control::MoveRotateScaleControl*>(combined.get());
    ASSERT_TRUE(pair);
    // Each overlay gets its own owner here. Both are declared after the combined control and are
    // therefore deleted before it.
    std::unique_ptr<OnImageControl> rotate(pair->dragToRotateControl());
    std::unique_ptr<OnImageControl> move(pair->moveAndScaleControl());
    auto* scale = dynamic_cast<MoveAndScaleOverlay*>(move.get());
    ASSERT_TRUE(scale);
    // arrange names neither of these two classes, so their values are set before show is called.
    scale->scale()->SetAbsoluteValue(0.5f);
    scale->setCenter(OverlayVector<2>(0.5f, 0.5f));
    // The reference form of the cast throws on a wrong type instead of yielding null, so a
    // mismatch fails the test without a separate check.
    dynamic_cast<DragToRotateOverlay&>(*rotate).setRotation(0.03f);
    show("MoveRotateScaleCombinedControl", {rotate.get(), move.get()});
}

} // namespace
} // namespace oru::plugin_common

// The parameter controls in a real window on the test's X server: XTest drags a labelled slider and
// clicks the combo box, its menu, a check box and a radio row, and the parameters follow at once.
// With ORU_SCREENSHOT_DIR set the window is written there as "parameter_controls.png" and, with the
// combo box's menu open, as "parameter_controls_menu.png".

#include "gui/x11/WindowSystemFixture.h"

#include "BuildPaths.h"
#include "filtermodule/FakeFilter.h"
#include "filtermodule/FilterModel.h"
#include "filtermodule/Parameter.h"
#include "filtermodule/gui/ParameterListWidget.h"
#include "filtermodule/gui/PluginComboBoxMenu.h"
#include "filtermodule/gui/PropertyControls.h"
#include "gui/Pusher.h"
#include "gui/Slider.h"
#include "gui/Style.h"
#include "gui/XmlStyle.h"
#include "gui/testkit/TestApplication.h"
#include "platform/x11/X11Display.h"
#include "util/AssertionRecorder.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <png.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace parameter_controls_on_screen_test {

using namespace oru;
using namespace oru::filtermodule;
using namespace oru::gui;
using text::FastString;
namespace pw = oru::platform::x11;

namespace {

// Each label's number is its index, so for "Fine", "Medium", "Coarse" the value 1 means "Medium".
// The labels go into choices, not entries, and the combo box is expected to accept them as well as
// the radio group.
ParameterDescription labels(std::vector<const char*> texts)
{
    ParameterDescription d;
    for (size_t i = 0; i < texts.size(); ++i)
        d.choices.push_back(ParameterDescription::Choice{FastString(texts[i]), std::int32_t(i)});
    return d;
}

// Sets only the upper bound of the first component; the other limits keep the defaults of
// ParameterDescription.
ParameterDescription range01(const char* caption)
{
    ParameterDescription d;
    d.maxValue[0] = 1.0f;
    d.displayName = FastString(caption);
    return d;
}

// The window's pixels as the screen shows them, RGBA rows top first.
struct Shot
{
    // Both stay 0, with no pixels, when the capture fails.
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;

    // Packs a pixel as 0xRRGGBB and leaves the alpha out. There is no range check, so x and y must
    // lie inside a captured picture.
    std::uint32_t rgb(int x, int y) const
    {
        const unsigned char* p = &rgba[size_t(4 * (y * width + x))];
        return std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
    }
    // Returns false if the file cannot be opened. Rows are written one at a time from the top,
    // which is the order a PNG file expects, each 4 * width bytes long.
    bool write(const std::string& path) const
    {
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f)
            return false;
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_init_io(png, f);
        png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB_ALPHA,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < height; ++y)
            png_write_row(png, const_cast<png_bytep>(&rgba[size_t(4 * y * width)]));
        png_write_end(png, nullptr);
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return true;
    }
};

// Holds one window with a panel and four controls, each bound to a parameter that is a member
// here. Input takes the way through the X server and comes back as events, so an effect is not
// there when a helper such as button() returns; the tests pump the event loop until it shows.
class ParameterControlsOnScreen : public testkit::WindowSystemTest
{
protected:
    void SetUp() override
    {
        testkit::WindowSystemTest::SetUp();
        // A skip or a fatal failure inside the base class only leaves that function, so this one
        // has to stop by itself before it touches a display that may not be there.
        if (IsSkipped() || HasFatalFailure())
            return;
        app()->setResourceFolder(ORU_BUILT_STYLE_DIR);
        window = createWindow(WindowCaption | WindowResizable | WindowSystemMenu | WindowForceGpu);
        window->setPosition(math::Vec2i(120, 100));
        window->setSize(math::Vec2i(360, 300), true);
        viewport = window->viewportWin32();
        panel = new Widget(false, false);
        viewport->rootWidget()->addChild(panel);
        // The panel covers the whole window from its origin, so the rectangles below are viewport
        // coordinates as well.
        panel->resize(360, 300);

        slider = new PropertySlider(&saturation, nullptr, FastString("ZuSlider"), FastString("ZuSliderThumb"));
        combo = new PropertyComboBox(&grain);
        check = new PropertyCheckBox(&toning);
        radio = new PropertyRadioButtonGroup(&edges);
        put(slider, GuiRect(20, 20, 300, 40));
        put(combo, GuiRect(20, 80, 140, 22));
        put(check, GuiRect(190, 80, 130, 22));
        put(radio, GuiRect(20, 120, 66, 22));

        window->show();
        pw::Display* d = pw::display();
        // Mapping a window is asynchronous. Until the server reports it as viewable it cannot
        // receive the pointer, and XGetImage on it would fail.
        ASSERT_TRUE(pumpUntil([&] {
            XWindowAttributes a{};
            return XGetWindowAttributes(d, viewport->childWindow(), &a) && a.map_state == IsViewable;
        }));
        settle();
    }

    void TearDown() override
    {
        // This also runs after a skipped or failed SetUp; the pointers are then still null and
        // deleting them does nothing. The order is from the inside out: controls, panel, window,
        // and only then the base class.
        for (Widget* w : std::vector<Widget*>{slider, combo, check, radio})
            delete w;
        delete panel;
        delete window;
        testkit::WindowSystemTest::TearDown();
    }

    void put(Widget* w, const GuiRect& r)
    {
        panel->addChild(w);
        // Switched off before the geometry is set, so the widget keeps the given rectangle instead
        // of a size of its own. The rectangle is relative to the panel.
        w->setAutoSize(false);
        w->setGeometry(r);
    }
    // A few passes of the loop so that what changed is painted.
    void settle()
    {
        for (int i = 0; i < 20; ++i) {
            // XSync waits until the server has handled all requests sent so far, so the resulting
            // events have reached the client before the messages are processed. False keeps the
            // events already queued.
            XSync(pw::display(), False);
            app()->processMessages(0);
        }
        ::usleep(50000);
        // One more pass for whatever arrived during the pause.
        app()->processMessages(0);
    }
    // A point of the viewport in root-window coordinates.
    void toRoot(GuiVec2 p, int& x, int& y)
    {
        ::Window child = 0;
        // XTest moves the pointer in screen coordinates, while the tests think in viewport points.
        // Fractions are cut off, and the child window is an output the call demands but nobody
        // reads.
        XTranslateCoordinates(pw::display(), viewport->childWindow(), DefaultRootWindow(pw::display()), int(p.x),
                              int(p.y), &x, &y, &child);
    }
    void moveTo(GuiVec2 p)
    {
        int x = 0, y = 0;
        toRoot(p, x, y);
        // A screen number of -1 means the screen the pointer is on.
        XTestFakeMotionEvent(pw::display(), -1, x, y, CurrentTime);
        XSync(pw::display(), False);
    }
    // Presses or releases the left button and leaves it in that state, so a drag is button(true),
    // several moveTo calls and button(false). A test that presses must also release, because the
    // server's button state is shared.
    void button(bool down)
    {
        XTestFakeButtonEvent(pw::display(), 1, down ? True : False, CurrentTime);
        XSync(pw::display(), False);
    }
    // Press and release are sent without waiting for a reaction; the caller pumps until the
    // expected change appears.
    void clickAt(GuiVec2 p)
    {
        moveTo(p);
        pumpUntil([] { return true; });
        button(true);
        button(false);
    }
    // The point is in the viewport's coordinates, which is what moveTo and clickAt take.
    GuiVec2 centreOf(Widget& w) { return w.mapToGlobal(GuiVec2(w.width() / 2, w.height() / 2)); }
    Shot shoot()
    {
        Shot s;
        pw::Display* d = pw::display();
        XWindowAttributes a{};
        // The size comes from the server, so the picture matches the real window even if it is not
        // the 360 by 300 asked for.
        XGetWindowAttributes(d, viewport->childWindow(), &a);
        XImage* image = XGetImage(d, viewport->childWindow(), 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes,
                                  ZPixmap);
        if (!image)
            return s;
        s.width = a.width;
        s.height = a.height;
        s.rgba.resize(size_t(4 * s.width * s.height));
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x) {
                // Takes red from bits 16 to 23, green from 8 to 15 and blue from the lowest 8,
                // which fits the usual 24-bit TrueColor layout: 0x336699 becomes 51, 102, 153.
                // Alpha is set to opaque, since the window's pixels carry none that matters here.
                const unsigned long p = XGetPixel(image, x, y);
                unsigned char* o = &s.rgba[size_t(4 * (y * s.width + x))];
                o[0] = (p >> 16) & 0xFF;
                o[1] = (p >> 8) & 0xFF;
                o[2] = p & 0xFF;
                o[3] = 0xFF;
            }
        // Frees the pixel data along with the structure, so the loop above has to be finished with
        // it.
        XDestroyImage(image);
        return s;
    }
    void keep(const Shot& s, const char* name)
    {
        // Without the variable nothing is written or checked; with it, a file that cannot be
        // opened fails the test.
        if (const char* dir = std::getenv("ORU_SCREENSHOT_DIR")) {
            EXPECT_TRUE(s.write(std::string(dir) + "/" + name));
        }
    }

    // As members the parameters outlive the controls bound to them, which TearDown deletes before
    // the fixture itself is destroyed.
    Parameter<float> saturation{FastString("saturation"), range01("Saturation"), 0.25f};
    Parameter<int> grain{FastString("grain"), labels({"Fine", "Medium", "Coarse"}), 0};
    Parameter<bool> toning{FastString("toning"), range01("Toning"), false};
    Parameter<int> edges{FastString("edges"), labels({"Soft", "Medium", "Hard"}), 0};

    WindowWin32* window = nullptr;
    GenericViewportWin32* viewport = nullptr;
    Widget* panel = nullptr;
    PropertySlider* slider = nullptr;
    PropertyComboBox* combo = nullptr;
    PropertyCheckBox* check = nullptr;
    PropertyRadioButtonGroup* radio = nullptr;
};

TEST_F(ParameterControlsOnScreen, DraggedSliderSetsItsParameterWhileTheDragGoesOn)
{
    std::vector<float> seen;
    saturation.typedValue().OnValueChange.connect([&seen](const float& v) { seen.push_back(v); });
    std::vector<std::string> interactions;
    saturation.editBegin.connect([&] { interactions.push_back("started"); });
    saturation.editFinished.connect([&](ParameterBase* const&) { interactions.push_back("finished"); });

    // Taken once, before the drag. The moves below are offsets from this fixed point, so they do
    // not add up even though the thumb travels along.
    const GuiVec2 thumb = centreOf(*slider->slider()->thumb());
    moveTo(thumb);
    // The hover and then the press are handled before the next step, so that the drag starts on
    // the thumb.
    settle();
    button(true);
    settle();
    for (int dx = 10; dx <= 90; dx += 10)
        moveTo(thumb + GuiVec2(dx, 0));
    // The parameter follows while the button is still down.
    ASSERT_TRUE(pumpUntil([&] { return saturation.typedValue().value() > 0.5f; }));
    // The drag is still open: many value changes, but a single "started" and no "finished" before
    // the release.
    EXPECT_EQ(interactions, std::vector<std::string>{"started"});
    button(false);
    ASSERT_TRUE(pumpUntil([&] { return interactions.size() == 2; }));
    EXPECT_EQ(interactions.back(), "finished");
    EXPECT_FALSE(seen.empty());
    // Position and value differ by the scale of 100. At position 57, for example, the value is
    // 0.57, the parameter's text "57%" and the slider's own text "57" without the unit.
    EXPECT_FLOAT_EQ(saturation.typedValue().value(), float(slider->value()) / 100.0f);
    EXPECT_EQ(saturation.valueText().toStdString(), std::to_string(int(slider->value())) + "%");
    EXPECT_EQ(slider->valueText().toStdString(), std::to_string(int(slider->value())));
    settle();
    keep(shoot(), "parameter_controls.png");
}

TEST_F(ParameterControlsOnScreen, ComboBoxMenuCheckBoxAndRadioRowTakeClicks)
{
    // Sampled before the menu opens, at a spot below all the controls, where only the background
    // is painted.
    const std::uint32_t background = shoot().rgb(200, 250);
    clickAt(centreOf(*combo));
    ASSERT_TRUE(pumpUntil([&] { return combo->isMenuOpen(); }));
    PluginComboBoxMenu& menu = *combo->menu();
    // The menu opens flush under the combo box: its left edge at 20 and its top at 80 + 22 = 102.
    EXPECT_EQ(menu.position(), GuiVec2(20, 102));
    settle();
    const Shot open = shoot();
    keep(open, "parameter_controls_menu.png");
    // The menu covers the window's background below the button.
    const GuiVec2 inMenu = menu.position() + GuiVec2(menu.width() - 4, menu.height() / 2);
    EXPECT_NE(open.rgb(int(inMenu.x), int(inMenu.y)), background);

    clickAt(centreOf(*menu.entryAt(2)));
    // The value is checked as soon as the menu is closed, so the pick must be applied by then.
    ASSERT_TRUE(pumpUntil([&] { return !combo->isMenuOpen(); }));
    EXPECT_EQ(grain.typedValue().value(), 2);
    EXPECT_EQ(grain.valueText().toStdString(), "Coarse");

    clickAt(check->mapToGlobal(GuiVec2(8, check->height() / 2)));
    EXPECT_TRUE(pumpUntil([&] { return toning.typedValue().value(); }));

    clickAt(centreOf(*radio->button(1)));
    EXPECT_TRUE(pumpUntil([&] { return edges.typedValue().value() == 1; }));
    EXPECT_EQ(edges.valueText().toStdString(), "Medium");
}

TEST_F(ParameterControlsOnScreen, SliderOfAModulePanelDrivesItsFilterDuringTheDrag)
{
    auto filter = oru::test::FakeFilter::make();
    util::SharedPtr<FilterModel> model(new FilterModel(filter, true));
    auto* gain = parameterCast<float>(model->addFilterParameter(FastString("gain"), FastString("Gain"), FastString()));
    ASSERT_TRUE(gain);
    // Reads from the filter itself, under its shared lock, and not from the model's parameter, so
    // it proves that the change got through. The lock is a temporary and is released after each
    // call, leaving the filter free to be written between polls.
    auto filterGain = [&filter] { return filter->lockShared()->parameterValues(FastString("gain"))[0]; };
    ASSERT_EQ(filterGain(), 1.0f);

    auto* list = new ParameterListWidget(util::SharedPtr<ParameterModel>(model), std::vector<FastString>(), 0, 0, 0,
                                         0, 0);
    // Placed below the radio row, which ends at 142, so the added list covers none of the
    // fixture's controls.
    put(list, GuiRect(20, 170, 300, 60));
    // Hides the fixture's slider of the same name for the rest of the test. The cast gives null if
    // the list built another kind of control.
    auto* slider = dynamic_cast<PropertySlider*>(list->controls().at(0).get());
    ASSERT_TRUE(slider);
    settle();
    const GuiVec2 thumb = centreOf(*slider->slider()->thumb());
    moveTo(thumb);
    settle();
    button(true);
    settle();
    // Gain starts at 1, so the thumb is dragged to the left, and a value below 0.8 shows a clear
    // change.
    for (int dx = -10; dx >= -80; dx -= 10)
        moveTo(thumb + GuiVec2(dx, 0));
    // The filter, and with it every image computed from it, has the new value before the release.
    EXPECT_TRUE(pumpUntil([&] { return filterGain() < 0.8f; }));
    EXPECT_TRUE(slider->isDragging());
    button(false);
    // The release reaches the slider only through the event loop; the final values are compared
    // once it has ended the drag.
    pumpUntil([&] { return !slider->isDragging(); });
    EXPECT_FLOAT_EQ(filterGain(), gain->typedValue().value());
    // TearDown knows nothing of this widget, so it is taken off the panel and deleted here, while
    // the model it shows is still alive.
    panel->removeChild(list);
    delete list;
}

TEST_F(ParameterControlsOnScreen, StyleSheetHoldsEveryPartTheControlsDraw)
{
    Style* style = viewport->style();
    ASSERT_TRUE(style);
    const auto parts = style->partNames();
    // A linear search is enough for a short list of names; the comparison is on the whole name.
    auto has = [&parts](const char* name) {
        for (const FastString& n : *parts)
            if (n == FastString(name))
                return true;
        return false;
    };
    // Some of these, such as "ZuSliderWarmthFlipped", are picked only for certain parameter names
    // and are not drawn by this window, so their absence would go unnoticed in the tests above.
    // The message names the missing part.
    for (const char* part :
         {"ZuSlider", "ZuSliderThumb", "ZuSliderSaturation", "ZuSliderRainbow", "ZuSliderBrightness",
          "ZuSliderContrast", "ZuSliderWarmth", "ZuSliderWarmthFlipped", "SliderTint", "RoundSliderThumb",
          "ZuSliderLabel", "ZuSliderLineEdit", "ZuSliderEditableLabelText", "ZuComboBoxDark", "ComboboxText",
          "PluginComboBoxMenuBackgroundPart", "ZuComboboxStencil", "ZuComboboxCircle", "ComboboxTextLeft",
          "ComboboxTextActiveLeft", "PopupScrollButtonUp", "PopupScrollButtonDown", "ZuCheckbox", "RadioButton"})
        EXPECT_TRUE(has(part)) << part;
}

} // namespace

} // namespace parameter_controls_on_screen_test

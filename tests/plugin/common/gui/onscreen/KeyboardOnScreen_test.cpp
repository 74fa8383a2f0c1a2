// The keyboard layer on a real window's viewport, driven by real key presses through XTest.

#include "OnScreenFixture.h"
#include "gui/LineEdit.h"
#include "gui/LineEditPane.h"
#include "plugin/common/gui/KeyboardInteractionLayer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace oru::plugin_common {
namespace {

class KeyboardOnScreen : public testing::OnScreenTest
{
};

TEST_F(KeyboardOnScreen, RealKeyPressesBecomeTheShortcutSignals)
{
    std::unique_ptr<gui::WindowWin32> window(createWindow());
    window->setClientSize(math::Vec2i(300, 200), true);
    window->show();
    ASSERT_TRUE(pumpUntil([&] { return isMapped(window.get()); }));

    KeyboardInteractionLayer layer(window->viewport());
    std::vector<std::string> fired;
    std::vector<util::ScopedConnection> c;
    c.emplace_back(layer.OnToggleMaximized.connect([&] { fired.push_back("maximize"); }));
    c.emplace_back(layer.OnTogglePanels.connect([&] { fired.push_back("panels"); }));
    c.emplace_back(layer.OnUndo.connect([&] { fired.push_back("undo"); }));
    c.emplace_back(layer.OnEscape.connect([&] { fired.push_back("escape"); }));
    c.emplace_back(layer.OnEnter.connect([&] { fired.push_back("enter"); }));
    c.emplace_back(layer.OnCompare.connect([&](const int& v) { fired.push_back("compare" + std::to_string(v)); }));

    const auto expect = [&](std::vector<std::string> wanted) {
        EXPECT_TRUE(pumpUntil([&] { return fired.size() >= wanted.size(); }));
        pumpUntil([] { return true; });
        EXPECT_EQ(fired, wanted);
        fired.clear();
    };
    pressKey(window.get(), XK_f);
    expect({"maximize"});
    pressKey(window.get(), XK_f, {XK_Shift_L});
    pressKey(window.get(), XK_f, {XK_Control_L});
    pressKey(window.get(), XK_Tab);
    expect({"maximize", "panels"});
    // P held: compare until it comes up, even with Ctrl pressed in between.
    pressKey(window.get(), XK_p, {}, false);
    expect({"compare1"});
    pressKey(window.get(), XK_Control_L, {}, false);
    releaseKey(window.get(), XK_p);
    releaseKey(window.get(), XK_Control_L);
    expect({"compare0"});
    pressKey(window.get(), XK_z, {XK_Control_L});
    pressKey(window.get(), XK_Escape);
    pressKey(window.get(), XK_Return);
    expect({"undo", "escape", "enter"});
}

// The editor's text fields (a preset's name, a control point's) are plain line edits: with the layer
// in place the edit shortcuts still act on the field, and the layer's own keys still reach it.
TEST_F(KeyboardOnScreen, EditShortcutsActOnAPlainTextFieldUnderTheLayer)
{
    std::unique_ptr<gui::WindowWin32> window(createWindow());
    window->setClientSize(math::Vec2i(300, 120), true);
    auto* edit = new gui::LineEdit("LineEdit");
    window->viewport()->rootWidget()->addChild(edit);
    edit->setTransform(gui::GuiTransform::makeTranslation(gui::GuiVec2(20, 20)));
    edit->resize(200, 22);
    window->show();
    ASSERT_TRUE(pumpUntil([&] { return isMapped(window.get()); }));

    KeyboardInteractionLayer layer(window->viewport());
    int undos = 0;
    util::ScopedConnection c(layer.OnUndo.connect([&] { ++undos; }));
    edit->setText("grain");
    edit->setFocus();
    const auto textIs = [&](const char* text) { return pumpUntil([&] { return edit->text() == text; }); };

    // Select all, then typing replaces the whole text.
    pressKey(window.get(), XK_a, {XK_Control_L});
    pressKey(window.get(), XK_t);
    EXPECT_TRUE(textIs("t")) << edit->text().toStdString();
    // Copy all and paste it after itself.
    pressKey(window.get(), XK_a, {XK_Control_L});
    pressKey(window.get(), XK_c, {XK_Control_L});
    pressKey(window.get(), XK_End);
    pressKey(window.get(), XK_v, {XK_Control_L});
    EXPECT_TRUE(textIs("tt")) << edit->text().toStdString();
    pressKey(window.get(), XK_z, {XK_Control_L});
    EXPECT_TRUE(pumpUntil([&] { return undos == 1; }));
    window->viewport()->rootWidget()->removeChild(edit);
    delete edit;
}

} // namespace
} // namespace oru::plugin_common

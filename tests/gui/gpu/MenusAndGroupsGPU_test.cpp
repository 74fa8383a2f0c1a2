// Toggle groups, check boxes, combo boxes, menus, a pop-up dialog and the box and stacked layouts in
// their states, drawn with the product's style sheet through the GPU canvas. With ORU_SCREENSHOT_DIR
// set the picture is written there as "menus_and_groups.png" for a person to look at.

#include "BuildPaths.h"
#include "CanvasGPUTestSupport.h"
#include "gui/BottomPanel.h"
#include "gui/BoxLayout.h"
#include "gui/Button.h"
#include "gui/Checkbox.h"
#include "gui/ComboBox.h"
#include "gui/FontManager.h"
#include "gui/GenericMenu.h"
#include "gui/Label.h"
#include "gui/PopupDialog.h"
#include "gui/StackedLayout.h"
#include "gui/ToggleButtonGroup.h"
#include "gui/XmlStyle.h"
#include "gui/testkit/FakeViewport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace oru;
using namespace oru::gui;
using test::RGBA;
using text::FastString;

namespace {

class MenusAndGroupsGPU : public test::CanvasGPUTest
{
protected:
    void TearDown() override
    {
        menus.clear();
        owned.clear();
        GenericMenu::resetMostRecentlyOpened();
        releaseFontManager();
        test::CanvasGPUTest::TearDown();
    }
    template <class W> W* place(W* w, double x, double y)
    {
        owned.emplace_back(w);
        viewport.root()->addChild(w);
        w->setTransform(GuiTransform::makeTranslation(GuiVec2(x, y)));
        return w;
    }
    Label* text(const char* caption, ColorRGBAf color = ColorRGBAf(0.86f, 0.86f, 0.86f, 1))
    {
        auto* l = new Label(FastString("Default"), color);
        l->setCaption(caption);
        return l;
    }

    // The viewport drawn on a fresh target; nothing may come out red (a part the sheet lacks).
    util::SharedPtr<test::RGBAImage> render()
    {
        gui::CanvasGPU canvas;
        target = gl().createTextureTarget(math::Vec2i(W, H), imaging::PfRGBA8, gpu::DrawParameters());
        EXPECT_TRUE(target);
        canvas.beginRender(target);
        canvas.clear(ColorRGBAf(0, 0, 0, 1));
        viewport.paint(canvas);
        auto img = readAll(canvas);
        canvas.endRender();
        for (int py = 0; py < H; ++py)
            for (int px = 0; px < W; ++px) {
                const RGBA p = test::at(*img, px, py);
                if (p[0] > 200 && p[1] < 30 && p[2] < 30) {
                    ADD_FAILURE() << "red at " << px << "," << py;
                    return img;
                }
            }
        return img;
    }

    static constexpr int W = 640;
    static constexpr int H = 420;
    XmlStyle style{FastString(ORU_BUILT_STYLE_DIR "/style.xml")};
    testkit::FakeViewport viewport{GuiVec2(W, H)};
    std::vector<std::unique_ptr<GenericMenu>> menus;
    std::vector<std::unique_ptr<Widget>> owned;
};

bool isAccent(const RGBA& p)
{
    return std::abs(p[0] - 217) < 6 && std::abs(p[1] - 163) < 6 && std::abs(p[2] - 66) < 6;
}

} // namespace

TEST_F(MenusAndGroupsGPU, EveryWidgetDrawsFromTheProductSheet)
{
    viewport.setStyle(&style);
    viewport.root()->setStyleName("WindowBackground");
    // The fake's plain root does not stretch the pop-up layer over itself as a window's root does.
    viewport.popupLayer()->resize(viewport.root()->size());

    // Toggle groups: an exclusive top-bar group and a plain one of free toggles.
    auto* views = place(new MultiToggleButtonGroup(3, "TopBarToggleGroupButton", true, "Button"), 10, 10);
    views->setCaption("Single", 0);
    views->setCaption("Split", 1);
    views->setCaption("Side by side", 2);
    views->resize(240, 22);
    views->setCurrent(1);
    auto* free = place(new ToggleButtonGroup(3, "ToggleButton", false, "Button"), 270, 10);
    free->setCaption("Grain", 0);
    free->setCaption("Toning", 1);
    free->setCaption("Vignette", 2);
    free->resize(240, 22);
    free->setChecked(0, true);
    free->setChecked(2, true);

    // Check boxes and radio buttons.
    double x = 10;
    for (int i = 0; i < 3; ++i) {
        auto* box = place(new Checkbox(i == 0 ? "Grain" : i == 1 ? "Toning" : "Locked", "Checkbox", "Checkbox", false), x, 44);
        box->setChecked(i > 0, false);
        box->setEnabled(i < 2);
        box->resizeToSizeHint();
        x += box->width() + 16;
    }
    for (const char* c : {"Warm", "Cold"}) {
        auto* radio = place(new RadioButton(c, "Checkbox"), x, 44);
        radio->setChecked(c[0] == 'C', false);
        radio->resizeToSizeHint();
        x += radio->width() + 16;
    }

    // A closed combo box and one whose list is open below it.
    auto* closed = place(new ComboBox(false, "ComboBox"), 10, 76);
    for (const char* e : {"Neutral", "Film", "High contrast"})
        closed->addEntry(e);
    closed->resize(150, 22);
    auto* open = place(new ComboBox(false, "ComboBox"), 180, 76);
    open->addEntry("Tiff 8 bit", "8 bit");
    open->addEntry("Tiff 16 bit", "16 bit");
    open->addEntry("Jpeg");
    open->setEntryEnabled(2, false);
    open->addSeparatorAfter(1);
    open->resize(150, 22);

    // A menu with check items, a disabled item, a separator and an open sub-menu under the pointer.
    menus.push_back(std::make_unique<GenericMenu>(&viewport, 0.5, GuiVec2(20, 20)));
    GenericMenu* menu = menus.back().get();
    menu->addItem("Open...");
    menu->addCheckItem("Show grid")->check();
    menu->addCheckItem("Show clipping");
    menu->addItem("Print")->disable();
    menu->addSeparator();
    std::unique_ptr<ISubMenu> recent(menu->addSubMenu("Recent presets"));
    recent->addItem("Dramatic sky");
    recent->addItem("Soft portrait");
    menu->popup(GuiVec2(360, 60));
    const GuiRect subRect = menu->itemRect(5);
    viewport.mouseMove(menu->mapToGlobal(GuiVec2(subRect.xmin() + 30, subRect.ymin() + subRect.height() / 2)));
    viewport.advanceTime(0.4);
    auto* recentMenu = dynamic_cast<GenericMenu*>(recent->subMenu());
    ASSERT_TRUE(recentMenu->visible());

    // A pop-up dialog in the built-in look, its arrow pointing left at the check boxes.
    auto* dialog = place(new PopupDialog(FastString("Tip"), true, FastString()), 0, 0);
    auto* body = text("Drag in the image to set a control point.", ColorRGBAf(0.9f, 0.9f, 0.9f, 1));
    body->setWrapMode(2);
    body->setAutoSize(false);
    body->resize(190, 34);
    dialog->setOwnedClient(body);
    dialog->bottomBar()->show();
    dialog->bottomBar()->addOwned(new Button(FastString("OK")), FrameLayout::Right);
    dialog->resize(290, 190);
    dialog->showAt(GuiVec2(10, 120));
    dialog->pointArrowAt(GuiVec2(5, 200));

    // A box of three labels and a stacked layout showing its second page.
    auto* box = place(new BoxLayout(BoxLayout::TopToBottom), 330, 300);
    box->resize(140, 60);
    for (const char* l : {"Box: first", "second", "third"}) {
        owned.emplace_back(text(l));
        box->add(owned.back().get());
    }
    auto* pages = place(new StackedLayout, 490, 300);
    pages->setStyleName("SnapPanelBackground");
    pages->resize(140, 60);
    pages->setMargins(8, 8, 6, 6);
    for (const char* p : {"Page one", "Page two of three", "Page three"})
        pages->addPage(text(p));
    pages->setCurrentIndex(1);
    EXPECT_EQ(box->entries().size(), 3u);
    EXPECT_EQ(pages->currentIndex(), 1);

    auto img = render();
    // The checked segment in the accent, the others not.
    ToggleButtonGroupButton* split = views->button(1);
    const GuiVec2 s = split->mapToGlobal(GuiVec2(3, 11));
    EXPECT_TRUE(isAccent(test::at(*img, int(s.x), int(s.y))));
    const GuiVec2 n = views->button(0)->mapToGlobal(GuiVec2(6, 11));
    EXPECT_FALSE(isAccent(test::at(*img, int(n.x), int(n.y))));
    // The sub-menu hangs at the right edge of its item.
    EXPECT_EQ(recentMenu->position().x, menu->position().x + menu->width());

    // A press on the combo box lies outside the menu and closes it; the box's list hangs below it.
    const GuiVec2 c = open->mapToGlobal(GuiVec2(20, 11));
    viewport.mouseMove(c);
    viewport.mouseDown(c);
    viewport.mouseUp(c);
    EXPECT_FALSE(menu->visible());
    EXPECT_FALSE(recentMenu->visible());
    ASSERT_TRUE(open->genericMenu() && open->genericMenu()->visible());
    const GuiRect list = open->genericMenu()->geometry();
    EXPECT_EQ(list.ymin(), 98);
    auto withList = render();
    const RGBA inList = test::at(*withList, int(list.xmax()) - 4, int(list.ymin()) + 3);
    EXPECT_GT(inList[0], 200);

    if (const char* out = std::getenv("ORU_SCREENSHOT_DIR")) {
        EXPECT_TRUE(test::writePng(std::string(out) + "/menus_and_groups.png", *img));
        EXPECT_TRUE(test::writePng(std::string(out) + "/combo_list_open.png", *withList));
    }
}

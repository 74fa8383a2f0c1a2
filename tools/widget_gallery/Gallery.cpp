/*
 * Fills one parent widget with sample widgets in chosen states, at hand-computed coordinates in
 * three columns, and finishes the states that cannot be set during construction in a second step.
 * The constructor runs the four builders, which create widgets mostly through make and so record
 * them in _widgets for release. Work that must wait is queued in _focusLater, _openLater,
 * _placeAgain, _icons and _dialog, and applyStates goes through these once the style is set. The
 * builders share no running position: each starts from fixed coordinates, so a taller block in one
 * can run into a block placed by another.
 */
#include "Gallery.h"

#include "gui/BottomPanel.h"
#include "gui/BoxLayout.h"
#include "gui/Button.h"
#include "gui/ComboBox.h"
#include "gui/PopupDialog.h"
#include "gui/ScrollButton.h"
#include "gui/SnapPanel.h"
#include "gui/StackedLayout.h"
#include "gui/Checkbox.h"
#include "gui/DialSlider.h"
#include "gui/EditableLabel.h"
#include "gui/HyperlinkCtrl.h"
#include "gui/Icon.h"
#include "gui/Label.h"
#include "gui/LineEdit.h"
#include "gui/ListCtrl.h"
#include "gui/MultiSnapPanel.h"
#include "gui/ProgressBar.h"
#include "gui/ScrollBar.h"
#include "gui/Slider.h"
#include "gui/StaticWidget.h"
#include "gui/ToggleButtonGroup.h"
#include "gui/WaitIcon.h"

namespace oru::gallery {

using gui::GuiRect;
using gui::GuiVec2;
using gui::Widget;
using text::FastString;

namespace {

// The column starts lie 320 apart, which leaves 20 between columns of 300. The last one ends at
// 660 + 300 = 960, 20 short of Gallery::Width.
constexpr double ColumnWidth = 300;
constexpr double Column[3] = {20, 340, 660};

} // namespace

// Creates a widget, takes ownership of it in _widgets and hangs it under parent. The returned
// pointer does not own, and stays valid until the gallery is destroyed. Because the entry is
// appended at once, a parent made here always stands before the children made for it later, which
// the destructor relies on.
template <class W, class... A> W* Gallery::make(Widget* parent, GuiRect r, A&&... args)
{
    auto* w = new W(std::forward<A>(args)...);
    _widgets.emplace_back(w);
    parent->addChild(w);
    // Automatic sizing goes off before the rectangle is set, so that r and not the content decides
    // the size. Callers that want the widget to size itself turn it on again afterwards.
    w->setAutoSize(false);
    w->setGeometry(r);
    return w;
}

Gallery::Gallery(Widget* root)
{
    buildButtons(root);
    buildValues(root);
    buildLists(root);
    buildMenusAndLayouts(root);
}

// Goes from the newest entry to the oldest, so children go before the parents they were put in.
// Each widget is taken off its parent before it is deleted, so the parent keeps no pointer to it.
// The root passed to the constructor must therefore still exist at this point, since the top
// widgets are removed from it.
Gallery::~Gallery()
{
    while (!_widgets.empty()) {
        std::unique_ptr<Widget> w = std::move(_widgets.back());
        _widgets.pop_back();
        if (w->parent())
            w->parent()->removeChild(w.get());
    }
}

// Places a heading 18 high. The builders then move down by 24, which leaves 6 between a heading
// and its samples.
void Gallery::caption(Widget* parent, double x, double y, const FastString& text)
{
    // Left and vertically centred.
    auto* label = make<gui::Label>(parent, GuiRect(x, y, ColumnWidth, 18), FastString("Bold"),
                                   gui::ColorRGBAf(0.86f, 0.86f, 0.86f, 1.0f), 13);
    label->setTextColorName("Text");
    label->setCaption(text);
}

void Gallery::buildButtons(Widget* root)
{
    const double x = Column[0];
    double y = 16;
    caption(root, x, y, "Buttons: normal, hover, pressed, focused, disabled");
    y += 24;
    const char* states[] = {"normal", "normal.hover", "normal.pressed.hover", "normal.focused", "normal.disabled"};
    const char* names[] = {"Open", "Hover", "Pressed", "Focused", "Off"};
    // Buttons step by 58 and are 54 wide, so the fifth ends at x + 4 * 58 + 54 = x + 286, inside
    // the column. The first four only get a state name forced on them; the last goes through
    // disable().
    for (int i = 0; i < 5; ++i) {
        auto* b = make<gui::Button>(root, GuiRect(x + i * 58, y, 54, 24), FastString(names[i]));
        if (i == 4)
            b->disable();
        else
            b->setStateOverride(states[i]);
    }
    y += 34;
    caption(root, x, y, "Toggle buttons and toggle group");
    y += 24;
    auto* on = make<gui::ToggleButton>(root, GuiRect(x, y, 70, 24), FastString("On"));
    on->check();
    make<gui::ToggleButton>(root, GuiRect(x + 76, y, 70, 24), FastString("Off"));
    // The group has three segments, and the loop below must give captions for the indexes 0 to 2.
    // It ends at x + 152 + 138 = x + 290.
    auto* group = make<gui::ToggleButtonGroup>(root, GuiRect(x + 152, y, 138, 24), std::size_t(3),
                                               FastString("TopBarToggleGroupButton"), true, FastString("Button"));
    const char* segments[] = {"Split", "Side", "Single"};
    for (std::size_t i = 0; i < 3; ++i)
        group->setCaption(segments[i], i);
    group->setCurrent(0);
    y += 34;
    caption(root, x, y, "Check boxes and radio buttons");
    y += 24;
    auto* grain = make<gui::Checkbox>(root, GuiRect(x, y, 90, 20), FastString("Grain"), FastString("Checkbox"),
                                      FastString("Checkbox"), false);
    (void)grain;
    auto* toning = make<gui::Checkbox>(root, GuiRect(x + 96, y, 90, 20), FastString("Toning"),
                                       FastString("Checkbox"), FastString("Checkbox"), false);
    toning->setChecked(true, false);
    auto* off = make<gui::Checkbox>(root, GuiRect(x + 192, y, 90, 20), FastString("Disabled"),
                                    FastString("Checkbox"), FastString("Checkbox"), false);
    off->disable();
    y += 26;
    // "Paper" is checked and "Film" is left as built, so the pair shows both looks.
    auto* radio = make<gui::RadioButton>(root, GuiRect(x, y, 90, 20), FastString("Paper"), FastString("Checkbox"));
    radio->setChecked(true, false);
    make<gui::RadioButton>(root, GuiRect(x + 96, y, 90, 20), FastString("Film"), FastString("Checkbox"));
    y += 34;
    caption(root, x, y, "Links: normal, hover");
    y += 24;
    auto* link = make<gui::HyperlinkCtrl>(root, GuiRect(x, y, 120, 18));
    link->setCaption("Online help");
    link->setLinkAddress("https://example.org/help");
    // The hover look is forced by name, as no mouse pointer is over the link. This row runs from y
    // = 240 to 258, and buildMenusAndLayouts continues the same column at 272, so a row added
    // above must move that start too.
    auto* hovered = make<gui::HyperlinkCtrl>(root, GuiRect(x + 130, y, 120, 18));
    hovered->setCaption("Release notes");
    hovered->setStateOverride("normal.hover");
}

void Gallery::buildValues(Widget* root)
{
    const double x = Column[1];
    double y = 16;
    caption(root, x, y, "Line edits: placeholder, text, focused");
    y += 24;
    make<gui::LineEdit>(root, GuiRect(x, y, 140, 24), FastString("LineEdit"), FastString("Search presets"));
    auto* filled = make<gui::LineEdit>(root, GuiRect(x + 150, y, 140, 24), FastString("LineEdit"));
    filled->setText("Selenium toning");
    y += 30;
    auto* focused = make<gui::LineEdit>(root, GuiRect(x, y, 140, 24), FastString("LineEdit"));
    focused->setText("Focused field");
    // Shows the focused look without taking the focus, which goes to the editable label once
    // applyStates starts its editing.
    focused->setForcedState("focused");
    y += 34;
    caption(root, x, y, "Editable labels: caption, editing; static caption");
    y += 24;
    auto* label = make<gui::EditableLabel>(root, GuiRect(x, y, 140, 24), nullptr, nullptr);
    label->setText("IMG_2041.tif");
    auto* editing = make<gui::EditableLabel>(root, GuiRect(x + 150, y, 140, 24), nullptr, nullptr);
    editing->setText("Renamed print");
    // Editing needs the focus, and so the viewport; the label is queued here and applyStates calls
    // startEditing on it.
    _focusLater.push_back(editing);
    y += 30;
    auto* caption9 = make<gui::StaticWidget>(root, GuiRect(x, y, 290, 18), FastString("StaticWidget"), false, true);
    caption9->setCaption("12.2 MP  ISO 400  Static caption");
    y += 28;
    caption(root, x, y, "Slider and dial sliders: default, up, down, full");
    y += 24;
    auto* slider = make<gui::Slider>(root, GuiRect(x, y, 140, 24), FastString("Slider"), FastString("SliderThumb"));
    slider->setRange(0, 100);
    slider->setValue(60);
    // With a default of 50 on a range of 0 to 100, these values give the four cases of the
    // heading: at the default, above it, below it and at the top of the range.
    const double dials[] = {50, 75, 25, 100};
    for (int i = 0; i < 4; ++i) {
        // The dials are 28 high beside a slider of 24; starting 2 higher puts both centres at y +
        // 12. The fourth ends at x + 150 + 3 * 34 + 28 = x + 280.
        auto* dial = make<gui::DialSlider>(root, GuiRect(x + 150 + i * 34, y - 2, 28, 28), false, FastString(),
                                           FastString());
        dial->setRange(0, 100);
        dial->setDefaultValue(50);
        dial->setValue(dials[i]);
    }
    y += 38;
    caption(root, x, y, "Progress bars: 0 %, 33.9 %, 100 %, disabled");
    y += 24;
    const double values[] = {0, 33.9, 100, 60};
    for (int i = 0; i < 4; ++i) {
        auto* bar = make<gui::ProgressBar>(root, GuiRect(x, y, 290, 14), FastString("ProgressBar"),
                                           FastString("ProgressBar"));
        bar->setMaximum(100);
        bar->setValue(values[i]);
        if (i == 3)
            bar->disable();
        // Moves on after the last bar as well, so y is already 20 below that bar's top when the
        // loop ends.
        y += 20;
    }
    y += 12;
    caption(root, x, y, "Wait icons and icons");
    y += 24;
    // A plain widget that serves as parent and background of the first wait icon. The icon's
    // rectangle is relative to it: 28 inside 36 leaves a margin of 4 on each side. The second icon
    // sits on the root and adds the same 4 to y, so the two line up.
    auto* backdrop = make<Widget>(root, GuiRect(x, y, 36, 36), false, false);
    backdrop->setStyleName("WaitIconDefaultBG");
    auto* spinner = make<gui::WaitIcon>(backdrop, GuiRect(4, 4, 28, 28), FastString("WaitIconDefaultBG"), 1.0, 8u,
                                        true, 0);
    spinner->setColorName("Text");
    auto* strokes = make<gui::WaitIcon>(root, GuiRect(x + 46, y + 4, 28, 28), FastString("WaitIconDefaultBG"), 1.0,
                                        12u, true, 1);
    strokes->setColorName("Accent");
    // Kept in a member because applyStates starts the row from it again. At x + 90 it leaves 16
    // after the second wait icon, which ends at x + 74.
    _iconsX = x + 90;
    for (const char* name : {"close", "arrow-up", "arrow-down", "arrow-left", "arrow-right", "checkbox-on",
                             "Attention-Normal", "WaitIcon"}) {
        // The icons start out at one and the same place; applyStates spreads them out from left to
        // right.
        auto* icon = make<gui::Icon>(root, GuiRect(_iconsX, y + 8, 20, 20), FastString(name));
        // Undoes what make did, so that the icon can take the size its style gives it.
        icon->setAutoSize(true);
        _icons.push_back(icon);
    }
}

void Gallery::buildLists(Widget* root)
{
    const double x = Column[2];
    double y = 16;
    caption(root, x, y, "List control, focused, with its scroll bar");
    y += 24;
    auto* list = make<gui::ListCtrl>(root, GuiRect(x, y, 200, 112), true, FastString("ListCtrl"),
                                     FastString("ToolbarButton"));
    for (const char* t : {"Neutral", "Selenium", "Sepia", "Cyanotype", "Platinum", "Gold", "Split tone",
                          "Warm paper", "Cold paper"})
        list->addItem(t, {});
    list->pane()->setCurrentRow(2);
    // One widget holds the focus (the edited label); the list shows its focused look all the same.
    list->items()[2].state = "activated.focused";
    auto* vbar = make<gui::ScrollBar>(root, GuiRect(x + 214, y, 12, 112), int(gui::ScrollBar::Vertical));
    vbar->setRange(300);
    vbar->setPage(100);
    vbar->setValue(80);
    // The rectangle is read before a style sheet has had a chance to change it, so this is the one
    // asked for above. applyStates puts it back.
    _placeAgain.emplace_back(vbar, vbar->geometry());
    auto* hbar = make<gui::ScrollBar>(root, GuiRect(x + 236, y + 50, 60, 12), int(gui::ScrollBar::Horizontal));
    hbar->setRange(200);
    hbar->setPage(80);
    hbar->setValue(0);
    _placeAgain.emplace_back(hbar, hbar->geometry());
    y += 124;
    caption(root, x, y, "Multi snap panel (accordion)");
    y += 24;
    // The panel reaches from y = 188 to 438. The next block in this column starts at 462 in
    // buildMenusAndLayouts, so 24 remain between them.
    auto* stack = make<gui::MultiSnapPanel>(root, GuiRect(x, y, 296, 250), int(gui::MultiSnapPanel::Accordion), false,
                                            FastString("SnapPanelBackground"), FastString("SnapPanelHeader"),
                                            FastString("SnapPanel"), FastString());
    const char* titles[] = {"Presets", "History", "Notes"};
    for (int i = 0; i < 3; ++i) {
        // Made without make, because addPanel places the label and it needs no rectangle of its
        // own. It must then be entered in _widgets by hand, after stack, so that it is released
        // before the panel that holds it.
        auto* body = new gui::Label(FastString("Default"), gui::ColorRGBAf(0.86f, 0.86f, 0.86f, 1.0f), 5);
        _widgets.emplace_back(body);
        body->setTextColorName("Text");
        body->setCaption(FastString("Contents of ") + titles[i]);
        auto panel = stack->addPanel(body);
        panel->setAnimated(false);
        panel->setCaption(titles[i]);
    }
    // Runs after the loop, since the panel has to exist, and with animation already off, so the
    // panel is shown open rather than halfway there.
    stack->expandPanel(1);
}

void Gallery::buildMenusAndLayouts(Widget* root)
{
    double x = Column[0];
    // Continues the first column below the links of buildButtons, which end at 258.
    double y = 272;
    caption(root, x, y, "Combo boxes: closed, open (a generic menu)");
    y += 24;
    auto* closed = make<gui::ComboBox>(root, GuiRect(x, y, 140, 22), false, FastString("ComboBox"));
    for (const char* e : {"Neutral", "Film", "High contrast"})
        closed->addEntry(e);
    auto* open = make<gui::ComboBox>(root, GuiRect(x + 150, y, 140, 22), false, FastString("ComboBox"));
    for (const char* e : {"Tiff 8 bit", "Tiff 16 bit", "Jpeg"})
        open->addEntry(e);
    open->setEntryEnabled(2, false);
    open->addSeparatorAfter(1);
    // The list is not opened here: applyStates does it with a simulated click after the style is
    // set.
    _openLater.push_back(open);
    // The open list is a generic menu: check marks, a separator and a disabled entry. Only one
    // generic menu is open at a time, so it stands for the menus too.
    y += 96;
    // The open list drops down from the second combo box, whose lower edge is at 296 + 22 = 318.
    // The next heading stands at 392 - 4 = 388, which leaves the list 70. A longer list needs a
    // larger step here.
    x += 150;
    caption(root, x, y - 4, "Scroll buttons, multi-line button");
    auto* up = make<gui::ScrollButton>(root, GuiRect(x, y + 20, 14, 14), FastString("VScrollBarButtonUp"), 1);
    (void)up;
    make<gui::ScrollButton>(root, GuiRect(x + 20, y + 20, 14, 14), FastString("VScrollBarButtonDown"), -1);
    auto* lines = make<gui::MultiLineTextButton>(root, GuiRect(x + 44, y + 16, 96, 40),
                                                  FastString("Save and close the editor"), FastString("Button"),
                                                  FastString("Button"), false);
    (void)lines;

    x = Column[1];
    // The lower blocks of the three columns share this height. In this column the wait icons end
    // at 388 + 36 = 424, above it.
    y = 462;
    caption(root, x, y, "Snap panels: expanded, collapsed; discrete slider");
    y += 24;
    for (int i = 0; i < 2; ++i) {
        auto* panel = make<gui::SnapPanel>(root, GuiRect(x + i * 150, y, 140, 80), int(gui::SnapPanel::HeaderTop),
                                           FastString("SnapPanelBackground"), FastString("SnapPanelHeader"),
                                           FastString("SnapPanel"));
        auto* body = new gui::Label(FastString("Default"), gui::ColorRGBAf(0.86f, 0.86f, 0.86f, 1.0f), 5);
        // Entered after the panel, so the destructor takes the label out of the panel while the
        // panel still exists.
        _widgets.emplace_back(body);
        body->setTextColorName("Text");
        body->setCaption(i == 0 ? "Grain and paper" : "Hidden");
        panel->setAnimated(false);
        panel->setCaption(i == 0 ? "Finishing" : "Toning");
        panel->setClient(body);
        // Reverses the setting from make, so the panel may follow its contents and the 80 given
        // above is just a starting height.
        panel->setAutoSize(true);
        if (i == 1)
            panel->collapse(false);
    }
    y += 96;
    auto* steps = make<gui::DiscreteSlider>(root, GuiRect(x, y, 290, 24), FastString("Slider"),
                                            FastString("SliderThumb"));
    steps->setRange(0, 8);
    steps->setValue(3);

    x = Column[2];
    y = 462;
    caption(root, x, y, "Box and stacked layouts; labels");
    y += 24;
    auto* box = make<gui::BoxLayout>(root, GuiRect(x, y, 120, 60), std::int32_t(gui::BoxLayout::TopToBottom));
    // The labels get no rectangles: the box arranges them from top to bottom in the order they are
    // added.
    for (const char* t : {"Box: first", "second", "third"}) {
        auto* l = new gui::Label(FastString("Default"), gui::ColorRGBAf(0.86f, 0.86f, 0.86f, 1.0f), 5);
        _widgets.emplace_back(l);
        l->setTextColorName("Text");
        l->setCaption(t);
        box->add(l);
    }
    auto* pages = make<gui::StackedLayout>(root, GuiRect(x + 130, y, 160, 60));
    pages->setStyleName("SnapPanelBackground");
    pages->setMargins(8, 8, 6, 6);
    for (const char* t : {"Page one", "Stacked: page two of three", "Page three"}) {
        auto* l = new gui::Label(FastString("Default"), gui::ColorRGBAf(0.86f, 0.86f, 0.86f, 1.0f), 5);
        l->setTextColorName("Text");
        l->setCaption(t);
        pages->addPage(l);
    }
    // Pages count from zero, so 1 shows the second label, whose text says so. The pages have to be
    // added first.
    pages->setCurrentIndex(1);
    y += 72;
    auto* wrapped = make<gui::Label>(root, GuiRect(x, y, 290, 48), FastString("Default"),
                                     gui::ColorRGBAf(0.52f, 0.52f, 0.52f, 1.0f), 5);
    wrapped->setTextColorName("TextDim");
    wrapped->setWrapMode(2);
    wrapped->setCaption("A label wraps its text by words when it is longer than the width it is given.");

    x = Column[0];
    y = 462;
    caption(root, x, y, "Pop-up dialog");
    // The dialog is only filled here. Showing it and aiming its arrow wait for applyStates, which
    // finds it through _dialog.
    auto* dialog = make<gui::PopupDialog>(root, GuiRect(x, y + 24, 280, 150), FastString("Tip"), true, FastString());
    auto* body = new gui::Label(FastString("Default"), gui::ColorRGBAf(0.9f, 0.9f, 0.9f, 1.0f), 5);
    body->setWrapMode(2);
    // The label does not pass through make, so its size is fixed by hand. Together with the wrap
    // mode, the width of 190 makes the text break inside the 280 wide dialog.
    body->setAutoSize(false);
    body->resize(190, 34);
    body->setCaption("Drag in the image to set a control point.");
    // The label and the OK button are handed to the dialog and its bottom bar and are not entered
    // in _widgets, so the destructor does not release them itself.
    dialog->setOwnedClient(body);
    dialog->bottomBar()->show();
    dialog->bottomBar()->addOwned(new gui::Button(FastString("OK")), gui::FrameLayout::Right);
    _dialog = dialog;
}

// Runs after the style is set, and its order matters: sizes and places are corrected first, then
// the dialog is shown, then lists are opened by clicks, and editing starts at the end.
void Gallery::applyStates()
{
    // Icons take their size from the sheet: the row is laid out once they have it.
    double ix = _iconsX;
    // Lays the icons side by side with gaps of 8, keeping their height on the page. Starting at
    // 430, an icon 20 wide puts the next one at 458.
    for (gui::Icon* icon : _icons) {
        icon->setGeometry(GuiRect(ix, icon->position().y, icon->width(), icon->height()));
        ix += icon->width() + 8;
    }
    // Scroll bars take their style size when the sheet arrives; a standalone bar gets its own back.
    for (const auto& [w, r] : _placeAgain)
        w->setGeometry(r);
    if (_dialog) {
        // A copy, so the calls below work from the rectangle as it was before they touch the
        // dialog. As built, it spans x from 20 to 300 and starts at y = 486, so the arrow aims at
        // (340, 526), to the right of the dialog.
        const GuiRect r = _dialog->geometry();
        _dialog->resize(r.width(), r.height());
        _dialog->showAt(r.mins);
        _dialog->pointArrowAt(GuiVec2(r.maxs.x + 40, r.mins.y + 40));
    }
    // A click opens a combo box's list below it.
    for (Widget* w : _openLater) {
        // The events go straight to the widget instead of through the viewport, so the receiver is
        // filled in by hand. Press and release are both sent at the same point to make one full
        // click.
        gui::MouseButtonEvent press(GuiVec2(10, 10), gui::ButtonLeft, 1);
        press.receiver = w;
        w->sendMouseDown(press);
        gui::MouseButtonEvent release(GuiVec2(10, 10), gui::ButtonLeft, 1);
        release.receiver = w;
        w->sendMouseUp(release);
    }
    // Last: editing holds the focus, and a later click elsewhere would end it.
    for (Widget* w : _focusLater)
        if (auto* label = dynamic_cast<gui::EditableLabel*>(w))
            label->startEditing();
}

// Compares each pair of icons once and stops at the first hit. It is meant for use after
// applyStates, because until then the icons still lie on top of one another.
std::string Gallery::overlappingIcons() const
{
    for (std::size_t i = 0; i < _icons.size(); ++i)
        for (std::size_t j = i + 1; j < _icons.size(); ++j) {
            const GuiRect a = _icons[i]->geometry(), b = _icons[j]->geometry();
            // Icons without width are passed over. The comparisons are strict, so icons that
            // merely touch do not count: one from 430 to 450 and one from 458 to 478 fail on 458 <
            // 450.
            if (a.width() > 0 && b.width() > 0 && a.mins.x < b.maxs.x && b.mins.x < a.maxs.x &&
                a.mins.y < b.maxs.y && b.mins.y < a.maxs.y)
                return _icons[i]->iconName().toStdString() + "/" + _icons[j]->iconName().toStdString();
        }
    return {};
}

} // namespace oru::gallery

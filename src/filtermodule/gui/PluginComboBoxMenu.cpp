/*
 * Builds the popup list behind the combo box: rows in a frame layout inside a scroll area, two
 * scroll buttons and optional submenus. popup measures the shared columns, lays out the rows,
 * shows the menu and listens for presses in the viewport; close undoes this and tells the
 * listeners. A click or Return runs the entry's activate, which updates the check state, emits
 * activated and then closes the root menu. Hovering sets _highlightedItem and may start a timer
 * that opens or closes a submenu. A menu owns its entries and their submenus, and setSubMenu keeps
 * the pointers between the two in step.
 */
#include "filtermodule/gui/PluginComboBoxMenu.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "gui/Button.h"
#include "gui/Canvas.h"
#include "gui/FrameLayout.h"
#include "gui/GenericViewport.h"
#include "gui/ScrollArea.h"
#include "gui/Style.h"
#include "imaging/Image.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace oru::filtermodule {

using gui::GuiRect;
using gui::GuiVec2;
using text::FastString;

namespace {

// The menu shown last, which may be a submenu; null once that one closes. popup uses it to close
// an unrelated open menu before showing another.
PluginComboBoxMenu* s_openMenu = nullptr;

// Halves go up below zero as well: 2.5 becomes 3 and -2.5 becomes -2.
double roundHalfUp(double x) { return std::floor(x + 0.5); }

void dropConnection(util::Connection& c)
{
    if (c.connected())
        c.disconnect();
}

GuiVec2 preferredSize(gui::Widget* w) { return w ? w->sizeHint() : GuiVec2(0.0, 0.0); }

// Entries keep their kind as a plain integer, the way it is passed in, so the enum is converted
// for the comparison.
bool isKind(std::int32_t kind, ItemKind k) { return kind == std::int32_t(k); }

} // namespace

// ---------------------------------------------------------------------------------------------
// PluginComboBoxLabel

PluginComboBoxLabel::PluginComboBoxLabel(const gui::ColorRGBAf& textColor)
    : gui::Label(FastString("ComboBoxFont"), textColor, 0, false, true)
{
    setAutoSize(true);
}

PluginComboBoxLabel::~PluginComboBoxLabel() = default;

// A label covers part of its entry and would swallow the pointer's moves, so it passes them on;
// makeLabel connects them to the entry, which then treats label and row as one.
void PluginComboBoxLabel::mouseEnter(gui::MouseEvent& e) { mouseEntered.emit(e); }

void PluginComboBoxLabel::mouseLeave() { mouseLeft.emit(); }

// ---------------------------------------------------------------------------------------------
// PluginComboBoxMenuItem

PluginComboBoxMenuItem::PluginComboBoxMenuItem(PluginComboBoxMenu* owner, std::int32_t kind, const FastString& text,
                                               const FastString& iconPart, const FastString& groupLabel)
    : gui::Widget(false, true), _iconPart(iconPart), _owner(owner), _groupLabelText(groupLabel), _kind(kind)
{
    // A group label exists only when it has text, while setText makes a text label even for an
    // empty one.
    if (!groupLabel.empty())
        _groupLabel = makeLabel(groupLabel);
    setText(text);
}

PluginComboBoxMenuItem::~PluginComboBoxMenuItem()
{
    // Clears the submenu's pointer back to this entry. The submenu itself is not deleted here; the
    // menu that owns the entry does that.
    setSubMenu(this, nullptr);
    // The pending call holds raw pointers to the owner and the submenu, so it must not fire once
    // the entry is gone.
    if (_subMenuTimer && viewport())
        viewport()->cancel(_subMenuTimer);
    delete _groupLabel;
    delete _textLabel;
}

PluginComboBoxLabel* PluginComboBoxMenuItem::makeLabel(const FastString& caption)
{
    auto* label = new PluginComboBoxLabel(_textFormat.color);
    label->setCaption(caption);
    label->mouseEntered.connect([this](const gui::MouseEvent& e) {
        // The signal hands out a const event while mouseEnter takes a changeable one, hence the
        // copy.
        gui::MouseEvent copy = e;
        mouseEnter(copy);
    });
    label->mouseLeft.connect([this] { mouseLeave(); });
    addChild(label);
    return label;
}

void PluginComboBoxMenuItem::check() { _checked = true; }
void PluginComboBoxMenuItem::uncheck() { _checked = false; }

void PluginComboBoxMenuItem::enable()
{
    if (_groupLabel)
        _groupLabel->setEnabled(true);
    if (_textLabel)
        _textLabel->setEnabled(true);
    _enabled = true;
}

// Hovering and activation check _enabled; the labels are switched along with it so that they match
// the row.
void PluginComboBoxMenuItem::disable()
{
    if (_groupLabel)
        _groupLabel->setEnabled(false);
    if (_textLabel)
        _textLabel->setEnabled(false);
    _enabled = false;
}

GuiVec2 PluginComboBoxMenuItem::extent() const { return _storedSize; }
util::SharedPtr<gui::LogicalImage> PluginComboBoxMenuItem::icon() const { return _logicalIcon; }
FastString PluginComboBoxMenuItem::text() const { return _text; }

gui::MenuItemFont PluginComboBoxMenuItem::font() const
{
    gui::MenuItemFont f;
    f.font = _textFormat.font;
    f.color = _textFormat.color;
    f.flags = _textFormat.flags;
    return f;
}

gui::IMenu* PluginComboBoxMenuItem::menu() const { return _owner; }
gui::IMenu* PluginComboBoxMenuItem::subMenu() const { return _subMenu; }
gui::ColorRGBAf PluginComboBoxMenuItem::textColor() const { return _textFormat.color; }
void PluginComboBoxMenuItem::userData(std::uintptr_t& data) const { data = _userData; }
bool PluginComboBoxMenuItem::isCheckable() const
{
    return isKind(_kind, ItemKind::Checkable) || isKind(_kind, ItemKind::Radio);
}
bool PluginComboBoxMenuItem::isSeparator() const { return isKind(_kind, ItemKind::Separator); }

// Kept for extent alone; layoutItem works out the row's real size from the columns and does not
// read it.
void PluginComboBoxMenuItem::setExtent(GuiVec2 extent)
{
    _storedSize = extent;
    _storedSizeSet = true;
}

void PluginComboBoxMenuItem::setIcon(const util::SharedPtr<gui::LogicalImage>& icon) { _logicalIcon = icon; }

void PluginComboBoxMenuItem::setFont(const gui::MenuItemFont& font)
{
    PluginComboBoxTextFormat f;
    f.font = font.font;
    f.color = font.color;
    f.flags = font.flags;
    setTextFormat(f);
}

void PluginComboBoxMenuItem::setTextFormat(const PluginComboBoxTextFormat& format) { _textFormat = format; }

void PluginComboBoxMenuItem::setMargins(GuiVec2 padding) { _padding = padding; }

void PluginComboBoxMenuItem::setText(const FastString& text)
{
    _text = text;
    if (!_textLabel)
        _textLabel = makeLabel(FastString());
    if (!text.empty())
        _textLabel->setCaption(text);
}

void PluginComboBoxMenuItem::setTextColor(const gui::ColorRGBAf& color) { _textFormat.color = color; }
void PluginComboBoxMenuItem::setUserData(std::uintptr_t data) { _userData = data; }

// attempted separates the reasons for a null image: false when there is no icon name or no
// viewport yet, true when the style delivered none. A found image is kept in _iconImage, which
// paint relies on; a failed search is repeated on the next call.
util::SharedPtr<imaging::Image> PluginComboBoxMenuItem::lookUpIcon(bool& attempted)
{
    attempted = false;
    if (_iconPart.empty() || !_owner || !_owner->viewport())
        return util::SharedPtr<imaging::Image>();
    attempted = true;
    if (!_iconImage) {
        if (gui::Style* s = _owner->viewport()->style())
            _iconImage = s->icon(_iconPart);
    }
    if (!_iconImage) {
        ORU_LOG(debug::LogWarning, "Could not retrieve icon with drawpart '%*'.") % _iconPart;
        ORU_ASSERT(false);
    }
    return _iconImage;
}

GuiVec2 PluginComboBoxMenuItem::iconExtent()
{
    bool attempted = false;
    util::SharedPtr<imaging::Image> image = lookUpIcon(attempted);
    // A row without an icon still claims the spacing as its width, whereas a failed lookup claims
    // nothing.
    if (!attempted)
        return GuiVec2(spacing(), 0.0);
    if (!image)
        return GuiVec2(0.0, 0.0);
    const math::Vec2i size = _owner->viewport()->style()->iconSize(_iconPart);
    return GuiVec2(double(size.x) + spacing(), double(size.y));
}

GuiVec2 PluginComboBoxMenuItem::groupLabelExtent()
{
    if (!_groupLabel)
        return GuiVec2(0.0, 0.0);
    const GuiVec2 s = preferredSize(_groupLabel);
    return GuiVec2(s.x + spacing(), s.y);
}

GuiVec2 PluginComboBoxMenuItem::textLabelExtent()
{
    if (!_textLabel)
        return GuiVec2(spacing(), 0.0);
    const GuiVec2 s = preferredSize(_textLabel);
    return GuiVec2(s.x + spacing(), s.y);
}

// Keeps both pointers in step. Moving menu M from entry A to entry B cuts B's former submenu
// loose, clears A's _subMenu and then links B and M. A null menu just unlinks. Nothing is deleted,
// so whoever cuts a submenu loose has to see to its deletion.
void PluginComboBoxMenuItem::setSubMenu(PluginComboBoxMenuItem* entry, PluginComboBoxMenu* menu)
{
    if (!entry)
        return;
    if (entry->_subMenu && entry->_subMenu != menu)
        entry->_subMenu->_parentItem = nullptr;
    if (menu && menu->_parentItem && menu->_parentItem != entry)
        menu->_parentItem->_subMenu = nullptr;
    entry->_subMenu = menu;
    if (menu)
        menu->_parentItem = entry;
}

void PluginComboBoxMenuItem::layoutItem()
{
    const double padX = _padding.x;
    const double padY = _padding.y;
    // A separator uses no columns: its padding is its size, which is how insertGap hands over the
    // height.
    if (isSeparator()) {
        resize(padX, padY);
        setMinimumSize(GuiVec2(padX, padY));
        return;
    }
    // The column widths are shared by the whole menu, so that icons and texts line up.
    // measureColumns has to run before this, or the row is laid out to outdated widths.
    const double c1 = _owner->_columnExtents[0].x;
    const double c2 = _owner->_columnExtents[1].x;
    const double c3 = _owner->_columnExtents[2].x;
    double w = 0.0;
    double h = 0.0;
    if (_groupLabel) {
        _groupLabel->setStyleName(FastString("ComboboxTextLeft"));
        _groupLabel->resize(c1, preferredSize(_groupLabel).y);
        h = std::max(h, _groupLabel->height());
    }
    w += c1;
    if (!_iconPart.empty()) {
        ORU_ASSERT(_owner->viewport());
        bool attempted = false;
        util::SharedPtr<imaging::Image> image = lookUpIcon(attempted);
        // Without its image the row keeps its previous size and label positions.
        if (!image)
            return;
        h = std::max(h, double(_owner->viewport()->style()->iconSize(_iconPart).y));
    }
    w += c2;
    if (_textLabel) {
        _textLabel->setStyleName(FastString("ComboboxTextLeft"));
        _textLabel->resize(c3, preferredSize(_textLabel).y);
        h = std::max(h, _textLabel->height());
    }
    w += c3;
    if (isCheckable())
        w += _circleWidth + padX;
    if (_subMenu)
        w += 10.0;
    w += padX;
    h += padY;
    // With columns 0, 24 and 60, padding 8 by 4 and a text 16 high, a plain row becomes 92 by 20
    // and its text starts at x 28, y 2.
    resize(w, h);
    setMinimumSize(GuiVec2(w, h));
    if (_groupLabel)
        _groupLabel->setTransform(gui::GuiTransform::makeTranslation(GuiVec2(padX * 0.5, padY * 0.5)));
    if (_textLabel) {
        const double x = std::floor(c1 + c2 + padX * 0.5 + 0.5);
        const double y = std::floor((h - _textLabel->height()) * 0.5 + 0.5);
        _textLabel->setTransform(gui::GuiTransform::makeTranslation(GuiVec2(x, y)));
    }
}

void PluginComboBoxMenuItem::paint(gui::Canvas& canvas)
{
    gui::Style* s = style();
    const double w = width();
    const double h = height();
    const double c1 = _owner ? _owner->_columnExtents[0].x : 0.0;
    const double c2 = _owner ? _owner->_columnExtents[1].x : 0.0;
    const double padX = _padding.x;
    const bool highlighted = _owner && _owner->_highlightedItem == this;
    // Drawn first so that the check mark, icon and arrow lie on top of it. It starts to the right
    // of the group label column, which is never highlighted.
    if (highlighted && s) {
        const double x0 = c1 + std::floor(padX * 0.5 + 0.5);
        s->drawPart(canvas, GuiRect(GuiVec2(x0, 1.0), GuiVec2(w - 1.0, h - 1.0)), FastString("ZuComboboxStencil"),
                    stateName(), FastString());
    }
    if (isSeparator()) {
        if (_separatorLine)
            canvas.drawLine(GuiVec2(0.0, h / 2.0), GuiVec2(w, h / 2.0),
                            gui::LineStyle(gui::ColorRGBAf(0.4f, 0.4f, 0.4f, 0.8f), 1.0));
        return;
    }
    // Paints _shownChecked, not _checked. The shown state is copied in updateLayout and close, so
    // a change of the selection in between does not move the mark on the screen.
    if (isCheckable() && _shownChecked && s) {
        s->drawPart(canvas, GuiRect(GuiVec2(w - padX - _circleWidth, 0.0), GuiVec2(w - padX, h)),
                    FastString("ZuComboboxCircle"), FastString(highlighted ? "activated" : "normal"), FastString());
    }
    // Uses the image cached by lookUpIcon and does not search itself. With c1 0, c2 24, an icon 16
    // wide and a padding of 8 the icon starts at x 8.
    if (_iconImage && s) {
        const math::Vec2i size = s->iconSize(_iconPart);
        const double x = std::floor((c2 - size.x) * 0.5 + padX * 0.5 + c1 + 0.5);
        const double y = std::floor((h - size.y) * 0.5 + 0.5);
        s->drawIcon(canvas, GuiVec2(x, y), _iconPart);
    }
    if (_subMenu) {
        const double x = w - padX * 0.5;
        canvas.fillConvexPolygon({GuiVec2(x, h / 2.0), GuiVec2(x - 6.0, h / 2.0 - 3.0), GuiVec2(x - 6.0, h / 2.0 + 3.0)},
                                 gui::ColorRGBAf(0.0f, 0.0f, 0.1f, 1.0f));
    }
}

bool PluginComboBoxMenuItem::ownsWidget(const gui::Widget* w) const { return w && w != this && isAncestorOf(w); }

void PluginComboBoxMenuItem::mouseEnter(gui::MouseEvent&)
{
    if (isSeparator() || !_enabled || !_owner)
        return;
    // Moving between the entry and its own labels is no new entering.
    const bool already = _owner->_highlightedItem == this;
    _owner->_highlightedItem = this;
    if (_textLabel)
        _textLabel->setStyleName(FastString("ComboboxTextActiveLeft"));
    gui::GenericViewport* vp = viewport();
    if (already)
        return;
    // The submenu opens after 0.4 seconds, and onSubMenuTimer checks then whether this entry is
    // still highlighted, so brushing past it opens nothing.
    if (_subMenu && vp) {
        PluginComboBoxMenu* sub = _subMenu;
        PluginComboBoxMenu* owner = _owner;
        _subMenuTimer = vp->callLater(0.4, [owner, sub] { owner->onSubMenuTimer(sub); });
    }
    update();
    hovered.emit(this);
}

void PluginComboBoxMenuItem::mouseLeave()
{
    if (!_enabled || !_owner)
        return;
    gui::GenericViewport* vp = viewport();
    // Moving onto one of the entry's own labels also raises a leave; the pointer is still inside
    // then, and the highlight has to stay.
    if (vp && (vp->mouseOverWidget() == this || ownsWidget(vp->mouseOverWidget())))
        return;
    if (_owner->_highlightedItem == this)
        _owner->_highlightedItem = nullptr;
    if (_textLabel)
        _textLabel->setStyleName(FastString("ComboboxTextLeft"));
    if (_subMenu && vp) {
        // The pending opening is replaced by a later check that closes the submenu unless the
        // highlight is in it or back on this entry. That leaves 0.4 seconds to cross over to the
        // submenu.
        if (_subMenuTimer)
            vp->cancel(_subMenuTimer);
        PluginComboBoxMenu* sub = _subMenu;
        PluginComboBoxMenu* owner = _owner;
        _subMenuTimer = vp->callLater(0.4, [owner, sub] { owner->onSubMenuTimer(sub); });
    }
    update();
}

bool PluginComboBoxMenuItem::mouseUp(gui::MouseButtonEvent& e)
{
    // Other buttons are consumed without effect: they neither choose the entry nor close the menu
    // here.
    if (e.button != gui::ButtonLeft)
        return true;
    activate();
    return true;
}

void PluginComboBoxMenuItem::activate()
{
    // The press that began this click closed the menu (it fell on a group label).
    if (!_owner || !_owner->visible())
        return;
    // A disabled entry only closes the menu: activating it would move the check mark to an entry
    // that its owner refuses to select.
    if (_enabled)
        OnTriggered.emit(gui::MenuEvent(_checked));
    // Closed after the trigger, so listeners learn of the choice before the closing. Closing the
    // root takes the submenus along.
    if (_owner)
        _owner->rootMenu()->close();
}

// ---------------------------------------------------------------------------------------------
// PluginComboBoxMenu

PluginComboBoxMenu::PluginComboBoxMenu(double) : gui::Widget(false, true)
{
    setStyleName(FastString("PluginComboBoxMenuBackgroundPart"));
    _scrollArea = new gui::ScrollArea(false, false, FastString("PopupScrollBar"), FastString("VScrollBarBTDown"),
                                      FastString("VScrollBarBTUp"), FastString("VScrollBarBTBack"),
                                      FastString("VScrollBarThumbDrawPart"), FastString("VScrollBarBackgroundPart"),
                                      FastString("HScrollBarButtonRight"), FastString("HScrollBarButtonLeft"),
                                      FastString("HScrollBarBack"), FastString("HScrollBarThumb"),
                                      FastString("HScrollBarBackground"));
    _scrollArea->setAutoSize(true);
    _clientLayout = new gui::FrameLayout(false, true);
    _clientLayout->setAutoSize(true);
    _clientLayout->setMargins(0, 0, 5, 5);
    _scrollUpButton = new gui::Button(FastString("^"), FastString("PopupScrollButtonUp"));
    _scrollDownButton = new gui::Button(FastString("v"), FastString("PopupScrollButtonDown"));
    _scrollArea->setStretchClient(true, false);
    _scrollArea->setClient(_clientLayout);
    _entryConnections.emplace_back(_scrollArea->OnVerticalScroll.connect([this](const double&) { onScrolled(); }));
    addChild(_scrollArea);
    addChild(_scrollUpButton);
    addChild(_scrollDownButton);
    // Moving the pointer over a scroll button scrolls just as a click does, by 100 units per
    // event.
    auto scroll = [this](double dy) { _scrollArea->scrollBy(GuiVec2(0.0, dy)); };
    _entryConnections.emplace_back(_scrollUpButton->OnMouseMove.connect([scroll] { scroll(-100.0); }));
    _entryConnections.emplace_back(_scrollUpButton->OnClick.connect([scroll](const int&) { scroll(-100.0); }));
    _entryConnections.emplace_back(_scrollDownButton->OnMouseMove.connect([scroll] { scroll(100.0); }));
    _entryConnections.emplace_back(_scrollDownButton->OnClick.connect([scroll](const int&) { scroll(100.0); }));
    _scrollUpButton->hide();
    _scrollDownButton->hide();
    // Hidden until popup.
    hide();
}

PluginComboBoxMenu::~PluginComboBoxMenu()
{
    // Runs while the menu is still whole: it gives up s_openMenu, drops the viewport handlers and
    // lets the listeners of closed hear from it a last time.
    close();
    _entryConnections.clear();
    if (_parentItem)
        PluginComboBoxMenuItem::setSubMenu(_parentItem, nullptr);
    std::vector<PluginComboBoxMenuItem*> items;
    // The member list is emptied first, so code called back during the deletions finds no
    // half-deleted entries in it.
    items.swap(_items);
    _highlightedItem = nullptr;
    for (PluginComboBoxMenuItem* entry : items) {
        unlinkEntry(entry);
        // Read before the entry goes, as its destructor cuts the link. Deleting the entry first
        // also clears the submenu's _parentItem, so the submenu's destructor does not touch a
        // deleted entry.
        PluginComboBoxMenu* sub = entry->_subMenu;
        delete entry;
        delete sub;
    }
    for (gui::ISubMenu* wrapper : _subMenuWrappers)
        delete wrapper;
    delete _scrollDownButton;
    delete _scrollUpButton;
    // The scroll area lets go of the layout before the layout is deleted, so it is not left with a
    // dangling client.
    _scrollArea->setClient(nullptr);
    delete _clientLayout;
    delete _scrollArea;
}

PluginComboBoxMenu* PluginComboBoxMenu::openMenu() { return s_openMenu; }

void PluginComboBoxMenu::popup(GuiVec2 position)
{
    gui::GenericViewport* vp = viewport();
    ORU_ASSERT(vp != nullptr);
    if (!vp)
        return;
    // For a submenu the root is its own ancestor, so opening it does not close the parent. A
    // sibling submenu that is still open is not the root and gets closed.
    if (s_openMenu && s_openMenu != rootMenu())
        s_openMenu->close();
    // The limits below need the menu's width and height, so the layout comes first.
    updateLayout();
    GuiVec2 p = position;
    if (gui::Widget* layer = vp->popupLayer()) {
        // Pushed back by what sticks out: x 700 with a menu 160 wide in a layer 800 wide exceeds
        // by 60 and becomes 640. The lower limit of 0 is applied afterwards, so a menu larger than
        // the layer shows its top left corner.
        const double excessX = p.x + width() - layer->width();
        if (excessX > 0.0)
            p.x -= excessX;
        const double excessY = p.y + height() - layer->height();
        if (excessY > 0.0)
            p.y -= excessY;
    }
    p.x = p.x > 0.0 ? roundHalfUp(p.x) : 0.0;
    p.y = p.y > 0.0 ? roundHalfUp(p.y) : 0.0;
    setTransform(gui::GuiTransform::makeTranslation(p));
    show();
    // popup may run on a menu that is already shown, so the earlier handlers go before new ones
    // are made.
    dropConnection(_mousePressConnection);
    dropConnection(_nonClientConnection);
    _mousePressConnection = vp->mousePressed.connect([this](const gui::MouseEvent& e) { onViewportMousePress(e); });
    _nonClientConnection = vp->nonClientPressed.connect([this] { onNonClientPress(); });
    s_openMenu = this;
    shown.emit();
}

// Does not ask whether the menu is shown: closed is emitted for a hidden one too, and listeners
// must cope with repeats.
void PluginComboBoxMenu::close()
{
    if (s_openMenu == this)
        s_openMenu = nullptr;
    dropConnection(_mousePressConnection);
    dropConnection(_nonClientConnection);
    for (PluginComboBoxMenuItem* entry : _items) {
        entry->_shownChecked = entry->_checked;
        if (entry->_subMenu)
            entry->_subMenu->close();
    }
    // Emitted before hide, so a listener still sees the menu as visible.
    closed.emit();
    hide();
}

// A negative index stands for the end of the list, and the insert functions pass it on unchanged.
PluginComboBoxMenuItem* PluginComboBoxMenu::appendItem(const FastString& text) { return insertItem(std::int64_t(-1), text); }
PluginComboBoxMenuItem* PluginComboBoxMenu::appendCheckableItem(const FastString& text)
{
    return insertCheckableItem(std::int64_t(-1), text);
}
PluginComboBoxMenuItem* PluginComboBoxMenu::appendRadioItem(const FastString& text)
{
    return insertRadioItem(std::int64_t(-1), text);
}
gui::ISubMenu* PluginComboBoxMenu::appendSubMenu(const FastString& text) { return insertSubMenu(std::int64_t(-1), text); }
void PluginComboBoxMenu::appendSeparator() { insertGap(-1, 1, 5.0); }

PluginComboBoxMenuItem* PluginComboBoxMenu::insertItem(std::int64_t index, const FastString& text)
{
    auto* entry = new PluginComboBoxMenuItem(this, std::int32_t(ItemKind::Normal), text, FastString(), FastString());
    insertEntry(index, entry);
    return entry;
}

PluginComboBoxMenuItem* PluginComboBoxMenu::insertCheckableItem(std::int64_t index, const FastString& text)
{
    auto* entry = new PluginComboBoxMenuItem(this, std::int32_t(ItemKind::Checkable), text, FastString(), FastString());
    insertEntry(index, entry);
    return entry;
}

PluginComboBoxMenuItem* PluginComboBoxMenu::insertRadioItem(std::int64_t index, const FastString& text)
{
    auto* entry = new PluginComboBoxMenuItem(this, std::int32_t(ItemKind::Radio), text, FastString(), FastString());
    insertEntry(index, entry);
    return entry;
}

// The new submenu belongs to this menu, which deletes it along with its entry. The returned
// wrapper stays in _subMenuWrappers until the destructor runs, so the caller must not delete it.
gui::ISubMenu* PluginComboBoxMenu::insertSubMenu(std::int64_t index, const FastString& text)
{
    auto* sub = new PluginComboBoxMenu(0.5);
    auto* entry = new PluginComboBoxMenuItem(this, std::int32_t(ItemKind::SubMenu), text, FastString(), FastString());
    addChild(entry);
    auto* wrapper = new gui::DefaultSubMenu(sub, entry);
    _subMenuWrappers.push_back(wrapper);
    PluginComboBoxMenuItem::setSubMenu(entry, sub);
    auto& links = _entryLinks[entry];
    // Signals from the submenu are passed up, level by level, so a listener on the root hears
    // them. The entry they carry is not one of the root's own rows.
    links.push_back(sub->hovered.connect([this](gui::IMenuItem* const& e) { hovered.emit(e); }));
    links.push_back(sub->activated.connect([this](gui::IMenuItem* const& e) { activated.emit(e); }));
    if (index < 0 || std::uint64_t(index) >= _items.size())
        _items.push_back(entry);
    else
        _items.insert(_items.begin() + index, entry);
    return wrapper;
}

void PluginComboBoxMenu::appendGap(std::int32_t lineFlag, double height) { insertGap(-1, lineFlag, height); }

// A gap is a separator row that carries its height as vertical padding. A line flag of 0 leaves it
// blank, while appendSeparator asks for a line in a gap of 5. It gets no signal links, so a click
// on it reports no choice.
void PluginComboBoxMenu::insertGap(std::int64_t index, std::int32_t lineFlag, double height)
{
    auto* entry = new PluginComboBoxMenuItem(this, std::int32_t(ItemKind::Separator), FastString(), FastString(),
                                             FastString());
    entry->setSeparatorLine(lineFlag != 0);
    entry->setPadding(GuiVec2(entry->padding().x, height));
    addItemWidget(entry);
    if (index < 0 || std::uint64_t(index) >= _items.size())
        _items.push_back(entry);
    else
        _items.insert(_items.begin() + index, entry);
}

// Takes over the entry: the destructor or removeItem deletes it, and takeItem gives it back. The
// handlers are filed under the entry so that unlinkEntry can drop them without touching those of
// other rows.
void PluginComboBoxMenu::insertEntry(std::int64_t index, PluginComboBoxMenuItem* entry)
{
    if (!entry)
        return;
    auto& links = _entryLinks[entry];
    links.push_back(entry->hovered.connect([this](PluginComboBoxMenuItem* const& e) { hovered.emit(e); }));
    links.push_back(entry->OnTriggered.connect([this, entry](const gui::MenuEvent&) { onEntryActivated(entry); }));
    addItemWidget(entry);
    // In a list of three rows, index 1 makes the entry the second one in _items; a negative index,
    // 3 or more appends it.
    if (index < 0 || std::uint64_t(index) >= _items.size())
        _items.push_back(entry);
    else
        _items.insert(_items.begin() + index, entry);
}

void PluginComboBoxMenu::addItemWidget(PluginComboBoxMenuItem* entry) { _clientLayout->add(entry, gui::FrameLayout::Top); }

void PluginComboBoxMenu::addSeparator() { appendSeparator(); }
gui::IMenuItem* PluginComboBoxMenu::addItem(const FastString& text) { return appendItem(text); }
gui::IMenuItem* PluginComboBoxMenu::addCheckItem(const FastString& text) { return appendCheckableItem(text); }
gui::ISubMenu* PluginComboBoxMenu::addSubMenu(const FastString& text) { return appendSubMenu(text); }
gui::IMenuItem* PluginComboBoxMenu::insertItem(std::uint32_t index, const FastString& text)
{
    // The cast picks the signed overload; without it this function would call itself endlessly.
    return insertItem(std::int64_t(index), text);
}
gui::IMenuItem* PluginComboBoxMenu::insertCheckItem(std::uint32_t index, const FastString& text)
{
    return insertCheckableItem(std::int64_t(index), text);
}
gui::ISubMenu* PluginComboBoxMenu::insertSubMenu(std::uint32_t index, const FastString& text)
{
    return insertSubMenu(std::int64_t(index), text);
}
void PluginComboBoxMenu::insertSeparator(std::uint32_t index) { insertGap(std::int64_t(index), 1, 5.0); }

bool PluginComboBoxMenu::isSubMenu() const { return _parentItem && _parentItem->_owner; }

// Searches this menu's own rows and gives uint32(-1) for anything else, entries of submenus
// included.
std::uint32_t PluginComboBoxMenu::indexOf(const gui::IMenuItem* item) const
{
    for (std::size_t i = 0; i < _items.size(); ++i)
        if (static_cast<const gui::IMenuItem*>(_items[i]) == item)
            return std::uint32_t(i);
    return std::uint32_t(-1);
}

// There is no range check, so the index must be below the number of rows.
gui::IMenuItem* PluginComboBoxMenu::itemAt(std::uint32_t index) const { return _items[index]; }

// Hands the entry to the caller undeleted, with its submenu still linked. The highlight and the
// handlers are dropped so that this menu no longer reacts to it. An index past the end throws,
// whereas removeItem ignores it.
gui::IMenuItem* PluginComboBoxMenu::takeItem(std::uint32_t index)
{
    if (index >= _items.size())
        throw std::out_of_range("PluginComboBoxMenu::takeItem");
    PluginComboBoxMenuItem* entry = _items[index];
    _items.erase(_items.begin() + index);
    if (_highlightedItem == entry)
        _highlightedItem = nullptr;
    unlinkEntry(entry);
    return entry;
}

void PluginComboBoxMenu::removeItem(std::uint32_t index)
{
    // A removed entry leaves the layout and is deleted; keeping its widget would leave a ghost row.
    if (index >= _items.size())
        return;
    PluginComboBoxMenuItem* entry = _items[index];
    _items.erase(_items.begin() + index);
    if (_highlightedItem == entry)
        _highlightedItem = nullptr;
    unlinkEntry(entry);
    // Same order as in the destructor: fetch the submenu, delete the entry, then delete the
    // submenu. The rows behind the removed one move up by one index.
    PluginComboBoxMenu* sub = entry->_subMenu;
    delete entry;
    delete sub;
}

void PluginComboBoxMenu::unlinkEntry(PluginComboBoxMenuItem* entry)
{
    // Gaps have no links, so finding nothing is a normal case.
    auto it = _entryLinks.find(entry);
    if (it == _entryLinks.end())
        return;
    for (util::Connection& c : it->second)
        dropConnection(c);
    _entryLinks.erase(it);
}

// Leaves a single checked row, or none for an index such as -1. The kind of a row does not matter
// here, although paint shows the mark just on checkable and radio rows.
void PluginComboBoxMenu::setActiveIndex(std::int64_t index)
{
    for (std::size_t i = 0; i < _items.size(); ++i) {
        if (std::int64_t(i) == index)
            _items[i]->check();
        else
            _items[i]->uncheck();
    }
}

void PluginComboBoxMenu::enableItem(std::int64_t index)
{
    if (index >= 0 && std::uint64_t(index) < _items.size())
        _items[std::size_t(index)]->enable();
}

void PluginComboBoxMenu::disableItem(std::int64_t index)
{
    if (index >= 0 && std::uint64_t(index) < _items.size())
        _items[std::size_t(index)]->disable();
}

// Skips separators but not disabled rows. With rows A, gap, B, going back from 2 gives 0, and from
// 0 gives -1. When nothing but separators lie before i, or i is no row, i itself comes back.
std::int64_t PluginComboBoxMenu::previousSelectable(std::int64_t i) const
{
    if (i < 0 || std::uint64_t(i) >= _items.size())
        return i;
    if (i == 0)
        return _items[0]->isSeparator() ? 0 : -1;
    for (std::int64_t j = i - 1; j >= 0; --j)
        if (!_items[std::size_t(j)]->isSeparator())
            return j;
    return i;
}

// With rows A, gap, B, going on from 0 gives 2. From 2 it gives 2 again, since no further row
// follows, so the end is not marked by -1 as the start is in previousSelectable.
std::int64_t PluginComboBoxMenu::nextSelectable(std::int64_t i) const
{
    if (i < 0 || std::uint64_t(i) >= _items.size())
        return i;
    for (std::size_t j = std::size_t(i) + 1; j < _items.size(); ++j)
        if (!_items[j]->isSeparator())
            return std::int64_t(j);
    return i;
}

// Width and height are maximised separately: 40 by 16 and 30 by 20 give 40 by 20. The combo box
// builds its size hint from this and iconExtent.
GuiVec2 PluginComboBoxMenu::textExtent() const
{
    GuiVec2 e(0.0, 0.0);
    for (PluginComboBoxMenuItem* entry : _items) {
        const GuiVec2 s = entry->textLabelExtent();
        e = GuiVec2(std::max(e.x, s.x), std::max(e.y, s.y));
    }
    return e;
}

GuiVec2 PluginComboBoxMenu::iconExtent() const
{
    GuiVec2 e(0.0, 0.0);
    for (PluginComboBoxMenuItem* entry : _items) {
        const GuiVec2 s = entry->iconExtent();
        e = GuiVec2(std::max(e.x, s.x), std::max(e.y, s.y));
    }
    return e;
}

void PluginComboBoxMenu::setParentItem(PluginComboBoxMenuItem* entry) { PluginComboBoxMenuItem::setSubMenu(entry, this); }

// Climbs from entry to owning menu until there is no parent entry; a top-level menu returns
// itself.
PluginComboBoxMenu* PluginComboBoxMenu::rootMenu()
{
    PluginComboBoxMenu* m = this;
    while (m->_parentItem && m->_parentItem->_owner)
        m = m->_parentItem->_owner;
    return m;
}

void PluginComboBoxMenu::closeSubMenus()
{
    for (PluginComboBoxMenuItem* entry : _items)
        if (entry->_subMenu)
            entry->_subMenu->close();
}

// A group label does not count, so a press on one is treated as outside and closes the menu.
bool PluginComboBoxMenu::containsWidget(const gui::Widget* w) const
{
    if (!w)
        return false;
    for (PluginComboBoxMenuItem* entry : _items)
        if (w == entry || w == entry->_textLabel)
            return true;
    return false;
}

// Looks through the nested levels as well, since a press in a submenu must not close the menus
// above it.
bool PluginComboBoxMenu::subMenusContainWidget(const gui::Widget* w) const
{
    for (PluginComboBoxMenuItem* entry : _items) {
        if (PluginComboBoxMenu* sub = entry->_subMenu) {
            if (sub->containsWidget(w) || sub->subMenusContainWidget(w))
                return true;
        }
    }
    return false;
}

// Tells onSubMenuTimer whether the user is at work in this menu or a deeper one, in which case it
// stays open.
bool PluginComboBoxMenu::hasHighlightInTree() const
{
    if (_highlightedItem)
        return true;
    for (PluginComboBoxMenuItem* entry : _items)
        if (entry->_subMenu && entry->_subMenu->hasHighlightInTree())
            return true;
    return false;
}

// The upper limit comes first and 0 last, so a menu larger than the layer starts at 0 and not at a
// negative place.
GuiVec2 PluginComboBoxMenu::clampedPosition(GuiVec2 position)
{
    GuiVec2 p = position;
    if (viewport()) {
        if (gui::Widget* layer = viewport()->popupLayer()) {
            p.x = std::min(p.x, layer->width() - width());
            p.y = std::min(p.y, layer->height() - height());
        }
    }
    return GuiVec2(std::max(p.x, 0.0), std::max(p.y, 0.0));
}

// The columns are group label, icon and text. Extents of earlier calls are not reset, so a column
// stays as wide as the widest entry measured so far.
void PluginComboBoxMenu::measureColumns()
{
    for (PluginComboBoxMenuItem* entry : _items) {
        auto grow = [](GuiVec2& column, GuiVec2 s) {
            column = GuiVec2(std::max(column.x, s.x), std::max(column.y, s.y));
        };
        if (entry->_groupLabel)
            grow(_columnExtents[0], entry->groupLabelExtent());
        grow(_columnExtents[1], entry->iconExtent());
        grow(_columnExtents[2], entry->textLabelExtent());
    }
}

void PluginComboBoxMenu::updateLayout()
{
    measureColumns();
    // Adds 5 units above and 5 below the rows: three rows of 20 make a menu 70 high.
    double total = 5.0;
    double w = 0.0;
    for (PluginComboBoxMenuItem* entry : _items) {
        entry->layoutItem();
        total += entry->height();
        w = std::max(w, entry->width());
        entry->_shownChecked = entry->_checked;
    }
    total += 5.0;
    _clientLayout->resizeToSizeHint();
    _scrollArea->resize(w, total);
    resize(w, total);
}

void PluginComboBoxMenu::viewportChanged(gui::GenericViewport* vp)
{
    gui::Widget::viewportChanged(vp);
    if (!vp)
        return;
    // Icons can be looked up only with a viewport, so rows measured before it was there lack them
    // and are measured again.
    measureColumns();
    for (PluginComboBoxMenuItem* entry : _items)
        entry->layoutItem();
}

// Updates the check state before activated goes out, so listeners read the new one. A radio entry
// becomes the checked one among the radio entries, a checkable entry flips, and other kinds stay
// as they are.
void PluginComboBoxMenu::onEntryActivated(PluginComboBoxMenuItem* entry)
{
    if (isKind(entry->_kind, ItemKind::Radio)) {
        for (PluginComboBoxMenuItem* e : _items)
            if (isKind(e->_kind, ItemKind::Radio))
                e->uncheck();
        entry->check();
    } else if (isKind(entry->_kind, ItemKind::Checkable)) {
        if (entry->isChecked())
            entry->uncheck();
        else
            entry->check();
    }
    activated.emit(entry);
}

void PluginComboBoxMenu::onViewportMousePress(const gui::MouseEvent& e)
{
    if (!visible())
        return;
    // A shown submenu has a handler of its own for the same press. A press on a row of the parent
    // leaves the parent open but closes the submenu, which does not contain that row.
    const gui::Widget* w = e.hitWidget;
    if (containsWidget(w) || subMenusContainWidget(w) || w == _scrollUpButton || w == _scrollDownButton)
        return;
    close();
}

void PluginComboBoxMenu::onNonClientPress()
{
    if (visible())
        close();
}

void PluginComboBoxMenu::onResized()
{
    const double w = width();
    const double h = height();
    _scrollUpButton->resize(w, 14.0);
    _scrollDownButton->resize(w, 14.0);
    if (h >= _clientLayout->height()) {
        _scrollArea->setTransform(gui::GuiTransform::makeTranslation(GuiVec2(0.0, 0.0)));
        _scrollArea->resize(w, h);
        _scrollUpButton->hide();
        _scrollDownButton->hide();
    } else {
        // Too low for the whole list: two buttons of 14 take 28, so at height 200 the scroll area
        // is 172 high from y 14 and the down button sits at 186. The up button waits until
        // onScrolled reports a position other than 0.
        _scrollArea->setTransform(gui::GuiTransform::makeTranslation(GuiVec2(0.0, 14.0)));
        _scrollArea->resize(w, h - 28.0);
        _scrollUpButton->setTransform(gui::GuiTransform::makeTranslation(GuiVec2(0.0, 0.0)));
        _scrollDownButton->setTransform(gui::GuiTransform::makeTranslation(GuiVec2(0.0, h - 14.0)));
        _scrollUpButton->hide();
        _scrollDownButton->show();
    }
}

void PluginComboBoxMenu::onScrolled()
{
    const double pos = _scrollArea->scrollPosition().y;
    // Shown as long as something lies below: content 400 high in an area of 172 leaves 228 to
    // scroll, and at that position the button disappears.
    _scrollDownButton->setVisible(_clientLayout->height() - _scrollArea->height() > pos);
    _scrollUpButton->setVisible(pos != 0.0);
}

void PluginComboBoxMenu::paint(gui::Canvas& canvas)
{
    if (gui::Style* s = style())
        s->drawPart(canvas, GuiRect(GuiVec2(0.0, 0.0), size()), styleName(), stateName(), FastString());
}

// Moves the highlight without the mouse and scrolls the row into view. With tell false no hovered
// goes out, which the combo box uses to show its selected entry without starting a preview. A null
// entry just clears the highlight.
void PluginComboBoxMenu::setHighlightedItem(PluginComboBoxMenuItem* entry, bool tell)
{
    if (entry == _highlightedItem)
        return;
    if (PluginComboBoxMenuItem* old = _highlightedItem) {
        if (old->_textLabel)
            old->_textLabel->setStyleName(FastString("ComboboxTextLeft"));
        old->update();
    }
    _highlightedItem = entry;
    if (!entry)
        return;
    if (entry->_textLabel)
        entry->_textLabel->setStyleName(FastString("ComboboxTextActiveLeft"));
    entry->update();
    _scrollArea->ensureVisible(entry->geometry());
    if (tell)
        entry->hovered.emit(entry);
}

bool PluginComboBoxMenu::keyDown(gui::KeyEvent& e)
{
    constexpr std::int32_t KeyReturn = 13, KeyUp = 38, KeyDown = 40;
    // Combinations with Ctrl, Alt or Meta are consumed without effect.
    if (e.modifiers & (gui::ModCtrl | gui::ModAlt | gui::ModMeta))
        return true;
    switch (e.key) {
    case KeyUp:
    case KeyDown: {
        const auto at = std::find(_items.begin(), _items.end(), _highlightedItem);
        const auto n = std::ptrdiff_t(_items.size());
        const std::ptrdiff_t step = e.key == KeyDown ? 1 : -1;
        // Without a highlight the search starts just outside the list: Down goes from -1 to row 0,
        // Up from n to the last row. Disabled rows and separators are then skipped.
        std::ptrdiff_t i = at == _items.end() ? (step > 0 ? -1 : n) : at - _items.begin();
        // A drop-down's highlight stops at its ends.
        for (i += step; i >= 0 && i < n; i += step) {
            PluginComboBoxMenuItem* next = _items[std::size_t(i)];
            if (next->isEnabled() && !next->isSeparator()) {
                setHighlightedItem(next, true);
                break;
            }
        }
        break;
    }
    case KeyReturn:
        // Return on a highlighted entry acts like a click on it; without one it closes the whole
        // menu tree and reports no choice.
        if (_highlightedItem && _highlightedItem->isEnabled())
            _highlightedItem->activate();
        else
            rootMenu()->close();
        break;
    default:
        break;
    }
    return true;
}

void PluginComboBoxMenu::onSubMenuTimer(PluginComboBoxMenu* sub)
{
    // The link may have been cut since the timer was started; then there is no entry left to open
    // the submenu at.
    PluginComboBoxMenuItem* entry = sub ? sub->_parentItem : nullptr;
    if (!entry)
        return;
    gui::GenericViewport* vp = viewport();
    // The same timer serves entering and leaving, so the state is judged now: a highlighted entry
    // opens its submenu, otherwise the submenu closes unless the highlight has moved into it.
    if (entry->_owner && entry->_owner->_highlightedItem == entry && vp) {
        gui::Widget* layer = vp->popupLayer();
        if (!sub->parent() && layer)
            layer->addChild(sub);
        // The submenu's position counts within the layer that holds it, so the entry's top right
        // corner is mapped from global coordinates back into that layer.
        const GuiVec2 corner = entry->mapToGlobal(GuiVec2(entry->width(), 0.0));
        sub->popup(layer ? layer->mapFromGlobal(corner) : corner);
    } else if (!sub->hasHighlightInTree()) {
        sub->close();
    }
}

} // namespace oru::filtermodule

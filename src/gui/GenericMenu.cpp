/*
 * Draws pop-up menus and runs their behaviour: stacking items, opening sub-menus after a delay,
 * choosing entries and closing. A menu owns its items, while an item and its sub-menu hold plain
 * pointers to each other that setSubMenu keeps in step, so every teardown path unlinks before it
 * deletes. An item's setters emit OnChanged, which the menu answers with a fresh layout. Mouse and
 * keys meet in the menu's current item, which paint, the open timer and Return all read. One
 * static pointer to the menu opened last lets popup close a competing menu.
 */
#include "gui/GenericMenu.h"

#include "assert/Assert.h"
#include "gui/Canvas.h"
#include "gui/GenericViewport.h"
#include "gui/IGenericViewport.h"
#include "gui/GuiTransform.h"
#include "gui/Label.h"
#include "gui/LogicalImage.h"
#include "gui/Style.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

namespace oru::gui {

namespace {

// A plain pointer that owns nothing. popup sets it and close clears it if it names the closing
// menu; the destructor calls close, so a deleted menu does not stay here.
GenericMenu* s_mostRecentlyOpened = nullptr;

// The same delay serves opening and closing, as one timer callback decides between the two when it
// fires.
constexpr double SubMenuDelay = 0.4;
// Column kept for the check box by the size hint, the label placement and the painting, which have
// to agree. The box is drawn 12 wide, so 8 remain before the icon or label.
constexpr double CheckBoxWidth = 20.0;

// Halves go up for negative values too: 2.5 gives 3 and -0.5 gives 0, where std::round would give
// -1.
double roundHalfUp(double v)
{
    return std::floor(v + 0.5);
}

// Pop-ups live above the rest of the window, in the viewport's pop-up layer.
Widget* popupLayerOf(GenericViewport* viewport)
{
    return viewport ? viewport->popupLayer() : nullptr;
}

// The widget that took a press, as the viewport's mouse-pressed signal names it.
const Widget* pressTarget(const MouseEvent& e)
{
    return e.receiver ? e.receiver : e.hitWidget;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// GenericMenuItem

GenericMenuItem::GenericMenuItem(GenericMenu* menu, std::int32_t kind, const text::FastString& text)
    : Widget(false, true), _menu(menu), _kind(kind), _text(text)
{
    _textStyle.color = ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f);
    _label = new Label(text::FastString("Default"), ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f), 0, false, false);
    _label->setCaption(text);
    addChild(_label);
}

// The order matters: the timer goes while the item can still reach its viewport, then the sub-menu
// is unlinked but not deleted, as that is the menu's task. A null _menu means the menu has already
// let go of this item, and the report back is skipped. The label leaves the child list before it
// is deleted.
GenericMenuItem::~GenericMenuItem()
{
    cancelOpenTimer();
    if (_subMenu)
        _subMenu->setParentItem(nullptr);
    if (_menu)
        _menu->itemDestroyed(this);
    removeChild(_label);
    delete _label;
}

void GenericMenuItem::check()
{
    _checked = true;
    update();
}

void GenericMenuItem::uncheck()
{
    _checked = false;
    update();
}

void GenericMenuItem::enable()
{
    _enabled = true;
    update();
}

void GenericMenuItem::disable()
{
    _enabled = false;
    update();
}

IMenu* GenericMenuItem::menu() const
{
    return _menu;
}

IMenu* GenericMenuItem::subMenu() const
{
    return _subMenu;
}

void GenericMenuItem::setIcon(const util::SharedPtr<LogicalImage>& icon)
{
    _icon = icon;
    OnChanged.emit();
}

void GenericMenuItem::setFont(const MenuItemFont& font)
{
    _textStyle = font;
    // A null font leaves the label's present font in place, while the colour is applied either
    // way.
    if (font.font)
        _label->setFont(font.font);
    _label->setTextColor(font.color);
    OnChanged.emit();
}

void GenericMenuItem::setMargins(GuiVec2 spacing)
{
    _spacing = spacing;
    OnChanged.emit();
}

void GenericMenuItem::setText(const text::FastString& text)
{
    _text = text;
    _label->setCaption(text);
    OnChanged.emit();
}

void GenericMenuItem::setTextColor(const ColorRGBAf& color)
{
    _textStyle.color = color;
    _label->setTextColor(color);
    update();
}

// Keeps the link one to one. If menu M hangs on item A and is given to item B, B's former sub-menu
// loses its parent, A loses M, and then B and M point at each other. Nothing is deleted, and no
// OnChanged is emitted, so the menu does not lay itself out for this.
void GenericMenuItem::setSubMenu(GenericMenu* menu)
{
    if (_subMenu == menu)
        return;
    if (_subMenu)
        _subMenu->_parentItem = nullptr;
    if (menu && menu->_parentItem)
        menu->_parentItem->_subMenu = nullptr;
    _subMenu = menu;
    if (menu)
        menu->_parentItem = this;
}

// Widths add up and heights take the larger of label and icon. A checkable item with a 60 by 14
// label, no icon and spacing 20 by 20 gives 20 + 60 + 20 = 100 by 14 + 20 = 34. A sub-menu adds 10
// for its arrow.
GuiVec2 GenericMenuItem::sizeHint()
{
    GuiVec2 s(isCheckable() ? CheckBoxWidth : 0.0, 0.0);
    s = s + _label->sizeHint();
    if (_icon) {
        s.y = std::max(s.y, double(_icon->height()));
        s.x += _icon->width();
    }
    s = s + _spacing;
    if (_subMenu)
        s.x += 10.0;
    return s;
}

// Goes back to the item's own hint first, so a width given by an earlier menu layout does not
// linger. With spacing 20, a check box and a 16 wide icon, the label starts at 10 + 20 + 16 + 5 =
// 51.
void GenericMenuItem::layoutContents()
{
    resize(sizeHint());
    double x = _spacing.x / 2.0;
    if (isCheckable())
        x += CheckBoxWidth;
    // The gap after the icon is not part of the size hint.
    if (_icon)
        x += _icon->width() + 5.0;
    const double y = (height() - _label->height()) / 2.0;
    _label->setTransform(GuiTransform::makeTranslation(GuiVec2(roundHalfUp(x), roundHalfUp(y))));
}

bool GenericMenuItem::isOpenTimerPending() const
{
    return _openTimer && viewport() && viewport()->isTimerPending(_openTimer);
}

void GenericMenuItem::paint(Canvas& canvas)
{
    const double w = width();
    const double h = height();
    if (_menu && _menu->currentItem() == this)
        canvas.fillRect(GuiRect(GuiVec2(1.0, 1.0), GuiVec2(w - 1.0, h - 1.0)),
                        CornerColors(ColorRGBAf(0.6f, 0.6f, 0.6f, 0.8f)));
    double shift = 0.0;
    if (isCheckable()) {
        if (Style* s = style()) {
            // Checked wins over disabled: an item that is both is drawn as "activated".
            const char* state = _checked ? "activated" : (_enabled ? "normal" : "disabled");
            s->drawPart(canvas, GuiRect(_spacing.x / 2.0, h / 2.0 - 6.0, 12.0, 12.0),
                        text::FastString("ComboBoxGenericItem"), text::FastString(state), text::FastString());
        }
        shift = CheckBoxWidth;
    }
    if (_icon) {
        const CornerColors white(ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
        _icon->draw(&canvas,
                    GuiRect(_spacing.x / 2.0 + shift, _spacing.y / 2.0, double(_icon->width()),
                            double(_icon->height())),
                    &white, 0, {});
    }
    if (_subMenu) {
        const double p = _spacing.x / 2.0;
        canvas.fillConvexPolygon(
            {GuiVec2(w - p, h / 2.0), GuiVec2(w - p - 6.0, h / 2.0 - 3.0), GuiVec2(w - p - 6.0, h / 2.0 + 3.0)},
            ColorRGBAf(0.0f, 0.0f, 0.1f, 1.0f));
    }
    if (isSeparator())
        canvas.drawLine(GuiVec2(0.0, h / 2.0), GuiVec2(w, h / 2.0), LineStyle(ColorRGBAf(0.4f, 0.4f, 0.4f, 0.8f), 1.0));
}

// Disabled items and separators return early, so they neither take the highlight nor start a
// timer.
void GenericMenuItem::mouseEnter(MouseEvent&)
{
    if (!_enabled || isSeparator())
        return;
    if (_menu)
        _menu->setCurrentItem(this);
    if (_subMenu)
        startOpenTimer();
    update();
}

void GenericMenuItem::mouseLeave()
{
    // The keys may have moved the highlight on meanwhile.
    if (_menu && _menu->currentItem() == this)
        _menu->setCurrentItem(nullptr);
    // Leaving restarts the delay instead of closing at once, which gives the pointer time to reach
    // the sub-menu. When the timer fires, checkSubMenu closes the sub-menu only if nothing in it
    // is highlighted.
    if (_subMenu) {
        cancelOpenTimer();
        startOpenTimer();
    }
    update();
}

bool GenericMenuItem::mouseUp(MouseButtonEvent&)
{
    return activate();
}

// Handlers run while the chain is still open and get the checked state as it stands; it is not
// toggled here. The item must still exist when they return, since _menu is read next.
bool GenericMenuItem::activate()
{
    if (!_enabled)
        return false;
    // A separator is enabled too and activates like any item.
    OnTriggered.emit(MenuEvent(_checked));
    if (_menu)
        _menu->rootMenu()->close();
    return true;
}

void GenericMenuItem::startOpenTimer()
{
    GenericViewport* vp = viewport();
    if (!vp)
        return;
    // A replaced handle is not cancelled and may still fire; the token tells it whether the item lives.
    _openTimer = vp->addTimer(SubMenuDelay, [this, alive = std::weak_ptr<int>(_alive)] {
        if (alive.lock())
            checkSubMenu();
    });
}

void GenericMenuItem::cancelOpenTimer()
{
    if (_openTimer && viewport())
        viewport()->cancelTimer(_openTimer);
    _openTimer.reset();
}

void GenericMenuItem::checkSubMenu()
{
    _openTimer.reset();
    GenericMenu* sub = _subMenu;
    if (!sub)
        return;
    if (_menu && _menu->currentItem() == this) {
        // The item's top right corner, taken through global coordinates into those of the pop-up
        // layer, which popup expects. The sub-menu thus opens beside its item unless clamping
        // moves it.
        const GuiVec2 corner = mapToGlobal(GuiVec2(width(), 0.0));
        Widget* layer = popupLayerOf(viewport());
        sub->popup(layer ? layer->mapFromGlobal(corner) : corner);
    } else if (!sub->hasHoveredItem()) {
        sub->close();
    }
}

// ---------------------------------------------------------------------------------------------
// GenericMenu

GenericMenu::GenericMenu(GenericViewport* viewport, double opacity, GuiVec2 itemSpacing)
    : Widget(false, true), _opacity(opacity), _itemSpacing(itemSpacing)
{
    // Hidden until popup: a new menu would otherwise show at the layer's corner once it has items.
    hide();
    Widget* layer = popupLayerOf(viewport);
    ORU_ASSERT(layer);
    if (layer)
        layer->addChild(this);
}

// close comes first, to drop the static pointer and the press connection while the items still
// exist. A taken item outlives the menu, so its back pointer is cleared, or its own destructor
// would call into a deleted menu. Its sub-menu is still deleted here, after unlinking.
GenericMenu::~GenericMenu()
{
    close();
    deleteAllItems();
    // Taken items belong to their callers now; they only forget this menu.
    for (GenericMenuItem* item : _taken) {
        item->_menu = nullptr;
        if (GenericMenu* sub = item->genericSubMenu()) {
            item->setSubMenu(nullptr);
            delete sub;
        }
    }
    _taken.clear();
}

void GenericMenu::popup(GuiVec2 position)
{
    ORU_ASSERT(viewport());
    // Opening a menu closes the one opened last unless it is an ancestor of this one (a sibling
    // sub-menu or another chain).
    if (s_mostRecentlyOpened && s_mostRecentlyOpened != this && !s_mostRecentlyOpened->isAncestorMenuOf(this))
        s_mostRecentlyOpened->close();
    // popup may run again on a menu that is already open, so the handler is connected only once.
    if (!_outsidePress.connected() && viewport())
        _outsidePress = viewport()->mousePressed.connect([this](const MouseEvent& e) { onOutsidePress(e); });
    const GuiVec2 p = clampedPosition(position);
    if (Widget* layer = popupLayerOf(viewport()); layer && parent() == layer)
        raise();
    setTransform(GuiTransform::makeTranslation(p));
    show();
    s_mostRecentlyOpened = this;
}

// The outer max lets the left and top edges win. In a layer 800 wide, a menu 200 wide asked to
// open at 700 moves to 600; one 900 wide would get -100 and is put at 0. The menu's current size
// is used, so it must be laid out before.
GuiVec2 GenericMenu::clampedPosition(GuiVec2 position) const
{
    GuiVec2 p = position;
    if (Widget* layer = popupLayerOf(viewport())) {
        p.x = std::max(std::min(p.x, layer->width() - width()), 0.0);
        p.y = std::max(std::min(p.y, layer->height() - height()), 0.0);
    }
    return GuiVec2(roundHalfUp(p.x), roundHalfUp(p.y));
}

// Works downwards only: sub-menus close with their menu, but a parent stays open. Callers that
// want the whole chain gone start from rootMenu(). Closing a menu that is already closed does no
// harm.
void GenericMenu::close()
{
    if (s_mostRecentlyOpened == this)
        s_mostRecentlyOpened = nullptr;
    if (viewport() && _outsidePress.connected())
        _outsidePress.disconnect();
    closeSubMenus();
    hide();
}

// Climbs from the given menu's parent item, so a menu does not count as its own ancestor. This
// keeps the parents open while a nested sub-menu pops up.
bool GenericMenu::isAncestorMenuOf(const GenericMenu* menu) const
{
    for (const GenericMenuItem* item = menu->_parentItem; item && item->ownerMenu();
         item = item->ownerMenu()->_parentItem)
        if (item->ownerMenu() == this)
            return true;
    return false;
}

GenericMenuItem* GenericMenu::createItem(std::int32_t kind, const text::FastString& text)
{
    return new GenericMenuItem(this, kind, kind == IMenuItem::KindSeparator ? text::FastString() : text);
}

// The margins are set before OnChanged is connected, so that signal causes no layout before the
// item is in the list. An index past the end appends: 9 in a menu of 3 becomes 3.
GenericMenuItem* GenericMenu::attachItem(std::uint32_t index, GenericMenuItem* item)
{
    item->setMargins(_itemSpacing);
    addChild(item);
    item->_changedConnection = item->OnChanged.connect([this] { layoutItems(); });
    const size_t at = std::min<size_t>(index, _items.size());
    _items.insert(_items.begin() + std::ptrdiff_t(at), item);
    layoutItems();
    return item;
}

IMenuItem* GenericMenu::addItem(const text::FastString& text)
{
    return insertItem(std::uint32_t(_items.size()), text);
}

IMenuItem* GenericMenu::addCheckItem(const text::FastString& text)
{
    return insertCheckItem(std::uint32_t(_items.size()), text);
}

ISubMenu* GenericMenu::addSubMenu(const text::FastString& text)
{
    return insertSubMenu(std::uint32_t(_items.size()), text);
}

void GenericMenu::addSeparator()
{
    insertSeparator(std::uint32_t(_items.size()));
}

IMenuItem* GenericMenu::insertItem(std::uint32_t index, const text::FastString& text)
{
    return attachItem(index, createItem(IMenuItem::KindNormal, text));
}

IMenuItem* GenericMenu::insertCheckItem(std::uint32_t index, const text::FastString& text)
{
    return attachItem(index, createItem(IMenuItem::KindCheckable, text));
}

ISubMenu* GenericMenu::insertSubMenu(std::uint32_t index, const text::FastString& text)
{
    // Sub-menus take their own look, whatever this menu's.
    auto* sub = new GenericMenu(viewport(), 0.5, GuiVec2(20.0, 20.0));
    GenericMenuItem* item = createItem(IMenuItem::KindSubMenu, text);
    // Linked before attaching, because the layout in attachItem must already count the width of
    // the arrow.
    item->setSubMenu(sub);
    attachItem(index, item);
    return new DefaultSubMenu(sub, item);
}

void GenericMenu::insertSeparator(std::uint32_t index)
{
    attachItem(index, createItem(IMenuItem::KindSeparator, text::FastString()));
}

std::uint32_t GenericMenu::indexOf(const IMenuItem* item) const
{
    // A sub-menu entry comes back wrapped.
    if (const auto* wrapper = dynamic_cast<const DefaultSubMenu*>(item))
        item = wrapper->wrappedItem();
    for (size_t i = 0; i < _items.size(); ++i)
        if (static_cast<const IMenuItem*>(_items[i]) == item)
            return std::uint32_t(i);
    // The largest 32-bit value, which itemAt answers with null, stands for an item that is not
    // listed here.
    return ~std::uint32_t(0);
}

IMenuItem* GenericMenu::itemAt(std::uint32_t index) const
{
    return index < _items.size() ? _items[index] : nullptr;
}

// The item keeps its _menu pointer and is noted in _taken. If the caller deletes it first,
// itemDestroyed strikes it out; if the menu goes first, the destructor clears the pointer.
IMenuItem* GenericMenu::takeItem(std::uint32_t index)
{
    if (index >= _items.size())
        throw std::out_of_range("invalid vector<T> subscript");
    GenericMenuItem* item = _items[index];
    detachItem(item);
    _taken.push_back(item);
    return item;
}

void GenericMenu::removeItem(std::uint32_t index)
{
    if (!ORU_VERIFY(index < _items.size()))
        return;
    GenericMenuItem* item = _items[index];
    detachItem(item);
    // Nobody else holds it: the menu keeps it until it goes itself.
    _removed.push_back(item);
}

void GenericMenu::detachItem(GenericMenuItem* item)
{
    std::erase(_items, item);
    // Its size changes no longer concern this menu.
    item->_changedConnection.disconnect();
    if (_currentItem == item)
        _currentItem = nullptr;
}

// Called from the item's destructor. The item may sit in any of the three lists, and an entry left
// behind would be used, or deleted again, when the menu goes.
void GenericMenu::itemDestroyed(GenericMenuItem* item)
{
    std::erase(_items, item);
    std::erase(_removed, item);
    std::erase(_taken, item);
    if (_currentItem == item)
        _currentItem = nullptr;
}

GuiRect GenericMenu::itemRect(std::uint32_t index) const
{
    return index < _items.size() ? _items[index]->geometry() : GuiRect();
}

GenericMenu* GenericMenu::rootMenu()
{
    GenericMenu* m = this;
    while (m->_parentItem && m->_parentItem->ownerMenu())
        m = m->_parentItem->ownerMenu();
    return m;
}

void GenericMenu::closeSubMenus()
{
    for (GenericMenuItem* item : _items)
        if (GenericMenu* sub = item->genericSubMenu())
            sub->close();
}

bool GenericMenu::containsWidget(const Widget* w) const
{
    return std::any_of(_items.begin(), _items.end(), [w](const GenericMenuItem* item) {
        return static_cast<const Widget*>(item) == w || item->label() == w;
    });
}

// A press on a nested sub-menu's item counts as inside for each menu above it, so the chain stays
// open. Only items and labels count, not the menu widget itself.
bool GenericMenu::containsWidgetInSubMenus(const Widget* w) const
{
    if (containsWidget(w))
        return true;
    for (const GenericMenuItem* item : _items) {
        if (!item->subMenu())
            continue;
        const auto* gen = dynamic_cast<const GenericMenu*>(item->subMenu());
        ORU_ASSERT(gen);
        if (gen && gen->containsWidgetInSubMenus(w))
            return true;
    }
    return false;
}

bool GenericMenu::hasHoveredItem() const
{
    if (_currentItem)
        return true;
    return std::any_of(_items.begin(), _items.end(), [](const GenericMenuItem* item) {
        return item->genericSubMenu() && item->genericSubMenu()->hasHoveredItem();
    });
}

// Goes through the item's setSubMenu so that both ends of the link change together. Null without a
// parent does nothing.
void GenericMenu::setParentItem(GenericMenuItem* item)
{
    if (item)
        item->setSubMenu(this);
    else if (_parentItem)
        _parentItem->setSubMenu(nullptr);
}

void GenericMenu::setCurrentItem(GenericMenuItem* item)
{
    if (_currentItem == item)
        return;
    if (_currentItem)
        _currentItem->update();
    _currentItem = item;
    if (item)
        item->update();
}

// Works on a local list, and clears _menu so that the item destructors do not call back into this
// menu. The sub-menu is read before its item is deleted, because the item's destructor unlinks it.
void GenericMenu::deleteAllItems()
{
    std::vector<GenericMenuItem*> items;
    items.swap(_items);
    items.insert(items.end(), _removed.begin(), _removed.end());
    _removed.clear();
    _currentItem = nullptr;
    for (GenericMenuItem* item : items) {
        GenericMenu* sub = item->genericSubMenu();
        item->_menu = nullptr;
        delete item;
        delete sub;
    }
}

// The first pass stacks the items and finds the widest, the second gives them all that width so
// that highlights span the menu. Items of 100 by 34 and 120 by 34 land at 5 and 39, and the menu
// becomes 120 by 78. Only the positions are rounded, not the running sum, so rounding errors do
// not pile up.
void GenericMenu::layoutItems()
{
    ORU_ASSERT(viewport());
    double w = minimumSize().x;
    double y = 5.0;
    for (GenericMenuItem* item : _items) {
        item->layoutContents();
        item->setTransform(GuiTransform::makeTranslation(GuiVec2(0.0, roundHalfUp(y))));
        y += item->height();
        w = std::max(w, item->width());
    }
    for (GenericMenuItem* item : _items)
        item->resize(GuiVec2(w, item->height()));
    resize(GuiVec2(w, y + 5.0));
}

// Each open menu listens for itself. A press on a parent's item closes the sub-menu, which does
// not contain it, but leaves the parent open.
void GenericMenu::onOutsidePress(const MouseEvent& e)
{
    if (visible() && !containsWidgetInSubMenus(pressTarget(e)))
        close();
}

GenericMenu* GenericMenu::mostRecentlyOpened()
{
    return s_mostRecentlyOpened;
}

void GenericMenu::resetMostRecentlyOpened()
{
    s_mostRecentlyOpened = nullptr;
}

// An unknown or null start lies just outside the list: with 3 entries, Down starts at -1 and tests
// 0 first, Up starts at 3 and tests 2. The direction must not be 0, or the loop could stay on one
// entry.
GenericMenuItem* GenericMenu::neighbour(const GenericMenuItem* from, int direction) const
{
    const auto n = std::ptrdiff_t(_items.size());
    const auto at = std::find(_items.begin(), _items.end(), from);
    std::ptrdiff_t i = at == _items.end() ? (direction > 0 ? -1 : n) : at - _items.begin();
    for (i += direction; i >= 0 && i < n; i += direction)
        if (_items[std::size_t(i)]->isEnabled() && !_items[std::size_t(i)]->isSeparator())
            return _items[std::size_t(i)];
    return nullptr;
}

bool GenericMenu::keyDown(KeyEvent& e)
{
    constexpr std::int32_t KeyReturn = 13, KeyUp = 38, KeyDown = 40;
    if (e.modifiers & (ModCtrl | ModAlt | ModMeta))
        return true;
    switch (e.key) {
    case KeyUp:
    case KeyDown:
        // A drop-down's highlight stops at its ends.
        if (GenericMenuItem* next = neighbour(_currentItem, e.key == KeyDown ? 1 : -1))
            setCurrentItem(next);
        break;
    case KeyReturn:
        // A successful activate closes the chain itself. Without a highlight, or when the
        // highlighted item has since been disabled, the chain is closed here and nothing is
        // triggered.
        if (!_currentItem || !_currentItem->activate())
            rootMenu()->close();
        break;
    default:
        break;
    }
    return true;
}

void GenericMenu::paint(Canvas& canvas)
{
    const GuiRect r(GuiVec2(0.0, 0.0), size());
    // The opacity applies to the background alone; the outlines and the items keep their own
    // alpha.
    canvas.fillRect(r, CornerColors(ColorRGBAf(1.0f, 1.0f, 1.0f, float(_opacity))));
    const LineStyle pen(ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f), 1.0);
    canvas.drawRect(r, pen);
    canvas.drawRoundedRect(r, 5.0, pen);
}

} // namespace oru::gui

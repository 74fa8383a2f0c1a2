/*
 * Implements a toggle button whose checked state goes with its popup menu being open. A mouse
 * click ends in emitUserChecked, which calls openMenu to lay out, place and highlight the menu in
 * the viewport's popup layer. The menu reports back through closed, activated and hovered, which
 * become menuClosed, selectionChanged and highlightChanged here. On a choice selectionChanged
 * comes first and the menu closes after it, so menuClosed can tell whether an entry was chosen.
 */
#include "filtermodule/gui/PluginComboBox.h"

#include "assert/Assert.h"
#include "filtermodule/gui/PluginComboBoxMenu.h"
#include "gui/Canvas.h"
#include "gui/Font.h"
#include "gui/GenericViewport.h"
#include "gui/Style.h"

#include <algorithm>

namespace oru::filtermodule {

using gui::GuiRect;
using gui::GuiVec2;
using text::FastString;

PluginComboBox::PluginComboBox(const FastString& stylePart, const FastString& styleWidgetName)
    : gui::ToggleButton(FastString(), stylePart, styleWidgetName, true)
{
    setAutoSize(true);
    setMenu(util::SharedPtr<PluginComboBoxMenu>(new PluginComboBoxMenu(0.5)));
}

PluginComboBox::~PluginComboBox()
{
    // Disconnected before the close, since close emits closed and onMenuClosed would otherwise run
    // on a button being destroyed.
    _menuConnections.clear();
    if (_menu && _menu->visible())
        _menu->close();
    _menu.reset();
}

void PluginComboBox::setMenu(const util::SharedPtr<PluginComboBoxMenu>& menu)
{
    if (!menu)
        return;
    // The old menu's handlers go before the pointer is replaced, so a menu that lives on elsewhere
    // no longer drives this button.
    _menuConnections.clear();
    _menu = menu;
    _menuConnections.emplace_back(_menu->closed.connect([this] { onMenuClosed(); }));
    _menuConnections.emplace_back(
        _menu->activated.connect([this](gui::IMenuItem* const& entry) { onItemActivated(entry); }));
    _menuConnections.emplace_back(
        _menu->hovered.connect([this](gui::IMenuItem* const& entry) { onItemHovered(entry); }));
    if (viewport())
        attachMenuToPopupLayer();
}

std::int64_t PluginComboBox::addItem(const FastString& text, const FastString& iconPart, const FastString& groupLabel,
                                     double gapHeight, std::int32_t kind)
{
    // The gap row takes an index too: a labelled entry added to a menu of one row gets index 2,
    // behind the gap at 1.
    if (!groupLabel.empty())
        _menu->appendGap(0, gapHeight);
    _menu->insertEntry(-1, new PluginComboBoxMenuItem(_menu.get(), kind, text, iconPart, groupLabel));
    updateAutoSize();
    return std::int64_t(_menu->count()) - 1;
}

void PluginComboBox::setSelectedIndex(std::int64_t index)
{
    if (!_menu || index < 0 || std::uint64_t(index) >= _menu->count())
        return;
    if (!_menu->entryAt(std::size_t(index))->isEnabled())
        return;
    _selectedIndex = index;
    _menu->setActiveIndex(index);
    update();
}

void PluginComboBox::setSelectedText(const FastString& text)
{
    for (std::size_t i = 0; _menu && i < _menu->count(); ++i) {
        PluginComboBoxMenuItem* entry = _menu->entryAt(i);
        if (entry->isEnabled() && entry->text() == text) {
            setSelectedIndex(std::int64_t(i));
            return;
        }
    }
    // Reached when no enabled entry carries the text; the selection stays as it was.
    ORU_ASSERT(false);
}

FastString PluginComboBox::itemText(std::int64_t index) const
{
    if (_menu && index >= 0 && std::uint64_t(index) < _menu->count())
        return _menu->entryAt(std::size_t(index))->text();
    return _caption;
}

FastString PluginComboBox::itemIconPart(std::int64_t index) const
{
    if (_menu && index >= 0 && std::uint64_t(index) < _menu->count())
        return _menu->entryAt(std::size_t(index))->iconPart();
    return FastString();
}

void PluginComboBox::setDefaultCaption(const FastString& text)
{
    if (_selectedIndex == -1)
        setCaption(text);
}

void PluginComboBox::enableItem(std::int64_t index) { _menu->enableItem(index); }
void PluginComboBox::disableItem(std::int64_t index) { _menu->disableItem(index); }
void PluginComboBox::appendSeparator() { _menu->appendSeparator(); }
gui::ISubMenu* PluginComboBox::appendSubMenu(const FastString& text) { return _menu->appendSubMenu(text); }
std::uint64_t PluginComboBox::itemCount() const { return _menu ? _menu->count() : 0; }
bool PluginComboBox::isMenuOpen() const { return _menu && _menu->visible(); }

GuiVec2 PluginComboBox::sizeHint()
{
    const GuiVec2 t = _menu ? _menu->textExtent() : GuiVec2(0.0, 0.0);
    const GuiVec2 i = _menu ? _menu->iconExtent() : GuiVec2(0.0, 0.0);
    const GuiVec2 m = minimumSize();
    // The widest text and the widest icon are added even if they belong to different entries. Text
    // 60 by 16, icon 20 by 18 and a minimum of 100 by 18 give 60 + 20 + 24 = 104 by 18.
    return GuiVec2(std::max(t.x + i.x + 14.0 + 10.0, m.x), std::max(std::max(t.y, i.y), m.y));
}

void PluginComboBox::paint(gui::Canvas& canvas)
{
    gui::Style* s = style();
    if (!s)
        return;
    FastString text = _caption;
    FastString icon;
    if (_menu && _selectedIndex != -1 && std::uint64_t(_selectedIndex) < _menu->count()) {
        PluginComboBoxMenuItem* entry = _menu->entryAt(std::size_t(_selectedIndex));
        text = entry->text();
        icon = entry->iconPart();
    }
    const double w = width();
    const double h = height();
    // The button's part draws the text itself unless there is an icon; then the text is left to
    // the caption part below, or not drawn when none is set.
    s->drawPart(canvas, GuiRect(GuiVec2(0.0, 0.0), GuiVec2(w, h)), styleName(), stateName(),
                icon.empty() ? text : FastString());
    if (icon.empty())
        return;
    GuiVec2 textSize(0.0, 0.0);
    if (font()) {
        const GuiRect box = font()->boundingBox(text);
        textSize = GuiVec2(box.width(), box.height());
    }
    const math::Vec2i iconSize = s->iconSize(icon);
    if (iconSize == math::Vec2i()) {
        ORU_ASSERT(iconSize != math::Vec2i());
        return;
    }
    // Centred at first: an icon 20 wide on a button 100 wide starts at 40. With a caption part it
    // moves to the left margin and the text follows 5 units behind it.
    GuiVec2 iconPos(w / 2.0 - iconSize.x / 2.0, h / 2.0 - iconSize.y / 2.0);
    GuiRect textRect;
    if (!_captionPart.empty()) {
        iconPos.x = leftMargin();
        const GuiVec2 t0(iconPos.x + iconSize.x + 5.0, h / 2.0 - textSize.y / 2.0);
        textRect = GuiRect(t0, t0 + textSize);
    }
    s->drawIcon(canvas, iconPos, icon);
    if (!text.empty() && !_captionPart.empty())
        s->drawPart(canvas, textRect, _captionPart, stateName(), text);
}

bool PluginComboBox::keyDown(gui::KeyEvent& e)
{
    switch (e.key) {
    case 13: {
        const bool wasOpen = isMenuOpen();
        _menu->close();
        return wasOpen;
    }
    case 37:
    case 39: {
        const std::int64_t c =
            e.key == 39 ? _menu->nextSelectable(_selectedIndex) : _menu->previousSelectable(_selectedIndex);
        // Both searches hand back an index of -1 unchanged, so the arrows do nothing while nothing
        // is selected. From a first entry at row 0 the left arrow also ends here.
        if (c == -1)
            return true;
        setSelectedIndex(c);
        if (_menu->entryAt(std::size_t(c))->isEnabled())
            selectionChanged.emit(std::uint64_t(_selectedIndex));
        return true;
    }
    default:
        _menu->close();
        return false;
    }
}

bool PluginComboBox::keyUp(gui::KeyEvent& e) { return e.key == 13; }

bool PluginComboBox::mouseDown(gui::MouseButtonEvent& e)
{
    // Set before and cleared after the base handlers, because emitUserChecked reads it if the base
    // toggles the button inside them.
    _pressedByMouse = true;
    gui::ToggleButton::mouseDown(e);
    return true;
}

bool PluginComboBox::mouseUp(gui::MouseButtonEvent& e)
{
    gui::ToggleButton::mouseUp(e);
    _pressedByMouse = false;
    return true;
}

void PluginComboBox::focusOut()
{
    gui::ToggleButton::focusOut();
    if (isMenuOpen())
        _menu->close();
}

void PluginComboBox::viewportChanged(gui::GenericViewport* viewport)
{
    gui::ToggleButton::viewportChanged(viewport);
    if (viewport)
        attachMenuToPopupLayer();
}

void PluginComboBox::attachMenuToPopupLayer()
{
    gui::GenericViewport* vp = viewport();
    gui::Widget* layer = vp ? vp->popupLayer() : nullptr;
    if (layer && _menu && _menu->parent() != layer)
        layer->addChild(_menu.get());
}

void PluginComboBox::emitUserChecked()
{
    gui::ToggleButton::emitUserChecked();
    // Opening needs a checked button and a mouse press; a switch to checked without the press
    // closes an open menu or is taken back.
    if (!isChecked() || !_pressedByMouse) {
        if (isMenuOpen()) {
            _menu->close();
        } else if (isChecked()) {
            // The press that led here already closed the menu (a click on the button of an open
            // menu): stay closed without reporting the close a second time.
            setChecked(false);
        }
        return;
    }
    openMenu();
}

void PluginComboBox::openMenu()
{
    gui::GenericViewport* vp = viewport();
    if (!vp || !_menu)
        return;
    // While this is set onItemHovered stays silent, so a menu appearing under the pointer starts
    // no preview.
    _opening = true;
    attachMenuToPopupLayer();
    // Sent before popup measures the entries, so listeners can still change them.
    menuAboutToOpen.emit();
    _itemChosen = false;
    const GuiVec2 g = globalPosition();
    const gui::GuiTransform& t = globalTransform();
    const double sx = t.scale().x != 0.0 ? t.scale().x : 1.0;
    const double sy = t.scale().y != 0.0 ? t.scale().y : 1.0;
    GuiVec2 p(g.x / sx, g.y / sy + height());
    _menu->popup(p);
    const GuiVec2 root = vp->rootWidget() ? vp->rootWidget()->size() : GuiVec2(0.0, 0.0);
    // The menu's size is known once popup has laid it out. In the right half the right edges are
    // aligned: x 500 in a root 800 wide, with a button of 100 and a menu of 160, becomes 440.
    if (p.x > root.x * 0.5)
        p.x += width() - _menu->width();
    // In the lower half the menu goes above the button: p.y 418, button height 18 and menu height
    // 200 give a top of 200 and a bottom of 400, the button's upper edge.
    if (p.y > root.y * 0.5)
        p.y -= _menu->height() + height();
    if (p.y < 0.0) {
        // Too tall to fit above: with p.y -100 a height of 500 shrinks to 395, and starting from 5
        // the menu still ends at 400.
        _menu->resize(_menu->width(), _menu->height() + p.y - 5.0);
        p.y = 5.0;
    } else if (p.y + _menu->height() > root.y) {
        _menu->resize(_menu->width(), root.y - p.y - 5.0);
    }
    _menu->setTransform(gui::GuiTransform::makeTranslation(p));
    // As on a desktop, the list opens with the selected entry highlighted: Down goes on from it.
    const bool selected = _selectedIndex >= 0 && std::uint64_t(_selectedIndex) < _menu->count();
    _menu->setHighlightedItem(selected ? _menu->entryAt(std::size_t(_selectedIndex)) : nullptr, false);
    _opening = false;
}

void PluginComboBox::onMenuClosed()
{
    // The menu emits closed on each close call, even when hidden, as after a key that keyDown does
    // not handle. The checked state keeps such repeats from reaching menuClosed.
    if (!isChecked())
        return;
    _pressedByMouse = false;
    uncheck();
    if (_menu)
        menuClosed.emit(_itemChosen);
}

void PluginComboBox::onItemActivated(gui::IMenuItem* entry)
{
    // Entries of submenus arrive here too, but indexOf does not find them in this menu, so they
    // select nothing.
    const std::uint32_t index = _menu->indexOf(entry);
    if (index != std::uint32_t(-1) && entry->isEnabled()) {
        setSelectedIndex(std::int64_t(index));
        selectionChanged.emit(std::uint64_t(index));
        _itemChosen = true;
    }
    update();
}

void PluginComboBox::onItemHovered(gui::IMenuItem* entry)
{
    if (_opening || !_menu || _menu->count() == 0)
        return;
    const std::uint32_t index = _menu->indexOf(entry);
    if (index != std::uint32_t(-1) && entry->isEnabled())
        highlightChanged.emit(std::uint64_t(index));
}

} // namespace oru::filtermodule

/*
 * Keeps each menu item in two forms at once: the model state (caption, enabled, checked, children)
 * and a native record in _info that mirrors it. Until realise() runs, setters only change the
 * model; afterwards they also push the change to the native menu, addressing the item by
 * parentHandle() and _position. Children are added through insertAt and leave through detachAt,
 * which keep the child list, the native sub-menu and the stored positions in step. An item with
 * children acts as its own sub-menu, and a choice made in popup() comes back as a command
 * identifier that is looked up and activated.
 */
#include "gui/x11/MenuItemWin32.h"

#include "assert/Assert.h"
#include "gui/x11/MenuWin32.h"
#include "i18n/Translate.h"
#include "gui/x11/ImageFunctions.h"
#include "imaging/Image.h"
#include "text/Utf.h"

#include <algorithm>
#include <cmath>

namespace oru::gui {

namespace pw = platform::x11;

// The shortcut registry lives with the menus (MenuWin32.cpp).
void registerShortcut(MenuItemWin32* item, const Shortcut& shortcut);
void unregisterShortcut(MenuItemWin32* item);

// Registers a shortcut only when it has both a key and modifiers; a key alone serves as the
// mnemonic in the caption. The caption is set before the item is realised, so nothing native is
// touched here.
MenuItemWin32::MenuItemWin32(const text::FastString& caption, const Shortcut& shortcut)
    : MenuItem(shortcut)
{
    setCaption(caption);
    if (shortcut.key && shortcut.modifiers)
        registerShortcut(this, shortcut);

    // Refreshes the direct children just before the menu opens, pulling checked state, text and
    // enabled state from their providers, and then tells listeners of both generic interfaces.
    OnUpdate.connect([this](const Event&) {
        // Iterates over a copy, because a provider that adds an item would otherwise invalidate
        // the loop's iterators.
        const std::vector<MenuItem*> items = _items;
        for (MenuItem* item : items) {
            item->setChecked(item->effectiveChecked());
            if (item->textProvider())
                item->setCaption(item->textProvider()());
            item->setEnabled(item->effectiveEnabled());
        }
        IMenu::OnAboutToOpen.emit(EmptyEvent());
        IMenuItem::OnAboutToOpen.emit(EmptyEvent());
    });
    // The model's activation and the generic interface's trigger are one event seen twice.
    OnActivated.connect([this](const MenuEvent& e) {
        // _forwarding breaks the loop between the two signals: OnActivated emits OnTriggered,
        // whose handler below would emit OnActivated again without end.
        if (_forwarding)
            return;
        _forwarding = true;
        OnTriggered.emit(e);
        _forwarding = false;
    });
    OnTriggered.connect([this](const MenuEvent&) {
        if (_forwarding)
            return;
        _forwarding = true;
        // A trigger from the generic interface carries no state worth passing on, so the model's
        // event is built anew with the checked state as the provider sees it now.
        OnActivated.emit(MenuEvent(effectiveChecked()));
        _forwarding = false;
    });
}

// The connection goes first, so the parent menu gets no more updates from this item. The registry
// entry must go too, since MenuWin32::shortcutTable dereferences every registered item.
MenuItemWin32::~MenuItemWin32()
{
    if (_toParentMenu.connected())
        _toParentMenu.disconnect();
    destroySubmenu();
    unregisterShortcut(this);
}

// Turns "Save" with key 'S' and ModCtrl into "&Save", a tab, then "Ctrl+S", with the modifier
// names translated. Without modifiers only the mnemonic mark is added; without a key the caption
// is unchanged.
text::FastString MenuItemWin32::composeCaption(const text::FastString& caption, const Shortcut& shortcut)
{
    // Works on whole code points, so the mark can't land inside a multi-byte UTF-8 sequence.
    text::FastString32 wide = text::utf8ToUtf32(caption);
    std::u32string chars(wide.data(), wide.data() + wide.length());
    if (shortcut.key) {
        const char32_t upper = char32_t(text::toUpperCodepoint(shortcut.key));
        const std::size_t a = chars.find(upper);
        const std::size_t b = chars.find(char32_t(shortcut.key));
        // The earlier of the two matches wins, and npos, being the largest value, loses to any
        // real match. For "Save As" and key 'a', 'A' is at 5 and 'a' at 1, giving "S&ave As"; for
        // key 'A' both searches find 5.
        const std::size_t at = std::min(a, b);
        if (at != std::u32string::npos)
            chars.insert(at, 1, U'&');
    }
    std::string out;
    for (char32_t c : chars) {
        char buf[4];
        out.append(buf, text::convertUtf32ToUtf8(buf, &c, 1));
    }
    text::FastString result(out);
    if (shortcut.key && shortcut.modifiers) {
        result = result + "\t";
        if (shortcut.modifiers & ModCtrl)
            result = result + i18n::translate("Ctrl") + "+";
        if (shortcut.modifiers & ModShift)
            result = result + i18n::translate("Shift") + "+";
        if (shortcut.modifiers & ModAlt)
            result = result + i18n::translate("Alt") + "+";
        // Only the low byte of the key is written, as a single character.
        const char key[2] = {char(shortcut.key & 0xFF), 0};
        result = result + key;
    }
    return result;
}

// The parent item takes precedence over the parent menu. Asking through the menu builds its native
// side if needed; an item with no parent gets 0.
pw::Hmenu MenuItemWin32::parentHandle() const
{
    if (_parentItem)
        return _parentItem->_submenu;
    if (_parentMenu) {
        _parentMenu->ensureNative();
        return _parentMenu->_handle;
    }
    return 0;
}

// _text keeps the caller's caption and _caption the composed one, so setting the caption again
// never adds a second mnemonic or shortcut text.
void MenuItemWin32::setCaption(const text::FastString& caption)
{
    _text = caption;
    _caption = composeCaption(caption, shortcut());
    _captionW = text::toWString(_caption);
    _info.mask |= pw::MIIM_STRING;
    _info.text = _captionW;
    _info.type = pw::MFT_STRING;
    if (_created)
        pw::setMenuItemInfo(parentHandle(), _position, true, _info);
}

void MenuItemWin32::setEnabled(bool enabled)
{
    _enabled = enabled;
    _info.state = (_info.state & ~pw::MFS_GRAYED) | (enabled ? 0 : pw::MFS_GRAYED);
    if (_created)
        pw::enableMenuItem(parentHandle(), _position, pw::MF_BYPOSITION | (enabled ? pw::MF_ENABLED : pw::MF_GRAYED));
}

// _checked stores the given value, but the native mark shows effectiveChecked(). Before
// realisation only the value is stored; realise() works out the mark later.
void MenuItemWin32::setChecked(bool checked)
{
    _checked = checked;
    if (_created) {
        // What the user sees follows the provider when there is one.
        const bool shown = effectiveChecked();
        _info.state = (_info.state & ~pw::MFS_CHECKED) | (shown ? pw::MFS_CHECKED : 0);
        pw::checkMenuItem(parentHandle(), _position,
                          pw::MF_BYPOSITION | (shown ? pw::MF_CHECKED : pw::MF_UNCHECKED));
    }
}

void MenuItemWin32::setImage(const util::SharedPtr<imaging::Image>& image)
{
    // Dropped first, so a null image or a failed conversion leaves the item without a bitmap.
    _bitmap.reset();
    if (const std::shared_ptr<GdiBitmap> gdi = imageToBitmap(image)) {
        auto bitmap = std::make_shared<pw::MenuBitmap>();
        bitmap->width = gdi->width;
        bitmap->height = gdi->height;
        // Premultiplied 0xAARRGGBB words as bytes blue, green, red, alpha.
        bitmap->bgra.reserve(gdi->pixels.size() * 4);
        // Low byte first: 0x80402010 is stored as 10, 20, 40, 80.
        for (std::uint32_t p : gdi->pixels)
            for (int k = 0; k < 4; ++k)
                bitmap->bgra.push_back(std::uint8_t(p >> (8 * k)));
        _bitmap = bitmap;
    }
    if (_created) {
        _info.bitmap = _bitmap;
        // The mask bit is only ever added here. When an image is cleared, the bit left from the
        // earlier one makes the native call carry the null bitmap.
        if (_bitmap)
            _info.mask |= pw::MIIM_BITMAP;
        pw::setMenuItemInfo(parentHandle(), _position, true, _info);
    }
}

// Rebuilds _info from the model, so changes made while the item was not realised are picked up.
// The item itself is not inserted anywhere: the caller does that with the finished _info, after
// the whole sub-tree has been built.
void MenuItemWin32::realise()
{
    _created = true;
    _info = pw::MenuItemInfo();
    _info.mask = pw::MIIM_FTYPE | pw::MIIM_ID | pw::MIIM_STATE;
    if (_caption == "-") {
        _info.type = pw::MFT_SEPARATOR;
    } else {
        _info.mask |= pw::MIIM_STRING;
        _info.type = pw::MFT_STRING;
        _info.text = _captionW;
    }
    if (_bitmap) {
        _info.mask |= pw::MIIM_BITMAP;
        _info.bitmap = _bitmap;
    }
    _info.id = commandId();
    _info.state = (effectiveChecked() ? pw::MFS_CHECKED : 0) | (isEnabled() ? 0 : pw::MFS_GRAYED);
    if (!_items.empty()) {
        _submenu = pw::createPopupMenu();
        _info.mask |= pw::MIIM_SUBMENU;
        _info.subMenu = _submenu;
        // An item with children is shown as text even if its caption is "-", which would have made
        // it a separator above.
        _info.type = pw::MFT_STRING;
        for (std::size_t i = 0; i < _items.size(); ++i) {
            auto* sub = static_cast<MenuItemWin32*>(_items[i]);
            sub->realise();
            sub->_position = std::uint32_t(i);
            sub->_parentItem = this;
            pw::insertMenuItem(_submenu, std::uint32_t(i), true, sub->_info);
        }
    }
}

// Clearing the handle makes a second call harmless, as when detachAt is followed by the
// destructor. It does nothing unless _created is still set, so callers reset that flag afterwards.
void MenuItemWin32::destroySubmenu()
{
    if (_created && _submenu) {
        pw::destroyMenu(_submenu);
        _submenu = 0;
        _info.subMenu = 0;
    }
}

// Common path for all the add and insert methods. An index past the end appends, so 9 in a list of
// 3 becomes 3. This item keeps the child until it is removed or taken.
MenuItemWin32* MenuItemWin32::insertAt(std::size_t index, const text::FastString& caption,
                                       const Shortcut& shortcut)
{
    index = std::min(index, _items.size());
    auto* child = new MenuItemWin32(caption, shortcut);
    child->_owner = this;
    if (_created) {
        child->_parentItem = this;
        child->_position = std::uint32_t(index);
        child->realise();
        // Without a sub-menu handle (the item had no items when it was realised) nothing shows.
        pw::insertMenuItem(_submenu, std::uint32_t(index), true, child->_info);
    }
    _items.insert(_items.begin() + std::ptrdiff_t(index), child);
    // The children behind the new one have moved up by one, and their native calls go by position.
    renumber();
    return child;
}

MenuItem* MenuItemWin32::addItem(const text::FastString& caption, const Shortcut& shortcut)
{
    return insertAt(_items.size(), caption, shortcut);
}

void MenuItemWin32::addSeparator()
{
    addItem("-", Shortcut{});
}

void MenuItemWin32::renumber()
{
    for (std::size_t i = 0; i < _items.size(); ++i)
        static_cast<MenuItemWin32*>(_items[i])->_position = std::uint32_t(i);
}

// Takes the child out of the list and the native menu and hands it to the caller, who then owns
// it; null for an index out of range.
MenuItemWin32* MenuItemWin32::detachAt(std::size_t index)
{
    if (index >= _items.size())
        return nullptr;
    auto* item = static_cast<MenuItemWin32*>(_items[index]);
    item->destroySubmenu();
    _items.erase(_items.begin() + std::ptrdiff_t(index));
    renumber();
    // Uses the index passed in, since renumber() has already given that position to the next
    // child.
    if (_created)
        pw::deleteMenu(_submenu, std::uint32_t(index), pw::MF_BYPOSITION);
    item->_parentItem = nullptr;
    item->_owner = nullptr;
    // Out of the native menus now: a later insertion realises it afresh.
    item->_created = false;
    return item;
}

void MenuItemWin32::removeAt(std::size_t index)
{
    ORU_ASSERT(index < _items.size());
    delete detachAt(index);
}

// An item that is not a direct child is ignored and not deleted.
void MenuItemWin32::removeItem(MenuItem* item)
{
    auto it = std::find(_items.begin(), _items.end(), item);
    if (it != _items.end())
        removeAt(std::size_t(it - _items.begin()));
}

void MenuItemWin32::popup(GuiVec2 position)
{
    // Only a realised sub-menu has a native menu to show on its own.
    if (!_submenu)
        return;
    // Providers are read before the menu appears, so it opens with current marks and texts.
    emitUpdate();
    const std::uint32_t command = pw::trackPopupMenuEx(_submenu, pw::TPM_RETURNCMD | pw::TPM_NONOTIFY,
                                                       int(std::floor(position.x + 0.5)),
                                                       int(std::floor(position.y + 0.5)), 0);
    // Command 0 means the menu was closed without a choice. Items with children only open further
    // menus and are not activated.
    if (MenuItem* chosen = command ? itemForCommand(command) : nullptr)
        if (chosen->count() == 0)
            chosen->activate();
}

IMenuItem* MenuItemWin32::addItem(const text::FastString& text)
{
    return insertAt(_items.size(), text, Shortcut{});
}

IMenuItem* MenuItemWin32::addCheckItem(const text::FastString& text)
{
    MenuItemWin32* item = insertAt(_items.size(), text, Shortcut{});
    item->_checkable = true;
    return item;
}

ISubMenu* MenuItemWin32::addSubMenu(const text::FastString& text)
{
    return insertAt(_items.size(), text, Shortcut{});
}

IMenuItem* MenuItemWin32::insertItem(std::uint32_t index, const text::FastString& text)
{
    return insertAt(index, text, Shortcut{});
}

IMenuItem* MenuItemWin32::insertCheckItem(std::uint32_t index, const text::FastString& text)
{
    MenuItemWin32* item = insertAt(index, text, Shortcut{});
    item->_checkable = true;
    return item;
}

ISubMenu* MenuItemWin32::insertSubMenu(std::uint32_t index, const text::FastString& text)
{
    return insertAt(index, text, Shortcut{});
}

void MenuItemWin32::insertSeparator(std::uint32_t index)
{
    insertAt(index, "-", Shortcut{});
}

// Both sides are compared as IMenuItem pointers: with multiple inheritance that base can lie at
// another address than the MenuItem stored in the list. Not found gives the largest 32-bit value.
std::uint32_t MenuItemWin32::indexOf(const IMenuItem* item) const
{
    for (std::size_t i = 0; i < _items.size(); ++i)
        if (static_cast<const IMenuItem*>(static_cast<MenuItemWin32*>(_items[i])) == item)
            return std::uint32_t(i);
    return ~std::uint32_t(0);
}

IMenuItem* MenuItemWin32::itemAt(std::uint32_t index) const
{
    return static_cast<MenuItemWin32*>(Menu::itemAt(index));
}

IMenuItem* MenuItemWin32::takeItem(std::uint32_t index)
{
    return detachAt(index);
}

// The order matters: a checkable item that has children reports KindSubMenu.
std::int32_t MenuItemWin32::kind() const
{
    if (isSeparator())
        return KindSeparator;
    if (!_items.empty())
        return KindSubMenu;
    return _checkable ? KindCheckable : KindNormal;
}

// Null until the first child is added, even for an item made by addSubMenu.
IMenu* MenuItemWin32::subMenu() const
{
    return _items.empty() ? nullptr : const_cast<MenuItemWin32*>(this);
}

} // namespace oru::gui

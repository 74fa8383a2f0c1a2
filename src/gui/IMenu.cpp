/*
 * Lets a separate menu and menu entry be used as one sub-menu object by forwarding each call to
 * one of the two. Calls about content and opening go to the menu, calls about look and state go to
 * the entry. The wrapper holds no state beyond the two pointers, so changes made directly on
 * either object show through it at once.
 */
#include "gui/IMenu.h"

#include "assert/Assert.h"

namespace oru::gui {

IMenu::~IMenu() = default;

IMenuItem::~IMenuItem() = default;

// Both pointers must be non-null, as the forwarding methods use them without a check. They are
// plain pointers, so the menu and the entry must outlive the calls made through this object.
DefaultSubMenu::DefaultSubMenu(IMenu* menu, IMenuItem* item) : _menu(menu), _item(item)
{
    // The check's text is kept as it reads (NULL would expand inside the macro).
    if (!menu || !item)
        ::oru::assertionFailed(ORU_ASSERT_TEXT(menu != NULL && item != NULL));
}

void DefaultSubMenu::popup(GuiVec2 position)
{
    _menu->popup(position);
}

void DefaultSubMenu::close()
{
    _menu->close();
}

IMenuItem* DefaultSubMenu::addItem(const text::FastString& text)
{
    return _menu->addItem(text);
}

IMenuItem* DefaultSubMenu::addCheckItem(const text::FastString& text)
{
    return _menu->addCheckItem(text);
}

// The new sub-menu hangs inside the wrapped menu, one level below this object, and is whatever
// that menu returns.
ISubMenu* DefaultSubMenu::addSubMenu(const text::FastString& text)
{
    return _menu->addSubMenu(text);
}

void DefaultSubMenu::addSeparator()
{
    _menu->addSeparator();
}

// The index counts positions in the wrapped menu, not in the parent menu that holds the entry. It
// is passed on unchanged, so the wrapped menu decides what an index past the end does.
IMenuItem* DefaultSubMenu::insertItem(std::uint32_t index, const text::FastString& text)
{
    return _menu->insertItem(index, text);
}

IMenuItem* DefaultSubMenu::insertCheckItem(std::uint32_t index, const text::FastString& text)
{
    return _menu->insertCheckItem(index, text);
}

ISubMenu* DefaultSubMenu::insertSubMenu(std::uint32_t index, const text::FastString& text)
{
    return _menu->insertSubMenu(index, text);
}

void DefaultSubMenu::insertSeparator(std::uint32_t index)
{
    _menu->insertSeparator(index);
}

std::uint32_t DefaultSubMenu::indexOf(const IMenuItem* item) const
{
    return _menu->indexOf(item);
}

IMenuItem* DefaultSubMenu::itemAt(std::uint32_t index) const
{
    return _menu->itemAt(index);
}

std::uint64_t DefaultSubMenu::count() const
{
    return _menu->count();
}

IMenuItem* DefaultSubMenu::takeItem(std::uint32_t index)
{
    return _menu->takeItem(index);
}

void DefaultSubMenu::removeItem(std::uint32_t index)
{
    _menu->removeItem(index);
}

void DefaultSubMenu::check()
{
    _item->check();
}

void DefaultSubMenu::uncheck()
{
    _item->uncheck();
}

// Acts on the entry alone; the items inside the wrapped menu are not touched.
void DefaultSubMenu::enable()
{
    _item->enable();
}

void DefaultSubMenu::disable()
{
    _item->disable();
}

GuiVec2 DefaultSubMenu::extent() const
{
    return _item->extent();
}

util::SharedPtr<LogicalImage> DefaultSubMenu::icon() const
{
    return _item->icon();
}

text::FastString DefaultSubMenu::text() const
{
    return _item->text();
}

MenuItemFont DefaultSubMenu::font() const
{
    return _item->font();
}

// The entry's own kind is reported, not a fixed KindSubMenu, whereas isSubMenu() answers true
// whatever was wrapped.
std::int32_t DefaultSubMenu::kind() const
{
    return _item->kind();
}

// Answers from the entry, so this is the menu the entry reports as its own; the content menu is
// reached through wrappedMenu().
IMenu* DefaultSubMenu::menu() const
{
    return _item->menu();
}

// Also asks the entry, so the result matches wrappedMenu() only if the entry itself has that menu
// as its sub-menu.
IMenu* DefaultSubMenu::subMenu() const
{
    return _item->subMenu();
}

ColorRGBAf DefaultSubMenu::textColor() const
{
    return _item->textColor();
}

void DefaultSubMenu::userData(std::uintptr_t& data) const
{
    _item->userData(data);
}

bool DefaultSubMenu::isCheckable() const
{
    return _item->isCheckable();
}

bool DefaultSubMenu::isChecked() const
{
    return _item->isChecked();
}

bool DefaultSubMenu::isEnabled() const
{
    return _item->isEnabled();
}

bool DefaultSubMenu::isSeparator() const
{
    return _item->isSeparator();
}

void DefaultSubMenu::setExtent(GuiVec2 extent)
{
    _item->setExtent(extent);
}

void DefaultSubMenu::setIcon(const util::SharedPtr<LogicalImage>& icon)
{
    _item->setIcon(icon);
}

void DefaultSubMenu::setFont(const MenuItemFont& font)
{
    _item->setFont(font);
}

void DefaultSubMenu::setMargins(GuiVec2 margins)
{
    _item->setMargins(margins);
}

void DefaultSubMenu::setText(const text::FastString& text)
{
    _item->setText(text);
}

void DefaultSubMenu::setTextColor(const ColorRGBAf& color)
{
    _item->setTextColor(color);
}

// The value is stored by the entry, so reading it through the wrapper or directly from the entry
// goes to the same place.
void DefaultSubMenu::setUserData(std::uintptr_t data)
{
    _item->setUserData(data);
}

} // namespace oru::gui

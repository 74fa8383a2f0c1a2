#pragma once
// The two faces of the toolkit's menus: a menu (IMenu) and one of its entries (IMenuItem). An entry
// that opens a further menu is both (ISubMenu); DefaultSubMenu joins an existing menu and an
// existing entry into one such object.

#include "gui/Event.h"
#include "gui/GuiGeometry.h"
#include "text/FastString.h"
#include "util/SharedPtr.h"
#include "util/Signal.h"

#include <cstdint>

namespace oru::gui {

class Font;
class LogicalImage;
class IMenuItem;
class ISubMenu;

// How an entry's text is drawn.
struct MenuItemFont
{
    util::SharedPtr<Font> font;
    ColorRGBAf color;
    std::int32_t flags = 0;
};

class IMenu
{
public:
    virtual ~IMenu();

    // Emitted with an EmptyEvent before the menu opens.
    util::Signal<EmptyEvent> OnAboutToOpen;

    virtual void popup(GuiVec2 position) = 0;
    // Hides the menu and its open sub-menus.
    virtual void close() = 0;
    virtual IMenuItem* addItem(const text::FastString& text) = 0;
    virtual IMenuItem* addCheckItem(const text::FastString& text) = 0;
    virtual ISubMenu* addSubMenu(const text::FastString& text) = 0;
    virtual void addSeparator() = 0;
    virtual IMenuItem* insertItem(std::uint32_t index, const text::FastString& text) = 0;
    virtual IMenuItem* insertCheckItem(std::uint32_t index, const text::FastString& text) = 0;
    virtual ISubMenu* insertSubMenu(std::uint32_t index, const text::FastString& text) = 0;
    virtual void insertSeparator(std::uint32_t index) = 0;
    // True when the menu hangs under an entry of another menu.
    virtual bool isSubMenu() const = 0;
    // All bits set when the item is not in the menu.
    virtual std::uint32_t indexOf(const IMenuItem* item) const = 0;
    virtual IMenuItem* itemAt(std::uint32_t index) const = 0;
    virtual std::uint64_t count() const = 0;
    virtual IMenuItem* takeItem(std::uint32_t index) = 0;
    virtual void removeItem(std::uint32_t index) = 0;
};

class IMenuItem
{
public:
    enum Kind : std::int32_t
    {
        KindNormal = 0,
        KindCheckable = 1,
        // A second checkable kind for menus of other looks; the generic menu never makes it.
        KindCheckableAlt = 2,
        KindSubMenu = 3,
        KindSeparator = 4,
    };

    virtual ~IMenuItem();

    // Emitted by the menu implementation when the user chooses the entry.
    util::Signal<MenuEvent> OnTriggered;
    // Emitted with an EmptyEvent before the entry's sub-menu opens.
    util::Signal<EmptyEvent> OnAboutToOpen;

    virtual void check() = 0;
    virtual void uncheck() = 0;
    virtual void enable() = 0;
    virtual void disable() = 0;
    virtual GuiVec2 extent() const = 0;
    virtual util::SharedPtr<LogicalImage> icon() const = 0;
    virtual text::FastString text() const = 0;
    virtual MenuItemFont font() const = 0;
    virtual std::int32_t kind() const = 0;
    virtual IMenu* menu() const = 0;
    virtual IMenu* subMenu() const = 0;
    virtual ColorRGBAf textColor() const = 0;
    virtual void userData(std::uintptr_t& data) const = 0;
    virtual bool isCheckable() const = 0;
    virtual bool isChecked() const = 0;
    virtual bool isEnabled() const = 0;
    virtual bool isSeparator() const = 0;
    virtual void setExtent(GuiVec2 extent) = 0;
    virtual void setIcon(const util::SharedPtr<LogicalImage>& icon) = 0;
    virtual void setFont(const MenuItemFont& font) = 0;
    virtual void setMargins(GuiVec2 margins) = 0;
    virtual void setText(const text::FastString& text) = 0;
    virtual void setTextColor(const ColorRGBAf& color) = 0;
    virtual void setUserData(std::uintptr_t data) = 0;
};

class ISubMenu : public IMenu, public IMenuItem
{
};

// A sub-menu made of a menu (its content) and an entry of the parent menu; it owns neither, and its
// own signals stay silent: the wrapped menu and entry emit theirs.
class DefaultSubMenu : public ISubMenu
{
public:
    DefaultSubMenu(IMenu* menu, IMenuItem* item);

    IMenu* wrappedMenu() const { return _menu; }
    IMenuItem* wrappedItem() const { return _item; }

    void popup(GuiVec2 position) override;
    void close() override;
    IMenuItem* addItem(const text::FastString& text) override;
    IMenuItem* addCheckItem(const text::FastString& text) override;
    ISubMenu* addSubMenu(const text::FastString& text) override;
    void addSeparator() override;
    IMenuItem* insertItem(std::uint32_t index, const text::FastString& text) override;
    IMenuItem* insertCheckItem(std::uint32_t index, const text::FastString& text) override;
    ISubMenu* insertSubMenu(std::uint32_t index, const text::FastString& text) override;
    void insertSeparator(std::uint32_t index) override;
    bool isSubMenu() const override { return true; }
    std::uint32_t indexOf(const IMenuItem* item) const override;
    IMenuItem* itemAt(std::uint32_t index) const override;
    std::uint64_t count() const override;
    IMenuItem* takeItem(std::uint32_t index) override;
    void removeItem(std::uint32_t index) override;

    void check() override;
    void uncheck() override;
    void enable() override;
    void disable() override;
    GuiVec2 extent() const override;
    util::SharedPtr<LogicalImage> icon() const override;
    text::FastString text() const override;
    MenuItemFont font() const override;
    std::int32_t kind() const override;
    IMenu* menu() const override;
    IMenu* subMenu() const override;
    ColorRGBAf textColor() const override;
    void userData(std::uintptr_t& data) const override;
    bool isCheckable() const override;
    bool isChecked() const override;
    bool isEnabled() const override;
    bool isSeparator() const override;
    void setExtent(GuiVec2 extent) override;
    void setIcon(const util::SharedPtr<LogicalImage>& icon) override;
    void setFont(const MenuItemFont& font) override;
    void setMargins(GuiVec2 margins) override;
    void setText(const text::FastString& text) override;
    void setTextColor(const ColorRGBAf& color) override;
    void setUserData(std::uintptr_t data) override;

private:
    IMenu* _menu;
    IMenuItem* _item;
};

} // namespace oru::gui

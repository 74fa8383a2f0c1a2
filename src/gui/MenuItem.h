#pragma once
// The model of the program's native menus: a menu is an ordered list of owned items, and every item
// is itself a menu whose items form its sub-menu. The window binding makes the native menus from it
// lazily; users hold Menu and MenuItem pointers only.

#include "gui/Event.h"
#include "gui/GuiGeometry.h"
#include "text/FastString.h"
#include "util/Function.h"
#include "util/SharedPtr.h"
#include "util/Signal.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace oru::imaging {
class Image;
}

namespace oru::gui {

class MenuItem;
class Widget;

// A keyboard shortcut: modifier bits (8 Ctrl, 16 Alt, 32 Shift) and a virtual-key code; 0 is none.
struct Shortcut
{
    std::uint32_t modifiers = 0;
    std::uint32_t key = 0;

    bool operator==(const Shortcut&) const = default;
};

class Menu
{
public:
    Menu();
    Menu(const Menu&) = delete;
    Menu& operator=(const Menu&) = delete;

    // Emitted before the menu is shown natively and after popup(); handlers refresh item states.
    util::Signal<Event> OnUpdate;

    virtual ~Menu();
    virtual MenuItem* addItem(const text::FastString& caption, const Shortcut& shortcut) = 0;
    // The caption is the path's last component.
    virtual MenuItem* addFileItem(const text::FastString& path, const Shortcut& shortcut);
    virtual void addSeparator() = 0;
    virtual void removeItem(MenuItem* item) = 0;
    virtual void removeAt(std::size_t index) = 0;
    // Out of range: an assertion, then std::out_of_range.
    virtual MenuItem* itemAt(std::size_t index) const;
    virtual std::uint64_t count() const;
    // Shows the menu at a position in the widget's coordinates; (-1e100, -1e100) is the mouse.
    virtual void doPopup(Widget* widget, GuiVec2 position) = 0;
    virtual void popup(Widget* widget, GuiVec2 position);
    // Refreshes the check and enabled states of the direct items from their providers.
    virtual void update();
    // Erases and deletes the item when it is one of ours; no native effect.
    virtual bool deleteItem(MenuItem* item);

    // The point that stands for "where the mouse is".
    static GuiVec2 mousePosition() { return GuiVec2(-1e100, -1e100); }

protected:
    std::vector<MenuItem*> _items;
};

class MenuItem : public Menu
{
public:
    explicit MenuItem(const Shortcut& shortcut = {});
    ~MenuItem() override;

    // Emitted when the item is chosen, with its check state at that moment.
    util::Signal<MenuEvent> OnActivated;

    void doPopup(Widget*, GuiVec2) override {}

    virtual bool isEnabled() const = 0;
    virtual void setEnabled(bool enabled) = 0;
    virtual bool isChecked() const = 0;
    virtual void setChecked(bool checked) = 0;
    virtual void invalidate() {}
    virtual text::FastString caption() const = 0;
    virtual void setCaption(const text::FastString& caption) = 0;
    // The item's index in its native parent menu.
    virtual std::uint32_t position() const = 0;
    virtual void setImage(const util::SharedPtr<imaging::Image>& image) = 0;
    // Emits the item's own OnUpdate; its sub-menu is about to open.
    virtual void emitUpdate();

    const Shortcut& shortcut() const { return _shortcut; }
    std::uint32_t commandId() const { return _commandId; }

    // Empty providers leave the item's stored state in charge.
    void setEnabledProvider(util::Function0<bool> provider) { _enabledProvider = std::move(provider); }
    void setTextProvider(util::Function0<text::FastString> provider) { _textProvider = std::move(provider); }
    void setCheckProvider(util::Function0<bool> provider) { _checkProvider = std::move(provider); }
    const util::Function0<bool>& enabledProvider() const { return _enabledProvider; }
    const util::Function0<text::FastString>& textProvider() const { return _textProvider; }
    const util::Function0<bool>& checkProvider() const { return _checkProvider; }

    // The check state a user sees: the provider's answer, else the stored state.
    bool effectiveChecked() const { return _checkProvider ? _checkProvider() : isChecked(); }
    bool effectiveEnabled() const { return _enabledProvider ? _enabledProvider() : isEnabled(); }

    // Emits OnActivated with the effective check state.
    void activate();

    // The live item with that command identifier, or null.
    static MenuItem* itemForCommand(std::uint32_t commandId);
    // Every live item in command order.
    static std::vector<MenuItem*> liveItems();

private:
    Shortcut _shortcut;
    std::uint32_t _commandId;
    std::uint32_t _reservedWord = 0;
    text::FastString _reservedText;
    util::Function0<bool> _enabledProvider;
    util::Function0<text::FastString> _textProvider;
    util::Function0<bool> _checkProvider;
};

} // namespace oru::gui

#pragma once
// A tab control whose tab buttons lie over the page and show only while the pointer is over the
// control: pages in a stacked layout, a row of tab buttons at the top with a translucent backing,
// both fading in and out with the hover. The buttons behave as a radio group.

#include "plugin/common/gui/helpsystem/WidgetRegistration.h"
#include "gui/Button.h"
#include "gui/StackedLayout.h"
#include "gui/Widget.h"
#include "util/SharedPtr.h"
#include "util/Signal.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace oru::plugin_common {


class SpecialTabControlButton : public gui::ToggleButton
{
public:
    SpecialTabControlButton();
    ~SpecialTabControlButton() override;

    // Not owned.
    gui::Widget* page = nullptr;
    // Emitted with page when the button becomes the checked one.
    util::Signal<gui::Widget*> pageSelected;

    void emitCheckedChanged() override;
};

class SpecialTabControl : public gui::Widget
{
public:
    SpecialTabControl();
    ~SpecialTabControl() override;

    // caption is already translated. The first tab stays the shown one.
    void addTab(gui::Widget* page, const text::FastString& caption);
    // A page number outside the tabs is reported and ignored.
    void selectTab(std::size_t pageNumber);

    virtual void layoutTabs();
    virtual void showPage(gui::Widget* page);

    void onResized() override;
    void styleChanged() override;
    void hoverEntered() override;
    void hoverLeft() override;

    gui::StackedLayout& pages() { return _pages; }
    gui::Widget& overlayBackground() { return _overlayBackground; }
    const std::vector<util::SharedPtr<SpecialTabControlButton>>& tabButtons() const { return _tabControls; }
    // The stacked layout's current page index, -1 without pages.
    int currentPageIndex() const;

protected:
    void registerHelp(gui::Widget* widget, const text::FastString& helpId);

    gui::StackedLayout _pages;
    gui::Widget _overlayBackground;
    std::vector<util::SharedPtr<SpecialTabControlButton>> _tabControls;
    std::vector<util::ScopedConnection> _connections;
    WidgetRegistration _helpRegistration;
};

} // namespace oru::plugin_common

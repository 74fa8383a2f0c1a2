#pragma once
// A row (or grid) of toggle buttons that the group lays out itself, each named after its position
// ("Left", "Center", "Right"). The plain group lets every button toggle on its own; the multi group
// keeps exactly one checked.

#include "gui/Button.h"
#include "gui/Widget.h"

#include <cstddef>
#include <vector>

namespace oru::gui {

class ToggleButtonGroupButton : public ToggleButton
{
public:
    explicit ToggleButtonGroupButton(const text::FastString& metricsName);

    // A part drawn over the whole button in its state (an icon-like picture); empty for none.
    void setOverlayPart(const text::FastString& part);
    const text::FastString& overlayPart() const { return _overlayPart; }

    void paintOverlay(Canvas& canvas) override;

private:
    text::FastString _overlayPart;
};

// Which button of a group changed, and to what.
struct ButtonToggle
{
    std::size_t index = 0;
    bool checked = false;
};

class ToggleButtonGroup : public Control
{
public:
    ToggleButtonGroup(std::size_t count, const text::FastString& partBase, bool positionSuffixes,
                      const text::FastString& metricsName);
    ~ToggleButtonGroup() override;

    // Inserts before index; a negative index or one not below the count appends.
    ToggleButtonGroupButton* addButton(int index = -1);
    // Deletes the button; one that is not in the group is ignored.
    void removeButton(ToggleButtonGroupButton* button);
    ToggleButtonGroupButton* button(std::size_t id) const;
    std::size_t count() const { return _buttons.size(); }
    // Checks button id only; an id not below the count unchecks all.
    void setCurrent(std::size_t id);
    void setChecked(std::size_t id, bool checked);
    bool isChecked(std::size_t id) const;
    void setCaption(const text::FastString& text, std::size_t id);
    void setColumns(std::size_t columns);
    std::size_t columns() const { return _columns; }
    double spacing() const { return _spacing; }

    GuiVec2 sizeHint() override;
    // Tool tips belong to the buttons.
    void setToolTip(const text::FastString& text) override;
    void onResized() override;
    void styleChanged() override;

    util::Signal<ButtonToggle> buttonToggled;

protected:
    std::vector<ToggleButtonGroupButton*> _buttons;

private:
    void renameButtons();
    void layoutButtons();

    text::FastString _partBase;
    bool _positionSuffixes;
    text::FastString _metricsName;
    double _spacing = 0.0;
    std::size_t _columns = 0;
};

class MultiToggleButtonGroup : public ToggleButtonGroup
{
public:
    MultiToggleButtonGroup(std::size_t count, const text::FastString& partBase, bool positionSuffixes,
                           const text::FastString& metricsName);

    void setOverlayPart(const text::FastString& part, std::size_t id);
    using ToggleButtonGroup::setToolTip;
    void setToolTip(const text::FastString& text, std::size_t id);

    // The index of the newly checked button.
    util::Signal<std::size_t> currentChanged;

private:
    void onButtonToggled(const ButtonToggle& t);

    bool _guard = false;
};

} // namespace oru::gui

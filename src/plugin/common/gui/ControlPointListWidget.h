#pragma once
// The side panel's list of control points: one row per ungrouped point and per group, with the
// effect switch, the name, the size and the selection switch; column icons above and the group,
// ungroup, duplicate and delete buttons below. The buttons only request; the editor relays the
// requests to the undoable overlay. The list follows every change of the set through its signals.

#include "gui/BoxLayout.h"
#include "gui/FrameLayout.h"
#include "guiext/zonepin/ControlPointSet.h"
#include "util/Signal.h"

#include <vector>

namespace oru::gui {
class Button;
class Checkbox;
class Label;
class Pusher;
} // namespace oru::gui

namespace oru::plugin_common {

class ControlPointNamer;
class SeparatorLine;

class ControlPointListWidget : public gui::FrameLayout
{
public:
    class ControlPointListItem : public gui::Widget
    {
    public:
        ControlPointListItem(const guiext::ControlPointPtr& point, const text::FastString& name);
        ~ControlPointListItem() override;

        void onResized() override;
        void childResized(gui::Widget* child) override;

        void setHighlighted(bool highlighted);
        void setSizePercent(int percent);
        const guiext::ControlPointPtr& controlPoint() const { return _controlPoint; }
        void setName(const text::FastString& name);
        text::FastString name() const;
        void setEffectChecked(bool on);
        bool isEffectChecked() const;
        void setSelectionChecked(bool on);
        bool isSelectionChecked() const;
        text::FastString sizeText() const;
        bool isHighlighted() const { return _highlighted; }
        util::Connection connectNameClicked(util::Function0<void> slot);
        util::Connection connectEffectUserChanged(util::Function0<void> slot);

        gui::Checkbox* effectBox() const { return _effectBox; }
        gui::Button* nameButton() const { return _nameButton; }
        gui::Label* sizeLabel() const { return _sizeLabel; }
        gui::Checkbox* selectionBox() const { return _selectionBox; }

    private:
        void placeRightColumn();
        void onSelectionBox(bool shown);
        void onParamChanged(const text::FastString& name);

        guiext::ControlPointPtr _controlPoint;
        gui::Checkbox* _effectBox;
        gui::Button* _nameButton;
        gui::Label* _sizeLabel;
        gui::Checkbox* _selectionBox;
        bool _selectionShown = false;
        bool _highlighted = false;
        std::vector<util::ScopedConnection> _connections;
    };

    class ButtonGroup : public gui::Widget
    {
    public:
        ButtonGroup();
        ~ButtonGroup() override;
        void onResized() override;
        void setGroupEnabled(bool on);
        void setUngroupEnabled(bool on);
        void setDeleteEnabled(bool on);
        void setDuplicateEnabled(bool on);

        gui::Pusher* groupButton() const { return _groupButton; }
        gui::Pusher* ungroupButton() const { return _ungroupButton; }
        gui::Pusher* deleteButton() const { return _deleteButton; }
        gui::Pusher* duplicateButton() const { return _duplicateButton; }

    private:
        gui::Pusher* _groupButton;
        gui::Pusher* _ungroupButton;
        gui::Pusher* _deleteButton;
        gui::Pusher* _duplicateButton;
    };

    class IconGroup : public gui::Widget
    {
    public:
        IconGroup();
        ~IconGroup() override;
        void onResized() override;
        void setIconsEnabled(bool on);

        gui::Pusher* sizeIcon() const { return _sizeIcon; }
        gui::Pusher* selectionIcon() const { return _selectionIcon; }
        gui::Pusher* effectIcon() const { return _effectIcon; }

    private:
        gui::Pusher* _sizeIcon;
        gui::Pusher* _selectionIcon;
        gui::Pusher* _effectIcon;
    };

    // Rows on alternating bands that continue below the last row.
    class AlternatingBoxLayout : public gui::BoxLayout
    {
    public:
        void paint(gui::Canvas& canvas) override;
    };

    explicit ControlPointListWidget(const util::SharedPtr<guiext::ControlPointSet>& set);
    ~ControlPointListWidget() override;

    bool keyDown(gui::KeyEvent& e) override;
    void setSectionName(const text::FastString& name) { _sectionName = name; }
    const text::FastString& sectionName() const { return _sectionName; }
    // Sets every row's selection box to the opposite of `hidden`.
    void setAllSelectionsShown(bool hidden);
    void removeAllControlPoints();

    // What the user's clicks run, after the click event (through the main-thread caller).
    void nameClicked(const guiext::ControlPointPtr& point);
    void effectClicked(const guiext::ControlPointPtr& point, bool on);
    void switchAllEffects();
    void toggleAllSelections();

    const std::vector<util::SharedPtr<ControlPointListItem>>& items() const { return _items; }
    ControlPointListItem* itemOf(const guiext::ControlPointPtr& point) const;
    const util::SharedPtr<ControlPointListItem>& anchorItem() const { return _anchorItem; }
    ButtonGroup* buttonGroup() const { return _buttonGroup; }
    IconGroup* iconGroup() const { return _iconGroup; }
    AlternatingBoxLayout* rowLayout() const { return _rowLayout; }

    util::Signal<> duplicateRequested;
    util::Signal<> deleteRequested;
    util::Signal<> groupRequested;
    util::Signal<> ungroupRequested;

private:
    void rebuild();
    void onPointAdded(const guiext::ControlPointPtr& point);
    void onPointRemoved(const guiext::ControlPointPtr& point);
    void addRow(const guiext::ControlPointPtr& point, ControlPointNamer& namer, bool selected);
    text::FastString rowName(const guiext::ControlPointPtr& point, ControlPointNamer& namer) const;
    void relayoutRows();
    void updateButtons();
    void applyEffect(const util::SharedPtr<guiext::ControlPointSet>& set, const guiext::ControlPointPtr& point,
                     bool on);

    util::WeakPtr<guiext::ControlPointSet> _controlPointSet;
    ButtonGroup* _buttonGroup;
    IconGroup* _iconGroup;
    SeparatorLine* _separator;
    std::vector<util::SharedPtr<ControlPointListItem>> _items;
    AlternatingBoxLayout* _rowLayout;
    util::SharedPtr<ControlPointListItem> _anchorItem;
    text::FastString _sectionName;
    std::vector<util::ScopedConnection> _connections;
};

} // namespace oru::plugin_common

/*
 * Links a bound ControlPointSet to a layer of point widgets and turns editing commands into
 * changes of that set. A command usually asks a query such as canDelete or canDuplicate first,
 * takes its points from the set's selection, and then works through virtual calls. Adding, copying
 * and grouping are bracketed by beginStructuralChange and endStructuralChange, while value, centre
 * and delete edits each have a virtual method of their own. The flags word, the shown state and
 * the partner overlay together decide which commands are allowed. Commands that need the set
 * return early while none is bound.
 */
#pragma once
// The transparent widget over the preview that shows and edits the control points of one set:
// one point widget per point, add mode, rubber band, moving, copying, duplicating, grouping and
// deleting. Every change of the set goes through a few virtual operations, so that a subclass
// can turn them into undoable commands.

#include "gui/ICutCopyPaste.h"
#include "gui/IDelete.h"
#include "gui/ISelectAll.h"
#include "gui/Widget.h"
#include "guiext/IOnImageControl.h"
#include "guiext/zonepin/ControlPointSet.h"
#include "guiext/zonepin/ControlPointWidget.h"
#include "util/Signal.h"

#include <vector>

namespace oru::guiext {

// Parameter changes made on the image; carried by the overlay for the dial look's feedback.
class ParamModificationUI
{
public:
    util::Signal<> modificationStarted;
    util::Signal<std::pair<text::FastString, double>> parameterModified;
    util::Signal<> modificationFinished;
};

// Codes of the structural changes reported before and after they happen.
enum ControlPointChange : int
{
    Add = 0,
    AddFromTemplate = 1,
    Duplicate = 2,
    DragCopy = 3,
    Group = 4,
    Ungroup = 5,
};

// Optional mapping between normalized image positions and the positions the overlay shows.
class ICoordinateMapper
{
public:
    virtual ~ICoordinateMapper() = default;
    virtual gui::GuiVec2 scale() = 0;
    virtual gui::GuiVec2 map(gui::GuiVec2 p) = 0;
    virtual gui::GuiVec2 unmap(gui::GuiVec2 p) = 0;
};

// Several base interfaces ask for the same action under different names, so the inline overrides
// forward to one implementation: deleteSelected to deleteSelection, refresh to onResized,
// setVisible to setShown. Change the target, not the forwarder, to keep them in step.
class ControlPointOverlay : public gui::Widget,
                           public gui::ICutCopyPaste,
                           public gui::IDelete,
                           public gui::ISelectAll,
                           public IOnImageControl,
                           public ParamModificationUI,
                           public ICpCoordinateChecker
{
public:
    using Filter = ControlPointSet::Filter;

    // Bits of the flags word that the overlay reads itself.
    enum Flags : int
    {
        // Lets canDelete succeed even when neither this overlay nor its partner is shown.
        DeleteWhenHidden = 0x01,
        // Refuses copy, paste, delete and duplicate through their can... queries. Values can still
        // be set and reset, since those leave the number of points alone. The bits combine: 0x24
        // is FixedCount with NoGrouping.
        FixedCount = 0x04,
        ModificationFeedback = 0x10,
        // Makes groupSelection and ungroupSelection return before they report or change anything.
        NoGrouping = 0x20,
        NoArrowKeys = 0x80,
    };

    ControlPointOverlay();
    ~ControlPointOverlay() override;

    // Widget.
    bool hitTest(gui::GuiVec2 p) const override;
    void paint(gui::Canvas& canvas) override;
    void onResized() override;
    void onMoved() override;
    bool keyDown(gui::KeyEvent& e) override;
    bool mouseDown(gui::MouseButtonEvent& e) override;
    bool mouseUp(gui::MouseButtonEvent& e) override;
    bool dragMove(gui::MouseEvent& e) override;
    bool dragStart(gui::MouseEvent& e) override;
    bool dragEnd(gui::MouseEvent& e) override;
    void parentChanged(gui::Widget* newParent) override;
    void viewportChanged(gui::GenericViewport* newViewport) override;

    // Edits that a subclass may record.
    virtual void setSelectedValue(const text::FastString& name, float value);
    // Writes the declared defaults through setValue, one call for each displayed parameter, so an
    // override of setValue sees each of them.
    virtual void resetSelection();
    virtual void deleteControlPoints(const ControlPointSelection& points);
    // Writes one parameter to those of the given points that belong to the bound set; other points
    // are ignored.
    virtual void setValue(const ControlPointSelection& points, const text::FastString& name, float value);
    virtual void setCenters(const std::vector<ControlPointPtr>& points, const std::vector<gui::GuiVec2>& centers);
    // One edit step is complete.
    virtual void finishEdit() {}
    // The empty hook that the default beginStructuralChange forwards to. Override this one to be
    // told of a change, and the method below to replace the forwarding itself.
    virtual void onBeginStructuralChange(const ControlPointSelection& selection, ControlPointChange kind,
                                         const ControlPointSelection& points);
    virtual void beginStructuralChange(const ControlPointSelection& selection, ControlPointChange kind,
                                       const ControlPointSelection& points);
    virtual void onEndStructuralChange(const ControlPointSelection& selection, ControlPointChange kind,
                                       const ControlPointSelection& points);
    virtual void endStructuralChange(const ControlPointSelection& selection, ControlPointChange kind,
                                     const ControlPointSelection& points);

    // Edit interfaces.
    void copy() override;
    void paste() override;
    bool canCopy() override;
    bool canPaste() override;
    void deleteSelected() override { deleteSelection(); }
    bool canDeleteSelected() override { return canDelete(); }
    // Checks canDelete and then hands the selection to the virtual deleteControlPoints, so a
    // subclass that records deletions needs to override only that method.
    void deleteSelection();
    bool canDelete();
    void selectAll() override;
    bool canSelectAll() override;
    void selectNone() override;
    bool canSelectNone() override { return hasSelection(); }
    bool hasSelection();

    // On-image control: the layout notification, show or hide and the widget queries.
    void refresh() override { onResized(); }
    void setVisible(bool shown) override { setShown(shown); }
    bool isVisible() const override { return isShown(); }
    void setShown(bool shown);
    // Reports the _active field, which isVisible and the canDelete test of a partner overlay read
    // as well.
    bool isShown() const { return _active; }
    gui::Widget* widget() override { return this; }
    gui::Widget* controlWidget() override { return this; }
    void setSharedData(util::SharedPtr<void> data) override;
    void setCoordinateMapper(const util::SharedPtr<ICoordinateMapper>& mapper);

    // Coordinate checker of the point widgets.
    void validRect(gui::GuiRect& rect) override { rect = validRect(); }
    bool isValidPosition(gui::GuiVec2 point) override;
    // The overload that fills a reference copies this result, so both give the same rectangle.
    gui::GuiRect validRect();

    // Binding and settings.
    void setControlPointSet(const util::SharedPtr<ControlPointSet>& set);
    const util::SharedPtr<ControlPointSet>& controlPointSet() const { return _controlPointSet; }
    void setFilter(const util::SharedPtr<Filter>& filter);
    void setFlags(int flags);
    int flags() const { return _flags; }
    // Links two overlays. While this one is hidden, its canDelete can still succeed because the
    // partner is shown.
    static void setPartner(ControlPointOverlay* a, ControlPointOverlay* b);
    void setIgnoreClicks(bool ignore) { _ignoreClicks = ignore; }
    void setOwnCursor(bool enabled, int cursor);

    // Editing.
    void setAddMode(bool active);
    // The template is the XML text of a point; paste passes the clipboard here instead of
    // inserting a point itself.
    void setAddMode(bool active, const text::FastString& addTemplate);
    bool isAddMode() const { return _addMode; }
    void duplicateSelection();
    // Tests only the flags and the room left in the set, so it can be true with nothing selected.
    bool canDuplicate();
    void groupSelection();
    void ungroupSelection();
    void setExpanded(bool expanded);
    bool isExpanded() const { return _expanded; }

    // Queries.
    bool fixedCpCount() const { return (_flags & FixedCount) != 0; }
    gui::GuiVec2 imageSize();
    // duplicateSelection relies on this and imageToView as a pair: it converts a position to view
    // units, shifts it there and converts it back.
    gui::GuiVec2 viewToImage(gui::GuiVec2 p);
    gui::GuiVec2 imageToView(gui::GuiVec2 p);
    gui::GuiVec2 imageExtentToView(gui::GuiVec2 v);
    const std::vector<ControlPointWidget*>& widgets() const { return _widgets; }
    ControlPointWidget* widgetOf(const ControlPointPtr& point) const;
    const text::FastString& clipboard() const { return _clipboard; }
    bool isRubberBandActive() const { return _rubberBandActive; }
    gui::Widget* addLayer() const { return _addLayer; }

    util::Signal<> addStarted;
    util::Signal<> addFinished;
    util::Signal<gui::MouseButtonEvent> pointAddedByClick;
    util::Signal<gui::MouseButtonEvent> backgroundPressed;
    util::Signal<bool> addModeChanged;
    util::Signal<std::pair<ControlPointPtr, bool>> selectionChanged;
    util::Signal<> dragStarted;
    util::Signal<> dragFinished;
    util::Signal<gui::GuiVec2> pointMoved;

protected:
    void createWidget(const ControlPointPtr& point);
    void destroyWidgets();
    void placeWidget(ControlPointWidget* widget);
    void placeAllWidgets();
    void layOutAddLayer();
    void focusWidgetOf(const ControlPointPtr& point);
    void moveWidgets(gui::GuiVec2 delta, ControlPointWidget* widget);
    bool nudgeActive(gui::GuiVec2 direction, const gui::KeyEvent& e);
    // Must be followed by dragCopyEnd, which reports the end of the change begun here and clears
    // the remembered source.
    void dragCopyStart(ControlPointWidget* widget);
    void dragCopyEnd(ControlPointWidget* widget);
    void showContextMenu();
    void applyExpanded(bool expanded);
    void onViewportKey(const gui::KeyEvent& e);
    void onViewportKeyUp(const gui::KeyEvent& e);
    void onValueTracking(ControlPointWidget* widget, const ControlPointValue& value);
    void onSlidersReleased();
    void backgroundPress(const gui::MouseButtonEvent& e, bool& handled);
    // The application's warning sound; tests count it.
    virtual void beep();

    util::ScopedConnection _parentConnection;
    util::ScopedConnection _keyPressedConnection;
    util::ScopedConnection _keyReleasedConnection;
    util::SharedPtr<ControlPointSet> _controlPointSet;
    util::SharedPtr<Filter> _boundFilter;
    // Held as scoped connections, so clearing the vector disconnects them all.
    std::vector<util::ScopedConnection> _setConnections;
    std::vector<ControlPointWidget*> _widgets;
    gui::Widget* _widgetLayer = nullptr;
    gui::Widget* _addLayer = nullptr;
    // Set from dragCopyStart until dragCopyEnd. It stays set when the paste fails, which is how
    // dragCopyEnd knows that a begun change still has to be closed.
    ControlPointPtr _dragCopySource;
    bool _addMode = false;
    bool _rubberBandEnabled = true;
    int _rubberBandModifiers = 0;
    bool _ignoreClicks = false;
    bool _rubberBandActive = false;
    // True from just before the paste until dragCopyEnd, but dropped at once if no copy came out
    // of it.
    bool _dragCopying = false;
    bool _active = false;
    bool _expanded = false;
    int _flags = 0;
    gui::GuiVec2 _rubberBandStart{0.0, 0.0};
    gui::GuiVec2 _rubberBandFrom{0.0, 0.0};
    gui::GuiVec2 _rubberBandTo{0.0, 0.0};
    // A plain pointer that may be null, so it is tested before its _active is read.
    ControlPointOverlay* _partner = nullptr;
    util::SharedPtr<ICoordinateMapper> _coordinateMapper;
    // XML text of a single point, kept in this overlay. Empty means that there is nothing to
    // paste.
    text::FastString _clipboard;
    text::FastString _addTemplate;
    gui::ColorRGBAf _rubberBandColor1{1.0f, 1.0f, 1.0f, 1.0f};
    double _rubberBandWidth1 = 1.0;
    gui::ColorRGBAf _rubberBandColor2{1.0f, 1.0f, 1.0f, 1.0f};
    double _rubberBandWidth2 = 1.0;
    int _cursor = 0;
    bool _ownCursor = false;
};

} // namespace oru::guiext

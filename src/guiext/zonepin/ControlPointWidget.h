#pragma once
// One control point on the image: a knob on the point's position and beside it a panel with one
// slider per shown value, a twirler that folds the rarer values away and connector lines. The
// widget only reports what the user did; its overlay turns the reports into edits. Selection and
// the active point are the one thing it changes itself.

#include "gui/FrameLayout.h"
#include "guiext/zonepin/ControlPointSet.h"
#include "util/Function.h"
#include "util/Signal.h"

#include <utility>
#include <vector>

namespace oru::gui {
class ToggleButton;
class WidgetAnimation;
} // namespace oru::gui

namespace oru::guiext {

class IControlPointSlider;

// Tells a point widget where on its parent a knob centre may lie.
class ICpCoordinateChecker
{
public:
    virtual ~ICpCoordinateChecker() = default;
    virtual void validRect(gui::GuiRect& rect) = 0;
    virtual bool isValidPosition(gui::GuiVec2 point) = 0;
};

// Canvas line helpers shared by the control-point widgets and the editor shell.
void drawLine(gui::Canvas& canvas, double x1, double y1, double x2, double y2, const gui::ColorRGBAf& color);
void drawTwoToneLine(gui::Canvas& canvas, double x1, double y1, double x2, double y2,
                     const gui::ColorRGBAf& upperColor, const gui::ColorRGBAf& color);
void drawConnector(gui::Canvas& canvas, double x1, double y1, double x2, double y2);
// The size on screen of one unit of t, without the sign of a mirror.
gui::GuiVec2 absScale(const gui::GuiTransform& t);

class ControlPointWidget;

// A knob drag: the move of the knob centre in the parent's coordinates; moveSelection moves every
// selected point (Shift held at the press), else only the widget's own.
struct ControlPointDrag
{
    gui::GuiVec2 delta;
    ControlPointWidget* widget = nullptr;
    bool moveSelection = false;
};

// A per-point parameter name with a value.
using ControlPointValue = std::pair<text::FastString, float>;

class ControlPointWidget : public gui::FrameLayout
{
public:
    // Bits of the overlay's flags word that the widget reads.
    enum Flags : int
    {
        ShowWhenGroupSelected = 0x01,
        EmptyKnobImage = 0x04,
        InkWhileSizing = 0x08,
        DialLook = 0x10,
        ContextMenu = 0x40,
    };

    class Dragger : public gui::Widget
    {
    public:
        explicit Dragger(ControlPointWidget* owner);
        ~Dragger() override;

        void paint(gui::Canvas& canvas) override;
        bool keyDown(gui::KeyEvent& e) override;
        bool keyUp(gui::KeyEvent& e) override;
        void mouseEnter(gui::MouseEvent& e) override;
        bool mouseDown(gui::MouseButtonEvent& e) override;
        bool mouseUp(gui::MouseButtonEvent& e) override;
        bool dragStart(gui::MouseEvent& e) override;
        bool dragMove(gui::MouseEvent& e) override;
        bool dragEnd(gui::MouseEvent& e) override;
        void focusIn() override;
        void focusOut() override;
        void viewportChanged(gui::GenericViewport* viewport) override;

        bool isLeftDown() const { return _leftDown; }
        int modifiersAtPress() const { return _modifiersAtPress; }
        bool isDragging() const { return _dragging; }
        bool shiftAtPress() const { return _shiftAtPress; }
        bool isDuplicating() const { return _duplicating; }
        void setFlags(int flags) { _flags = flags; }

        util::Signal<gui::MouseButtonEvent> pressed;
        util::Signal<gui::MouseButtonEvent> clicked;
        util::Signal<gui::MouseButtonEvent> rightReleased;

    private:
        void updateCursor(std::uint32_t modifiers);

        ControlPointWidget* _owner;
        bool _leftDown = false;
        bool _dragging = false;
        bool _shiftAtPress = false;
        bool _duplicating = false;
        bool _dragged = false;
        int _modifiersAtPress = 0;
        gui::GuiVec2 _grabOffset{0.0, 0.0};
        int _flags = 0;
    };

    explicit ControlPointWidget(ICpCoordinateChecker* checker);
    ~ControlPointWidget() override;

    void paint(gui::Canvas& canvas) override;
    void onResized() override;
    bool keyDown(gui::KeyEvent& e) override;
    bool keyUp(gui::KeyEvent& e) override;
    void setFocus() override;

    void setFlags(int flags);
    int flags() const { return _flags; }
    void setControlPoint(ControlPointSet* set, util::SharedPtr<ControlPoint> point);
    void replaceControlPoint(util::SharedPtr<ControlPoint> point);
    static void linkPartners(ControlPointWidget* a, ControlPointWidget* b);
    ControlPointWidget* partner() const { return _partner; }
    const util::SharedPtr<ControlPoint>& controlPoint() const { return _point; }

    // Knob centre in the parent's coordinates, through the current or the target transform.
    gui::GuiVec2 knobCenter();
    gui::GuiVec2 targetKnobCenter();
    void placeKnobAt(gui::GuiVec2 point);
    void constrainMove(gui::GuiVec2& delta);
    void updateVisibility(bool show, gui::WidgetAnimation* animation);
    void refresh();
    bool isSizeIndicatorShown();
    static void setSlidersTint(ControlPointWidget* widget, const gui::ColorRGBAf& color);

    gui::GuiRect validRect();
    bool isKnobOnImage();
    bool canAddPoint() const;

    gui::ToggleButton* twirler() const { return _twirler; }
    Dragger* dragger() const { return _dragger; }
    bool isMirroredVertically() const { return _mirroredVertically; }
    int activeSlider() const { return _activeSlider; }
    const std::vector<gui::Widget*>& sliderWidgets() const { return _sliderWidgets; }
    const std::vector<IControlPointSlider*>& sliders() const { return _sliders; }

    util::Signal<bool> expandedChanged;
    util::Signal<> dragStarted;
    util::Signal<> dragFinished;
    util::Signal<ControlPointDrag> dragMoved;
    util::Signal<ControlPointWidget*> duplicateStarted;
    util::Signal<ControlPointWidget*> duplicateFinished;
    util::Signal<ControlPointValue> valueChanged;
    util::Signal<ControlPointValue> displayValueChanged;
    util::Signal<> editFinished;
    util::Signal<> knobPressed;
    util::Signal<ControlPointValue> valueTracking;
    util::Signal<> slidersReleased;
    util::Signal<> contextMenuRequested;

private:
    friend class Dragger;

    bool isDialLook() const { return (_flags & DialLook) != 0; }
    bool isAttached() const { return _cpset && _point && !_point->isRemoved(); }
    bool isGroupChild() const;
    void rebuildSliders();
    void clearSliders();
    void onPressed(const gui::MouseButtonEvent& e);
    void onClicked(const gui::MouseButtonEvent& e);
    void onRightReleased(const gui::MouseButtonEvent& e);
    void onTwirler(bool checked);
    void onParamChanged(const text::FastString& name);
    void onSetSelectionChanged(const util::SharedPtr<ControlPoint>& point);
    void onStructureChanged();
    void onSliderValue(int index, double value);
    void onSliderActivated(int index);
    void onSliderReleased(int index);
    void replace();
    gui::GuiVec2 knobCenterThrough(const gui::GuiTransform& t) const;

    ControlPointSet* _cpset = nullptr;
    util::SharedPtr<ControlPoint> _point;
    gui::ToggleButton* _twirler = nullptr;
    ControlPointWidget* _partner = nullptr;
    bool _mirroredVertically = false;
    bool _pressSelected = false;
    bool _lastShow = false;
    int _flags = 0;
    int _activeSlider = -1;
    std::vector<gui::Widget*> _sliderWidgets;
    std::vector<IControlPointSlider*> _sliders;
    Dragger* _dragger = nullptr;
    util::Function0<bool> _sizeSliderActive;
    std::vector<util::ScopedConnection> _pointConnections;
    std::vector<util::ScopedConnection> _sliderConnections;
    gui::FrameLayout* _innerLayout = nullptr;
    ICpCoordinateChecker* _checker;
};

} // namespace oru::guiext

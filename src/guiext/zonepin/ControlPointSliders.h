#pragma once
// The sliders of a point widget: a thin line with a handle in the standard look, a small dial with
// a pop-up label in the dial look. They only show and report values; the point widget binds them.

#include "gui/DialSlider.h"
#include "gui/Label.h"
#include "gui/Slider.h"
#include "guiext/zonepin/ControlPointSet.h"
#include "util/Signal.h"

#include <memory>

namespace oru::guiext {

class IControlPointSlider
{
public:
    virtual ~IControlPointSlider() = default;
    virtual void setFlags(int flags) = 0;
    virtual const ControlPointParameter& parameter() const = 0;
    virtual ControlPointParameter& parameter() = 0;
    virtual bool isInUse() = 0;
    // A slider of the point has come into use; isActive tells whether it is this one.
    virtual void setActive(bool isActive) = 0;
    virtual void leaveActive() = 0;
    // Where the point widget's connector line meets the slider, in slider coordinates.
    virtual double connectorAnchorX();
    virtual double connectorAnchorY();
};

class ControlPointSlider : public gui::Slider, public IControlPointSlider
{
public:
    explicit ControlPointSlider(const ControlPointParameter& parameter);
    ~ControlPointSlider() override;

    void setFocus() override;
    gui::GuiVec2 sizeHint() override;
    bool hitTest(gui::GuiVec2 p) const override;
    void paint(gui::Canvas& canvas) override;
    bool mouseDown(gui::MouseButtonEvent& e) override;
    bool mouseUp(gui::MouseButtonEvent& e) override;
    void focusEnteredSubtree() override;
    void focusLeftSubtree() override;
    void viewportChanged(gui::GenericViewport* viewport) override;

    void setFlags(int flags) override;
    const ControlPointParameter& parameter() const override { return _parameter; }
    ControlPointParameter& parameter() override { return _parameter; }
    bool isInUse() override { return isDragging(); }
    void setActive(bool isActive) override;
    void leaveActive() override;
    double connectorAnchorX() override;
    double connectorAnchorY() override;

    bool isShownInPanel() const { return _shown; }
    bool isActiveMode() const { return _activeMode; }
    // Track position of a value, as the toolkit slider places its thumb centre.
    double trackPosition(double value) const;
    // The texts and boxes the slider draws; exposed so that tests can read what a person sees.
    text::FastString labelText();
    gui::GuiRect labelBox();
    text::FastString valueText() const;
    gui::GuiRect valueBox() const;
    bool showsValueText();

private:
    bool focusInside() const;
    bool hovered() const;
    void drawTextOnBackground(gui::Canvas& canvas, const text::FastString& text, const gui::GuiRect& box);

    ControlPointParameter _parameter;
    bool _shown = true;
    bool _activeMode = false;
    bool _pressAccepted = false;
    int _flags = 0;
};

class SliderLabel : public gui::Label
{
public:
    SliderLabel();
    void paint(gui::Canvas& canvas) override;
};

class ControlPointDialSlider : public gui::DialSlider, public IControlPointSlider
{
public:
    explicit ControlPointDialSlider(const ControlPointParameter& parameter);
    ~ControlPointDialSlider() override;

    gui::GuiVec2 sizeHint() override;
    void onResized() override;
    bool mouseMove(gui::MouseEvent& e) override;
    void focusOut() override;
    void styleChanged() override;
    // Fades the label out when the dial fades.
    void fadeOutLabel();

    void setFlags(int flags) override;
    const ControlPointParameter& parameter() const override { return _parameter; }
    ControlPointParameter& parameter() override { return _parameter; }
    bool isInUse() override { return isDragging(); }
    void setActive(bool isActive) override;
    void leaveActive() override;

    SliderLabel* label() const { return _label.get(); }

    util::Signal<> focusLost;

private:
    void placeLabel();

    ControlPointParameter _parameter;
    bool _shown = true;
    bool _activeMode = false;
    int _flags = 0;
    std::unique_ptr<SliderLabel> _label;
    text::FastString _labelStyle{"CPSliderLabel"};
    gui::GuiVec2 _labelMinimumSize{80.0, 28.0};
};

} // namespace oru::guiext

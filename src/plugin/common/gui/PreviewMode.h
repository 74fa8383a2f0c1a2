#pragma once
// How the before/after pane arranges the photograph: one image, one image cut by a split line, or
// two copies side by side. A mode is a small immutable value shared by pointer; a change of layout
// or orientation asks the current mode for a new one, which carries over the settings that still
// apply. Only the split ratio changes in place while the user drags the line. The pane's split line
// and rotate button are referred to weakly: every operation on them does nothing once they are gone.

#include "gui/GuiGeometry.h"
#include "text/FastString.h"
#include "util/SharedPtr.h"

namespace oru::gui {
class Canvas;
class Style;
class Widget;
} // namespace oru::gui

namespace oru::plugin_common {

class SplitLineWidget;

// The two views the pane shows; areas are in pane coordinates, offsets shift a view's picture
// within its area. imageRect is the input: the image at the current zoom, centred on (0, 0).
struct PreviewViews
{
    gui::GuiRect firstArea;
    gui::GuiVec2 firstOffset{0.0, 0.0};
    gui::GuiRect secondArea;
    gui::GuiVec2 secondOffset{0.0, 0.0};
    gui::GuiRect imageRect;
};

class PreviewMode
{
public:
    enum Family : int
    {
        SingleFamily = 0,
        SplitFamily = 1,
        SideBySideFamily = 2,
    };

    using SplitLinePtr = util::WeakPtr<SplitLineWidget>;
    using ButtonPtr = util::WeakPtr<gui::Widget>;

    PreviewMode(const PreviewMode&) = delete;
    PreviewMode& operator=(const PreviewMode&) = delete;

    virtual bool hasRotateButton() const = 0;
    virtual void styleRotateButton(gui::Widget& button) const = 0;
    // A new mode of the same class with these widgets and this mode's settings.
    virtual util::SharedPtr<PreviewMode> withWidgets(const SplitLinePtr& splitLine,
                                                     const ButtonPtr& rotateButton) const = 0;
    virtual int id() const = 0;
    // Styles the rotate button, then shows it above the split line or hides it.
    void updateRotateButton() const;
    virtual void updateSplitLine() const = 0;
    virtual double clampSplitPosition(double position, const gui::GuiRect& r) const = 0;
    virtual ~PreviewMode();
    virtual int family() const = 0;
    // The mode of the other orientation.
    virtual util::SharedPtr<PreviewMode> rotated() const = 0;
    virtual bool showsTwoImages() const = 0;
    // Style part of the history slider's knob in this mode.
    virtual text::FastString knobStyleName() const = 0;
    // The size one image may take in a pane of this size.
    virtual gui::GuiVec2 imageAreaSize(gui::GuiVec2 paneSize) const = 0;
    virtual void positionRotateButton(gui::GuiVec2 paneSize, bool animate) const = 0;
    virtual void updateRatioFromSplitLine(const gui::GuiRect& r) = 0;
    void placeSplitLine(const gui::GuiRect& r, bool animate) const;
    virtual double splitLinePosition(const gui::GuiRect& r) const = 0;
    virtual void drawShadows(gui::Canvas& canvas, const text::FastString& stateName, gui::Style& style,
                             gui::Widget* first, gui::Widget* second) const = 0;
    virtual void computeViews(PreviewViews& views, gui::GuiVec2 paneSize, gui::GuiVec2 imageSize) const = 0;
    void clampSplitLine(const gui::GuiRect& r) const;

    // A new mode of the family built from this one: 1 the divide mode of the remembered
    // orientation, 2 the side-by-side mode of the remembered orientation, else single view. A new
    // object also when the family stays.
    util::SharedPtr<PreviewMode> modeOfFamily(int family) const;
    // A new mode of the class with this id (0 to 4) built from current; other ids throw "Bad Input".
    static util::SharedPtr<PreviewMode> create(const PreviewMode& current, int id);
    // The application's initial mode: single view, defaults, no widgets.
    static util::SharedPtr<PreviewMode> makeSinglePreviewMode();

    bool divideHorizontal() const { return _divideHorizontal; }
    bool sideBySideHorizontal() const { return _sideBySideHorizontal; }
    double ratio() const { return _ratio; }
    util::SharedPtr<SplitLineWidget> splitLine() const { return _splitLine.lock(); }
    util::SharedPtr<gui::Widget> rotateButton() const { return _rotateButton.lock(); }

protected:
    PreviewMode() = default;
    // Takes other's widgets; the settings are the caller's.
    PreviewMode(const PreviewMode& other, bool divideHorizontal, bool sideBySideHorizontal, double ratio);
    PreviewMode(const PreviewMode& other, const SplitLinePtr& splitLine, const ButtonPtr& rotateButton);
    // What every final class runs once it is built.
    void applyToWidgets() const;
    // The split ratio to carry over from other: its own when other is of class id, else the middle.
    static double ratioFrom(const PreviewMode& other, int id);

    bool _divideHorizontal = false;
    bool _sideBySideHorizontal = true;
    double _ratio = 0.5;
    ButtonPtr _rotateButton;
    SplitLinePtr _splitLine;
};

class SinglePreviewMode final : public PreviewMode
{
public:
    SinglePreviewMode();
    explicit SinglePreviewMode(const PreviewMode& other);

    bool hasRotateButton() const override { return false; }
    void styleRotateButton(gui::Widget&) const override {}
    util::SharedPtr<PreviewMode> withWidgets(const SplitLinePtr& splitLine,
                                             const ButtonPtr& rotateButton) const override;
    int id() const override { return 0; }
    void updateSplitLine() const override;
    double clampSplitPosition(double position, const gui::GuiRect&) const override { return position; }
    int family() const override { return SingleFamily; }
    util::SharedPtr<PreviewMode> rotated() const override;
    bool showsTwoImages() const override { return false; }
    text::FastString knobStyleName() const override;
    gui::GuiVec2 imageAreaSize(gui::GuiVec2 paneSize) const override { return paneSize; }
    void positionRotateButton(gui::GuiVec2, bool) const override {}
    void updateRatioFromSplitLine(const gui::GuiRect&) override {}
    double splitLinePosition(const gui::GuiRect&) const override { return 0.0; }
    void drawShadows(gui::Canvas& canvas, const text::FastString& stateName, gui::Style& style, gui::Widget* first,
                     gui::Widget* second) const override;
    void computeViews(PreviewViews& views, gui::GuiVec2 paneSize, gui::GuiVec2 imageSize) const override;

private:
    SinglePreviewMode(const PreviewMode& other, const SplitLinePtr& splitLine, const ButtonPtr& rotateButton);
};

// The split modes share their arithmetic; horizontal puts the line across the y axis.
class DividePreviewMode : public PreviewMode
{
public:
    bool hasRotateButton() const override { return true; }
    void updateSplitLine() const override;
    double clampSplitPosition(double position, const gui::GuiRect& r) const override;
    int family() const override { return SplitFamily; }
    bool showsTwoImages() const override { return true; }
    text::FastString knobStyleName() const override;
    gui::GuiVec2 imageAreaSize(gui::GuiVec2 paneSize) const override { return paneSize; }
    void positionRotateButton(gui::GuiVec2 paneSize, bool animate) const override;
    void updateRatioFromSplitLine(const gui::GuiRect& r) override;
    double splitLinePosition(const gui::GuiRect& r) const override;
    void drawShadows(gui::Canvas& canvas, const text::FastString& stateName, gui::Style& style, gui::Widget* first,
                     gui::Widget* second) const override;
    void computeViews(PreviewViews& views, gui::GuiVec2 paneSize, gui::GuiVec2 imageSize) const override;

protected:
    using PreviewMode::PreviewMode;
    virtual bool horizontal() const = 0;
};

class HorizontalDividePreviewMode final : public DividePreviewMode
{
public:
    explicit HorizontalDividePreviewMode(const PreviewMode& other);

    void styleRotateButton(gui::Widget& button) const override;
    util::SharedPtr<PreviewMode> withWidgets(const SplitLinePtr& splitLine,
                                             const ButtonPtr& rotateButton) const override;
    int id() const override { return 1; }
    util::SharedPtr<PreviewMode> rotated() const override;

private:
    HorizontalDividePreviewMode(const PreviewMode& other, const SplitLinePtr& splitLine,
                                const ButtonPtr& rotateButton);
    bool horizontal() const override { return true; }
};

class VerticalDividePreviewMode final : public DividePreviewMode
{
public:
    explicit VerticalDividePreviewMode(const PreviewMode& other);

    void styleRotateButton(gui::Widget& button) const override;
    util::SharedPtr<PreviewMode> withWidgets(const SplitLinePtr& splitLine,
                                             const ButtonPtr& rotateButton) const override;
    int id() const override { return 2; }
    util::SharedPtr<PreviewMode> rotated() const override;

private:
    VerticalDividePreviewMode(const PreviewMode& other, const SplitLinePtr& splitLine, const ButtonPtr& rotateButton);
    bool horizontal() const override { return false; }
};

class SideBySidePreviewMode : public PreviewMode
{
public:
    bool hasRotateButton() const override { return true; }
    void styleRotateButton(gui::Widget& button) const override;
    void updateSplitLine() const override;
    double clampSplitPosition(double position, const gui::GuiRect&) const override { return position; }
    int family() const override { return SideBySideFamily; }
    bool showsTwoImages() const override { return true; }
    text::FastString knobStyleName() const override;
    void positionRotateButton(gui::GuiVec2 paneSize, bool animate) const override;
    void updateRatioFromSplitLine(const gui::GuiRect&) override {}
    double splitLinePosition(const gui::GuiRect&) const override { return 0.0; }
    void drawShadows(gui::Canvas& canvas, const text::FastString& stateName, gui::Style& style, gui::Widget* first,
                     gui::Widget* second) const override;

protected:
    using PreviewMode::PreviewMode;
};

class HorizontalSideBySidePreviewMode final : public SideBySidePreviewMode
{
public:
    explicit HorizontalSideBySidePreviewMode(const PreviewMode& other);

    util::SharedPtr<PreviewMode> withWidgets(const SplitLinePtr& splitLine,
                                             const ButtonPtr& rotateButton) const override;
    int id() const override { return 3; }
    util::SharedPtr<PreviewMode> rotated() const override;
    gui::GuiVec2 imageAreaSize(gui::GuiVec2 paneSize) const override;
    void computeViews(PreviewViews& views, gui::GuiVec2 paneSize, gui::GuiVec2 imageSize) const override;

private:
    HorizontalSideBySidePreviewMode(const PreviewMode& other, const SplitLinePtr& splitLine,
                                    const ButtonPtr& rotateButton);
};

class VerticalSideBySidePreviewMode final : public SideBySidePreviewMode
{
public:
    explicit VerticalSideBySidePreviewMode(const PreviewMode& other);

    util::SharedPtr<PreviewMode> withWidgets(const SplitLinePtr& splitLine,
                                             const ButtonPtr& rotateButton) const override;
    int id() const override { return 4; }
    util::SharedPtr<PreviewMode> rotated() const override;
    gui::GuiVec2 imageAreaSize(gui::GuiVec2 paneSize) const override;
    void computeViews(PreviewViews& views, gui::GuiVec2 paneSize, gui::GuiVec2 imageSize) const override;

private:
    VerticalSideBySidePreviewMode(const PreviewMode& other, const SplitLinePtr& splitLine,
                                  const ButtonPtr& rotateButton);
};

// The application controller's initial mode.
util::SharedPtr<PreviewMode> makeSinglePreviewMode();

} // namespace oru::plugin_common

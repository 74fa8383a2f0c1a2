#pragma once
// The busy badge of the preview: the animated wait icon and a one-line text, centred as one row,
// optionally on a dark rounded box. The looks follow the editor's background colour.

#include "gui/Widget.h"
#include "math/Vec.h"
#include "util/SharedPtr.h"
#include "util/Signal.h"

#include <memory>
#include <vector>

namespace oru::gui {
class Label;
class WaitIcon;
} // namespace oru::gui

namespace oru::plugin_common {

class ApplicationController;

class BusyIndicatorWidget : public gui::Widget
{
public:
    // Follows the background colour of the controller, when there is one.
    BusyIndicatorWidget(const text::FastString& text, const math::GenVec<double, 2>& size,
                        const util::SharedPtr<ApplicationController>& controller);
    ~BusyIndicatorWidget() override;

    gui::GuiVec2 sizeHint() override;
    void paint(gui::Canvas& canvas) override;
    void onResized() override;

    void setBoxed(bool boxed);
    bool isBoxed() const { return _boxed; }
    // The name the preview area's layout code also uses: true is the boxed, light look.
    void setLight(bool light) { setBoxed(light); }
    void applyBackgroundColor(int color);
    void setText(const text::FastString& text);

    gui::Label* label() const { return _label.get(); }
    gui::WaitIcon* waitIcon() const { return _waitIcon.get(); }

private:
    std::vector<util::ScopedConnection> _connections;
    std::unique_ptr<gui::Label> _label;
    std::unique_ptr<gui::WaitIcon> _waitIcon;
    math::GenVec<double, 2> _size;
    bool _boxed = false;
};

} // namespace oru::plugin_common

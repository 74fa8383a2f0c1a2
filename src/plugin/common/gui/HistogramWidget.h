#pragma once
// The side panel's histogram display: the image widgets' histogram with a paint hook that runs
// after the children are drawn, which the loupe and histogram area uses to recompute lazily.

#include "guiext/HistogramWidget.h"
#include "util/Function.h"

namespace oru::gui {
class Canvas;
}

namespace oru::plugin_common {

class HistogramWidget : public guiext::HistogramWidget
{
public:
    HistogramWidget();
    ~HistogramWidget() override;

    void setPaintHook(util::Function1<void, gui::Canvas&> hook) { _paintHook = std::move(hook); }

    void paintOverlay(gui::Canvas& canvas) override;

private:
    util::Function1<void, gui::Canvas&> _paintHook;
};

} // namespace oru::plugin_common

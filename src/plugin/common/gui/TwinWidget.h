#pragma once
// Widgets of the edit pane that can carry a twin: a second widget, owned elsewhere, that always
// takes the same transform, size and visibility, animation steps included. Full-pane overlays hang
// their per-half widgets on the pane's half containers and image widgets this way.

#include "gui/Widget.h"
#include "guiext/ImageWidget.h"
#include "util/SharedPtr.h"
#include "util/Signal.h"

namespace oru::plugin_common {

template <class T> class TwinWidget : public T
{
public:
    template <class... Args> explicit TwinWidget(Args&&... args) : T(std::forward<Args>(args)...) {}

    // Empty detaches the previous twin without touching it; otherwise the twin takes this widget's
    // current (not target) state at once.
    void setTwin(const util::SharedPtr<gui::Widget>& twin)
    {
        _twin = twin;
        if (!_twin)
            return;
        _twin->setTransform(this->currentState().transform);
        _twin->resize(this->size());
        _twin->setVisible(this->currentState().visible);
    }
    const util::SharedPtr<gui::Widget>& twin() const { return _twin; }

    void onResized() override
    {
        if (_twin)
            _twin->resize(this->size());
        T::onResized();
    }
    void onMoved() override
    {
        if (_twin)
            _twin->setTransform(this->currentState().transform);
        T::onMoved();
    }
    void shownChanged(bool shown) override
    {
        if (_twin)
            _twin->setVisible(this->currentState().visible);
        T::shownChanged(shown);
    }

private:
    util::SharedPtr<gui::Widget> _twin;
};

// Neither takes the focus nor is hit by the mouse: the search for the widget under the pointer
// passes through to what lies beneath.
class NoFocusNoClickWidget : public gui::Widget
{
public:
    NoFocusNoClickWidget();
    ~NoFocusNoClickWidget() override;

    void onResized() override;
    void onMoved() override;

    util::Signal<> OnGeometryChanged{"OnGeometryChanged"};
};

// The image widget of one half of the edit pane.
class TwinImageWidget : public TwinWidget<guiext::ImageWidget>
{
public:
    TwinImageWidget();
    ~TwinImageWidget() override;
};

using TwinContainer = TwinWidget<NoFocusNoClickWidget>;

extern template class TwinWidget<NoFocusNoClickWidget>;
extern template class TwinWidget<guiext::ImageWidget>;

} // namespace oru::plugin_common

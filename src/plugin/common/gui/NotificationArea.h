#pragma once
// A transparent layer over the preview that shows posted notification panels one at a time: the
// first fades in; when it closes itself (fading out) the next one follows.

#include "gui/FrameLayout.h"
#include "util/SharedPtr.h"
#include "util/Signal.h"

namespace oru::plugin_common {

class NotificationWidget : public gui::FrameLayout
{
public:
    struct Margins
    {
        double left = 0.0, top = 0.0, right = 0.0, bottom = 0.0;
    };

    NotificationWidget();
    ~NotificationWidget() override;

    void shownChanged(bool shown) override;
    virtual void onShown() {}
    virtual void onClosing() {}

    void setMargins(const Margins& margins) { _margins = margins; }
    const Margins& margins() const { return _margins; }
    // FrameLayout alignment flags with which the area holds the panel; 7 by default (own size,
    // centred horizontally, at the top).
    void setPlacement(int flags) { _placement = flags; }
    int placement() const { return _placement; }
    // Fades out, then emits closed.
    void close();
    void onFadeOutFinished();

    util::Signal<> closed;

private:
    util::Connection _animationConnection;
    Margins _margins;
    int _placement = 7;
};

class NotificationArea : public gui::FrameLayout
{
public:
    ~NotificationArea() override;

    // The caller owns the area and adds it as a child.
    static NotificationArea* create();

    // Queues a panel; the first of an empty queue is shown at once. Empty pointers are ignored.
    virtual void post(const util::SharedPtr<NotificationWidget>& widget) = 0;
    virtual std::size_t queued() const = 0;

protected:
    NotificationArea(bool acceptsFocus, bool mouseFlag);
};

} // namespace oru::plugin_common

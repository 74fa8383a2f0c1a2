/*
 * Shows queued panels one after another, with the front of the queue being the panel on show.
 * Posting to an empty queue shows the panel at once; later ones wait. A panel's close starts a
 * fade-out, at whose end closed is emitted; the area then posts a call to the main thread that
 * drops the panel and shows the next.
 */
#include "plugin/common/gui/NotificationArea.h"

#include "assert/Assert.h"
#include "eos/MainThreadCaller.h"
#include "gui/WidgetAnimation.h"

#include <vector>

namespace oru::plugin_common {

namespace {

constexpr double FadeSeconds = 0.3;

} // namespace

NotificationWidget::NotificationWidget() : gui::FrameLayout(false, true)
{
    setStyleName(text::FastString("HuD-dialog"));
}

// A plain Connection is disconnected by hand here, since its handler captures this.
NotificationWidget::~NotificationWidget()
{
    if (_animationConnection.connected())
        _animationConnection.disconnect();
}

void NotificationWidget::shownChanged(bool shown)
{
    gui::FrameLayout::shownChanged(shown);
    if (shown)
        onShown();
}

// A repeated call during the fade replaces the handler instead of adding a second one. The handler
// is connected before hide starts the animation.
void NotificationWidget::close()
{
    onClosing();
    if (_animationConnection.connected())
        _animationConnection.disconnect();
    _animationConnection = OnAnimation.connect([this](const gui::WidgetAnimationEvent&) { onFadeOutFinished(); });
    hide(new gui::LinearFadeAnimation(FadeSeconds));
}

// Disconnects first, so a later animation of the same panel does not emit closed again.
void NotificationWidget::onFadeOutFinished()
{
    if (_animationConnection.connected())
        _animationConnection.disconnect();
    _animationConnection = util::Connection();
    closed.emit();
}

NotificationArea::NotificationArea(bool acceptsFocus, bool mouseFlag) : gui::FrameLayout(acceptsFocus, mouseFlag) {}

NotificationArea::~NotificationArea() = default;

namespace {

class NotificationAreaImpl : public NotificationArea
{
public:
    NotificationAreaImpl() : NotificationArea(false, false)
    {
        // Only weak copies are handed out, so they expire together with the area.
        _alive = util::SharedPtr<bool>(new bool(true));
    }

    ~NotificationAreaImpl() override
    {
        _closedConnection = util::ScopedConnection();
        // The panel leaves the child list before clear may release its last reference.
        if (client())
            removeChild(client());
        widgets_.clear();
    }

    void post(const util::SharedPtr<NotificationWidget>& widget) override
    {
        if (!widget)
            return;
        widgets_.push_back(widget);
        // A size of 1 means the queue was empty. A panel posted while another fades out makes it 2
        // and just waits.
        if (widgets_.size() == 1) {
            raise();
            showNotification(widget);
        }
    }

    std::size_t queued() const override { return widgets_.size(); }

private:
    void showNotification(const util::SharedPtr<NotificationWidget>& widget)
    {
        _closedConnection = widget->closed.connect([this] { onNotificationClosed(); });
        // Hidden first, so that the fade-in starts from an invisible panel.
        widget->hide();
        if (client() && client() != widget.get())
            removeChild(client());
        setClient(widget.get(), 0, 0, 0, 0, widget->placement());
        const NotificationWidget::Margins& m = widget->margins();
        setMarginsRect(gui::GuiRect(gui::GuiVec2(m.left, m.top), gui::GuiVec2(m.right, m.bottom)));
        widget->show(new gui::LinearFadeAnimation(FadeSeconds));
    }

    void onNotificationClosed()
    {
        // Runs after the emission has finished: the closing panel's signal is still on the stack.
        util::WeakPtr<bool> alive(_alive);
        // The area may be destroyed before the call runs; this is used only if the token is still
        // alive.
        eos::MainThreadCaller::instance().postCall([this, alive] {
            if (alive.lock())
                removeShownNotification();
        });
    }

    void removeShownNotification()
    {
        ORU_ASSERT(!widgets_.empty());
        if (widgets_.empty())
            return;
        _closedConnection = util::ScopedConnection();
        // The closed panel leaves before the next one becomes the client.
        if (widgets_.front()->parent() == this)
            removeChild(widgets_.front().get());
        widgets_.erase(widgets_.begin());
        if (!widgets_.empty())
            showNotification(widgets_.front());
        else
            lower();
    }

    std::vector<util::SharedPtr<NotificationWidget>> widgets_;
    util::ScopedConnection _closedConnection;
    util::SharedPtr<bool> _alive;
};

} // namespace

NotificationArea* NotificationArea::create()
{
    return new NotificationAreaImpl();
}

} // namespace oru::plugin_common

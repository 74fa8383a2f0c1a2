#include "plugin/common/gui/NotificationArea.h"

#include <vector>

namespace oru::plugin_common {

NotificationWidget::NotificationWidget() : gui::FrameLayout(false, true) { setStyleName("HuD-dialog"); }
NotificationWidget::~NotificationWidget() = default;
void NotificationWidget::shownChanged(bool shown)
{
    gui::FrameLayout::shownChanged(shown);
    if (shown)
        onShown();
}
void NotificationWidget::close() {}
void NotificationWidget::onFadeOutFinished() { closed.emit(); }

NotificationArea::NotificationArea(bool acceptsFocus, bool mouseFlag) : gui::FrameLayout(acceptsFocus, mouseFlag) {}
NotificationArea::~NotificationArea() = default;

namespace {

class NotificationAreaImpl : public NotificationArea
{
public:
    NotificationAreaImpl() : NotificationArea(false, false) {}
    ~NotificationAreaImpl() override = default;
    void post(const util::SharedPtr<NotificationWidget>&) override {}
    std::size_t queued() const override { return widgets_.size(); }

private:
    std::vector<util::SharedPtr<NotificationWidget>> widgets_;
};

} // namespace

NotificationArea* NotificationArea::create()
{
    return new NotificationAreaImpl;
}

} // namespace oru::plugin_common

/*
 * Tests two overlay widgets: an area that queues notification panels and shows one at a time, and
 * a busy indicator that lays out an icon and a label. Closing a panel only schedules its removal,
 * so the tests process the main thread's pending calls by hand before looking at the next one.
 * Both tests install a null controller as the application controller first.
 */
#include "plugin/common/gui/NotificationArea.h"

#include "eos/MainThreadCaller.h"
#include "gui/Label.h"
#include "gui/WaitIcon.h"
#include "plugin/common/base/FakeApplicationController.h"
#include "plugin/common/gui/BusyIndicatorWidget.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace oru::plugin_common {

namespace notification_area_test {
namespace test = oru::test;
namespace {

struct Panel : NotificationWidget
{
    Panel() { resize(100.0, 40.0); }
    gui::GuiVec2 sizeHint() override { return {100.0, 40.0}; }
};

TEST(NotificationArea, PanelsShowOneAtATimeAndTheNextFollowsAClose)
{
    util::SharedPtr<test::NullController> controller(new test::NullController);
    ApplicationController::setInstance(controller);
    gui::Widget preview(false, true);
    preview.resize(600.0, 400.0);
    std::unique_ptr<NotificationArea> area(NotificationArea::create());
    preview.addChild(area.get());
    area->resize(preview.size());

    util::SharedPtr<Panel> first(new Panel), second(new Panel);
    first->setMargins({10.0, 20.0, 10.0, 0.0});
    // A null panel is ignored and does not enter the queue.
    area->post(util::SharedPtr<NotificationWidget>());
    EXPECT_EQ(area->queued(), 0u);
    area->post(first);
    area->post(second);
    // The panel on show counts as queued until its removal has run.
    EXPECT_EQ(area->queued(), 2u);
    EXPECT_EQ(area->client(), first.get());
    // Own size, centred between the margins, 20 below the top.
    EXPECT_EQ(first->geometry(), gui::GuiRect(250.0, 20.0, 100.0, 40.0));

    first->close();
    // The removal waits for the GUI thread's queue.
    EXPECT_EQ(area->queued(), 2u);
    eos::MainThreadCaller::instance().processPendingCalls();
    EXPECT_EQ(area->queued(), 1u);
    EXPECT_EQ(area->client(), second.get());
    EXPECT_EQ(first->parent(), nullptr);
    second->close();
    eos::MainThreadCaller::instance().processPendingCalls();
    EXPECT_EQ(area->queued(), 0u);
    EXPECT_EQ(area->client(), nullptr);
    preview.removeChild(area.get());
}

TEST(BusyIndicatorWidget, IconAndTextFormOneCentredRow)
{
    util::SharedPtr<test::NullController> controller(new test::NullController);
    ApplicationController::setInstance(controller);
    BusyIndicatorWidget busy(text::FastString("Calculating"), {70.0, 26.0}, controller);
    EXPECT_EQ(busy.size(), gui::GuiVec2(70.0, 26.0));
    const double labelWidth = busy.label()->sizeHint().x;
    // The row is an icon of 15, a gap of 3 and the label. With a label width of 41, x is (70 - 59)
    // / 2 = 5.5: the icon is rounded to 6, while the label stays at 23.5.
    const double x = (70.0 - (15.0 + labelWidth + 3.0)) / 2.0;
    EXPECT_EQ(busy.waitIcon()->position(), gui::GuiVec2(std::floor(x + 0.5), 6.0));
    EXPECT_EQ(busy.label()->position(), gui::GuiVec2(x + 18.0, 5.5));

    // Taken while boxed. Boxing again returns to this hint, not to the size given at construction.
    const gui::GuiVec2 hint = busy.sizeHint();
    busy.setBoxed(false);
    EXPECT_EQ(busy.size(), gui::GuiVec2(hint.x + 15.0, hint.y + 4.0));
    busy.setBoxed(true);
    EXPECT_EQ(busy.size(), hint);
    EXPECT_EQ(busy.label()->styleName().toStdString(), "WaitIconLabelLight");
    // Setting the controller's value is enough to restyle the label; the widget itself is not
    // called.
    controller->backgroundColor.set(ApplicationController::Gray);
    EXPECT_EQ(busy.label()->styleName().toStdString(), "WaitIconLabelDark");
    busy.applyBackgroundColor(3);
    EXPECT_EQ(busy.label()->styleName().toStdString(), "WaitIconLabelDark");
}

} // namespace
} // namespace notification_area_test

} // namespace oru::plugin_common

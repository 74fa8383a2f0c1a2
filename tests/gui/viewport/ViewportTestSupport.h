#pragma once
// A generic viewport with the platform operations recorded instead of done: tool tip, wake-ups,
// composition, text input widget and cursors; its time is a manual millisecond counter; it asks
// for no style sheet unless told to. And a probe widget that also records click counts.

#include "gui/Cursor.h"
#include "gui/GenericViewport.h"
#include "gui/testkit/ProbeWidget.h"

#include "imaging/ImageData.h"

#include "gui/testkit/onscreen/ScreenCapture.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace oru::gui::test {

// A platform cursor that only remembers what it loaded.
class TestCursor : public Cursor
{
public:
    bool loadStandard(std::uint32_t id, const text::FastString&) override
    {
        standardId = int(id);
        return true;
    }
    int standardId = -1;
};

class TestViewport : public GenericViewport
{
public:
    explicit TestViewport(bool loadStyle = false) : GenericViewport(nullptr), _loadStyle(loadStyle)
    {
        resize(800, 600);
    }
    // The timer thread reads this viewport's clock: it ends before the overrides go.
    ~TestViewport() override { stopTimers(); }

    void showToolTip(const text::FastString& text) override
    {
        toolTipShown = true;
        toolTip = text.c_str();
        log.push_back("showToolTip " + toolTip);
    }
    void hideToolTip() override
    {
        toolTipShown = false;
        log.push_back("hideToolTip");
    }
    void wakeUp() override { ++wakeUps; }
    void completeComposition() override { ++compositions; }
    void setTextInputWidget(Widget* w) override { textInput = w; }
    Cursor* createCursor() override
    {
        ++cursorsCreated;
        return new TestCursor();
    }
    void applyCursor(Cursor* c) override
    {
        applied.push_back(c);
        const auto* t = dynamic_cast<const TestCursor*>(c);
        appliedIds.push_back(t ? t->standardId : -2);
    }
    std::int64_t nowMilliseconds() const override { return manualTime ? now : GenericViewport::nowMilliseconds(); }
    Style* style() const override { return _loadStyle ? GenericViewport::style() : nullptr; }
    bool hasGL() const override { return gl; }

    std::vector<std::string> log;
    bool toolTipShown = false;
    std::string toolTip;
    int wakeUps = 0;
    int compositions = 0;
    int cursorsCreated = 0;
    Widget* textInput = nullptr;
    std::vector<Cursor*> applied;
    // The standard id each applied cursor loaded (temporary ones are deleted after applying).
    std::vector<int> appliedIds;
    bool manualTime = true;
    std::int64_t now = 1000000;
    bool gl = false;

private:
    bool _loadStyle;
};

class ClickProbe : public testkit::ProbeWidget
{
public:
    using ProbeWidget::ProbeWidget;
    bool mouseDown(MouseButtonEvent& e) override
    {
        clicks.push_back(e.clicks);
        buttons.push_back(e.button);
        return ProbeWidget::mouseDown(e);
    }
    bool mouseUp(MouseButtonEvent& e) override
    {
        ups.push_back(e.button);
        return ProbeWidget::mouseUp(e);
    }
    bool isActionEnabled(const text::FastString& action) override
    {
        return std::find(actions.begin(), actions.end(), std::string(action.c_str())) != actions.end();
    }
    void performAction(const text::FastString& action) override { performed.push_back(action.c_str()); }
    std::uint32_t drop(DragEvent& e) override
    {
        lastDropSource = e.source;
        return ProbeWidget::drop(e);
    }

    std::vector<int> clicks;
    std::vector<int> buttons;
    std::vector<int> ups;
    std::vector<std::string> actions;
    std::vector<std::string> performed;
    const void* lastDropSource = nullptr;
};

using testkit::writePng;

} // namespace oru::gui::test

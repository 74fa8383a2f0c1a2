/*
 * Stands in for the application controller while help code runs under test. HelpTestController
 * subscribes to its own show and hide signals, so a test can read back what was signalled and in
 * what order. HelpControllerScope creates one and installs it before the test body runs, and its
 * destructor drops the subscriptions and the registry.
 */
#pragma once
// A controller for the help system's tests: the real widget registry, the UI state it was asked to
// apply, the web-help requests and the instant-help signals, each recorded.

#include "plugin/common/base/FakeApplicationController.h"
#include "plugin/common/gui/helpsystem/HelpTourManager.h"
#include "plugin/common/gui/helpsystem/UserInfoContainer.h"
#include "plugin/common/gui/helpsystem/WidgetRegistry.h"

#include <functional>
#include <string>
#include <vector>

namespace oru::test {

struct HelpTestController : NullController
{
    HelpTestController()
    {
        change(widgetRegistry,
               util::SharedPtr<plugin_common::WidgetRegistry>(new plugin_common::WidgetRegistry));
        connections.emplace_back(OnShowUserInfo.connect([this](const plugin_common::UserInfoContent& c) {
            shown.push_back(c);
            // Both signals write to the one list, so their order relative to each other can be
            // checked; shown alone would not reveal a hide.
            events.push_back("show");
        }));
        connections.emplace_back(OnHideUserInfo.connect([this] { events.push_back("hide"); }));
    }

    void openWebHelp() override { ++webHelpRequests; }
    plugin_common::UiStateFlags captureUiState() override { return state; }
    void applyUiState(const plugin_common::UiStateFlags& flags) override
    {
        // Stored before the callback runs, so a callback that calls captureUiState already gets
        // the new flags.
        state = flags;
        ++statesApplied;
        if (onApply)
            onApply(flags);
    }

    plugin_common::UiStateFlags state;
    int statesApplied = 0;
    std::function<void(const plugin_common::UiStateFlags&)> onApply;
    int webHelpRequests = 0;
    std::vector<plugin_common::UserInfoContent> shown;
    std::vector<std::string> events;
    std::vector<util::ScopedConnection> connections;
};

// Installs the controller for the test's lifetime.
struct HelpControllerScope
{
    HelpControllerScope() { plugin_common::ApplicationController::setInstance(controller); }
    ~HelpControllerScope()
    {
        // The handlers capture a bare pointer to the controller, so they are let go here while it
        // is still alive.
        controller->connections.clear();
        oru::test::setAsController(controller->widgetRegistry, {});
    }
    HelpTestController& operator*() const { return *controller; }
    HelpTestController* operator->() const { return controller.get(); }

    util::SharedPtr<HelpTestController> controller{new HelpTestController};
};

} // namespace oru::test

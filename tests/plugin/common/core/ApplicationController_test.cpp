/*
 * Checks the controller's singleton, observable values and destructor through
 * test::NullController. Registration is weak: the test holds the owning pointer, and the instance
 * goes away with it. The values are watched through their signals, which write into a log in the
 * order they fire, so the expected vectors fix both the number and the order of notifications.
 * Misuse is not fatal here; an AssertionRecorder collects the assertion texts, and it has to exist
 * before the call that asserts.
 */
#include "plugin/common/core/ApplicationController.h"

#include "filtermodule/FilterModuleManager.h"
#include "plugin/common/base/FakeApplicationController.h"
#include "plugin/common/core/IHistoryComparisonList.h"
#include "plugin/common/imagehandling/BaseImageHandler.h"
#include "util/AssertionRecorder.h"
#include "undo/CommandManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace oru::plugin_common {
namespace {

using Vec2d = math::GenVec<double, 2>;

// A template, because the watched values hold different types; the generic lambda accepts whatever
// OnValueChange passes. The name is captured by copy since the signals fire after this function
// has returned, while log is captured by reference so that the entries land in the caller's
// vector.
template <class V>
std::vector<std::string> recordSignals(V& value, std::vector<std::string>& log, const std::string& name)
{
    value.OnBeforeChange.connect([&log, name] { log.push_back(name + " before"); });
    value.OnChange.connect([&log, name] { log.push_back(name + " changed"); });
    value.OnValueChange.connect([&log, name](const auto&) { log.push_back(name + " value"); });
    value.OnAfterChange.connect([&log, name] { log.push_back(name + " after"); });
    return log;
}

TEST(ApplicationController, SingletonFollowsTheControllersLifetime)
{
    // Holds only while no controller from elsewhere in the process is still alive.
    EXPECT_FALSE(ApplicationController::instance());
    test::AssertionRecorder asserts;
    util::SharedPtr<ApplicationController> first(new test::NullController);
    ApplicationController::setInstance(first);
    EXPECT_EQ(ApplicationController::instance().get(), first.get());
    EXPECT_EQ(asserts.count(), 0u);

    // An empty pointer is reported by an assertion and leaves the registered controller in place.
    ApplicationController::setInstance(util::SharedPtr<ApplicationController>());
    EXPECT_TRUE(asserts.saw("newInstance"));
    EXPECT_EQ(ApplicationController::instance().get(), first.get());

    // Registering while another controller is alive is reported too, but this time the new one
    // takes over.
    util::SharedPtr<ApplicationController> second(new test::NullController);
    ApplicationController::setInstance(second);
    EXPECT_TRUE(asserts.saw("!_instance.lock()"));
    EXPECT_EQ(ApplicationController::instance().get(), second.get());
    // Dropping the last owner empties instance(), and it does not fall back to first, which is
    // still alive.
    second.reset();
    EXPECT_FALSE(ApplicationController::instance());
}

TEST(ApplicationController, ValuesNotifyOnlyOnRealChanges)
{
    test::NullController c;
    std::vector<std::string> log;
    recordSignals(c.zoomFactor, log, "zoom");
    recordSignals(c.pointerImagePosition, log, "pointer");
    recordSignals(c.filterModules, log, "modules");

    // The zoom factor starts at 0.0, so this is no change. NaN compares unequal even to itself, so
    // a plain inequality test would have let the next call through.
    c.zoomFactor.set(0.0);
    c.zoomFactor.set(std::nan(""));
    EXPECT_TRUE(log.empty());
    // Only the first call differs from the start value; a second round of signals would make eight
    // entries instead of four.
    c.pointerImagePosition.set(Vec2d(-1, -1));
    c.pointerImagePosition.set(Vec2d(-1, -1));
    EXPECT_EQ(log, (std::vector<std::string>{"pointer before", "pointer changed", "pointer value",
                                             "pointer after"}));

    // Module identity, not content, decides.
    static char a, b;
    // The list compares pointers, so two distinct addresses are enough and no real module is
    // built. The empty deleter keeps the shared pointer from deleting a static char.
    auto module = [](char* p) {
        return util::SharedPtr<filtermodule::IFilterModule>(reinterpret_cast<filtermodule::IFilterModule*>(p),
                                                            util::Function0<void>([] {}));
    };
    const auto ma = module(&a), mb = module(&b);
    c.filterModules.set({ma, mb});
    // Drops the entries of the first assignment, so that the checks below see only their own.
    log.clear();
    c.filterModules.set({ma, mb});
    EXPECT_TRUE(log.empty());
    // The same two modules in another order count as a change: one full round of four signals.
    c.filterModules.set({mb, ma});
    EXPECT_EQ(log.size(), 4u);
}

TEST(ApplicationController, TextFormsExistOnlyForNumbersAndVectors)
{
    test::NullController c;
    c.zoomFactor.set(0.25);
    EXPECT_EQ(c.zoomFactor.toString().toStdString(), "0.25");
    // Parts are separated by colons, and the surplus third part is ignored.
    c.zoomCenter.fromString("1.5:2.5:7");
    EXPECT_EQ(c.zoomCenter.get().x, 1.5);
    EXPECT_EQ(c.zoomCenter.get().y, 2.5);
    // A missing part becomes 0; the earlier y of 2.5 is not kept.
    c.zoomCenter.fromString("3");
    EXPECT_EQ(c.zoomCenter.get().x, 3.0);
    EXPECT_EQ(c.zoomCenter.get().y, 0.0);
    c.zoomCenter.set(Vec2d(0.5, 2));
    EXPECT_EQ(c.zoomCenter.toString().toStdString(), "0.5:2");

    test::AssertionRecorder asserts;
    // An enum value has no text form: toString() asserts and gives an empty text. fromString()
    // asserts as well, which makes two in all, yet the value still moves from Picking to Locked.
    c.pinToolState.set(ApplicationController::Picking);
    EXPECT_TRUE(c.pinToolState.toString().empty());
    EXPECT_EQ(asserts.count(), 1u);
    c.pinToolState.fromString("2");
    EXPECT_EQ(c.pinToolState.get(), ApplicationController::Locked);
    EXPECT_EQ(asserts.count(), 2u);
}

// Empty bodies are enough, since the destruction test watches only the signals of the value that
// holds this object.
struct FakeHistory : IHistoryComparisonList
{
    void initFirstEntry() override {}
    void replaceFirstEntry() override {}
    void applyComparisonState(int) override {}
    void addCurrentState() override {}
    std::uint64_t numberOfStaticEntries() const override { return 1; }
    text::FastString stateName(std::uint64_t) const override { return {}; }
};

struct FakeHandler : BaseImageHandler
{
    util::SharedPtr<ScreenScaledImage> getScreenScaledImage() override { return {}; }
};

TEST(ApplicationController, DestructionReleasesTheHandlersVisiblyAndChecksTheManager)
{
    // Declared outside the inner block because the controller's destructor still writes into it.
    std::vector<std::string> log;
    util::SharedPtr<filtermodule::FilterModuleManager> manager(new filtermodule::FilterModuleManager);
    test::AssertionRecorder asserts;
    {
        test::NullController c;
        oru::test::setAsController(c.commandManager, util::makeShared<undo::CommandManager>());
        oru::test::setAsController(c.historyComparisonList,
                                   util::SharedPtr<IHistoryComparisonList>(new FakeHistory));
        oru::test::setAsController(c.imageHandler, util::SharedPtr<BaseImageHandler>(new FakeHandler));
        // Connected after the values were filled, so the log shows only what destruction does.
        c.historyComparisonList.OnChange.connect([&] { log.push_back("history"); });
        c.imageHandler.OnChange.connect([&] { log.push_back("handler"); });
        // The argument tells a cleared command manager from one that is merely replaced.
        c.commandManager.OnValueChange.connect([&](const util::SharedPtr<undo::CommandManager>& m) {
            log.push_back(m ? "manager" : "no manager");
        });
        // The test keeps a second reference, so the controller is not the sole owner when it dies,
        // and that is what the assertion reports.
        c.filterModuleManager = manager;
    }
    EXPECT_EQ(log, (std::vector<std::string>{"history", "handler", "no manager"}));
    EXPECT_TRUE(asserts.saw("filterModuleManager.unique()"));

    asserts.clear();
    {
        test::NullController c;
        // Here the controller holds the only reference, so the same check passes silently.
        c.filterModuleManager =
            util::SharedPtr<filtermodule::FilterModuleManager>(new filtermodule::FilterModuleManager);
    }
    EXPECT_EQ(asserts.count(), 0u);
}

TEST(ApplicationController, StartValues)
{
    // The 0.0 zoom factor checked below is also what the notification test relies on.
    test::NullController c;
    EXPECT_EQ(c.backgroundColor.get(), ApplicationController::White);
    EXPECT_EQ(c.currentImageIndex.get(), 0u);
    EXPECT_EQ(c.activeFilterModuleIndex.get(), 0);
    EXPECT_EQ(c.zoomFactor.get(), 0.0);
    EXPECT_FALSE(c.previewMode.get());
    EXPECT_FALSE(c.showHelpPanel.get());
}

} // namespace
} // namespace oru::plugin_common

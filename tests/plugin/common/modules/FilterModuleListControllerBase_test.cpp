/*
 * Exercises the controller that adds, replaces, removes, moves and clones filter modules and
 * applies presets. The fixture builds a fake application with a factory for the modules "a", "b"
 * and "c", fills the list, and then calls the controller directly. Results are read back from the
 * application's module list and active index, which controller and tests share. Object identity is
 * compared as well as ids, because several operations must keep the existing module and take over
 * values only. The undo adapter is connected too, so a test can count the steps an operation
 * leaves in the history.
 */
#include "plugin/common/modules/FilterModuleListControllerBase.h"

#include "plugin/common/modules/FakeApplication.h"
#include "filtermodule/FakeFilter.h"
#include "filtermodule/FilterModuleManager.h"
#include "plugin/common/core/GlobalConfiguration.h"
#include "plugin/common/core/IHistoryComparisonList.h"
#include "plugin/common/imagehandling/BaseImageHandler.h"
#include "plugin/common/imagehandling/ScreenScaledImage.h"
#include "plugin/common/modules/BaseFilterModuleSerializer.h"
#include "plugin/common/modules/FilterModuleUndoAdapter.h"
#include "plugin/common/modules/PluginFilterModule.h"
#include "plugin/common/stylebrowser/Preset.h"
#include "plugin/common/stylebrowser/PresetDataController.h"
#include "undo/CommandManager.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include <memory>
#include <string>
#include <vector>

namespace filter_module_list_controller_base_test {

namespace test = oru::test;
using namespace oru;
using namespace oru::plugin_common;
using namespace oru::filtermodule;
using text::FastString;

namespace {

std::string str(const FastString& s)
{
    return std::string(s.c_str());
}

// A module with a filter switch, a base fill and one ordinary value.
struct SwitchModule : PluginFilterModule
{
    // The parameters are added before setModel, so the base class is handed a model that already
    // has all three. The model member is declared ahead of the raw parameter pointers and keeps
    // the objects they point to alive.
    explicit SwitchModule(const char* id)
        : PluginFilterModule(FilterModuleInfo{FastString(id), FastString(id)}),
          model(util::makeShared<FilterModel>(test::FakeFilter::make(), true))
    {
        gain =
            parameterCast<float>(model->addFilterParameter(FastString("gain"), FastString(), FastString()));
        off = model->addParameter<int>(
            FastString("wholeFilterDeactivated"), [](const int&) {}, 0, ParameterDescription());
        fill = model->addParameter<float>(
            FastString("baseFill"), [](const float&) {}, 0.0f, ParameterDescription());
        setModel(model);
    }
    util::SharedPtr<FilterModel> model;
    Parameter<float>* gain;
    Parameter<int>* off;
    Parameter<float>* fill;
};

// The cast is unchecked. It holds because the fixture's factory makes SwitchModule for every id it
// registers.
SwitchModule& sw(const FilterModulePtr& m)
{
    return *static_cast<SwitchModule*>(m.get());
}

// Both calls write to one string, so a comparison shows their number and their order at once.
struct Screen : ScreenScaledImage
{
    void suspendRequests() override { log += "suspend;"; }
    void resumeRequests() override { log += "resume;"; }
    std::string log;
};

struct Handler : BaseImageHandler
{
    util::SharedPtr<ScreenScaledImage> getScreenScaledImage() override { return screen; }
    // Made together with the handler and not replaced in these tests, which lets the fixture cast
    // it back to Screen at any time.
    util::SharedPtr<ScreenScaledImage> screen = util::SharedPtr<ScreenScaledImage>(new Screen);
};

// Writes into a vector owned by someone else, which must outlive this object. Given the
// application's own event list, its entries fall between the load events and their relative order
// can be checked.
struct History : IHistoryComparisonList
{
    explicit History(std::vector<std::string>& e) : events(e) {}
    void initFirstEntry() override { events.push_back("first entry"); }
    void replaceFirstEntry() override { events.push_back("first entry replaced"); }
    void applyComparisonState(int) override {}
    void addCurrentState() override {}
    std::uint64_t numberOfStaticEntries() const override { return 1; }
    text::FastString stateName(std::uint64_t) const override { return {}; }
    std::vector<std::string>& events;
};

// Knows one name, "Dark". The pointer behind it is empty until a test sets it, so before that even
// "Dark" finds nothing.
struct Presets : PresetDataController
{
    Presets() : PresetDataController(util::SharedPtr<ApplicationController>()) {}
    util::SharedPtr<Preset> findPreset(const FastString& name) override
    {
        return str(name) == "Dark" ? preset : util::SharedPtr<Preset>();
    }
    util::SharedPtr<Preset> preset;
};

struct Editor
{
    // Factory, serializer, command manager and image handler are in place before the controller
    // and the undo adapter are created on top of them. The image is made available last; without
    // one the adapter records no steps.
    Editor()
    {
        app->filterModuleManager = util::makeShared<FilterModuleManager>();
        // Each lambda copies the pointer to a string literal, which lives as long as the program,
        // so the functions stay valid after the loop.
        for (const char* id : {"a", "b", "c"})
            app->filterModuleManager->registerCreateFunction(
                [id] { return FilterModulePtr(new SwitchModule(id)); }, FastString(id));
        app->filterModuleSerializer = createFilterModuleSerializer();
        oru::test::setAsController(app->commandManager, util::makeShared<undo::CommandManager>());
        // The shared pointer owns the handler. The raw pointer kept beside it only gives access to
        // the fake screen and must not be deleted.
        oru::test::setAsController(app->imageHandler,
                                   util::SharedPtr<BaseImageHandler>(handler = new Handler));
        controller = createFilterModuleListController(app.controller);
        undo = std::make_unique<FilterModuleUndoAdapter>(*app);
        app->imageAvailable.set(true);
    }
    FilterModulePtr make(const char* id) const { return app->factory().createFilterModule(FastString(id)); }
    // Fills the stack with modules of these ids and makes `active` the active one.
    void stack(std::vector<const char*> ids, int active)
    {
        FilterModuleListControllerBase::ModuleList list;
        for (const char* id : ids)
            list.push_back(make(id));
        // The index is set after the list, since it refers to the new list and replacing a list
        // moves the active index by itself.
        controller->setModuleList(list);
        controller->setActiveFilterIndex(active);
    }
    FilterModuleListControllerBase::ModuleList list() const { return app->filterModules.get(); }
    int active() const { return app->activeFilterModuleIndex.get(); }
    // Ids are single letters here, so the joined string shows both content and order: "acb" means
    // three modules with c in the middle.
    std::string ids() const
    {
        std::string s;
        for (const auto& m : list())
            s += str(m->moduleInfo().id);
        return s;
    }
    Screen& screen() const { return *static_cast<Screen*>(handler->screen.get()); }

    // Declared first and therefore destroyed last: the undo adapter and the controller go while
    // the application they were built on still exists.
    test::ControllerScope app;
    Handler* handler;
    util::SharedPtr<FilterModuleListControllerBase> controller;
    std::unique_ptr<FilterModuleUndoAdapter> undo;
};

TEST(FilterModuleListController, AddingAppendsOrTakesOverTheActiveModule)
{
    Editor e;
    e.controller->addFilterModule(FastString("a"));
    EXPECT_EQ(e.ids(), "a");
    EXPECT_EQ(e.active(), 0);
    // Activation shows the module's controls once an image is there.
    EXPECT_EQ(e.app->overlays->stack.size(), 1u);

    e.stack({"a", "b", "c"}, 1);
    const auto before = e.list();
    // This b has the id of the active module at index 1. The list keeps its own object and only
    // takes over the gain of 1.75.
    auto b = e.make("b");
    sw(b).gain->typedValue().set(1.75f);
    e.controller->addFilterModule(b);
    EXPECT_EQ(e.list(), before);
    EXPECT_EQ(sw(before[1]).gain->typedValue().value(), 1.75f);
    EXPECT_EQ(e.active(), 1);

    // The id differs from the active "b", so the new object itself takes slot 1 and "abc" becomes
    // "acc". The list does not grow.
    auto c = e.make("c");
    e.controller->addFilterModule(c);
    EXPECT_EQ(e.ids(), "acc");
    EXPECT_EQ(e.list()[1], c);
    EXPECT_EQ(e.active(), 1);
}

TEST(FilterModuleListController, PuttingTheSameModuleAgainResetsItAsOneStep)
{
    Editor e;
    e.stack({"a", "b"}, 1);
    auto& b = sw(e.list()[1]);
    b.gain->typedValue().set(0.5f);
    b.off->typedValue().set(1);
    b.fill->typedValue().set(0.25f);
    ASSERT_EQ(b.off->typedValue().value(), 1);
    auto manager = e.app->commandManager.get();
    // Counted after the three changes above, so steps is also the index of the next command. One
    // more afterwards proves that the whole reset is a single step.
    const size_t steps = manager->count();
    // A fresh "b" over an existing "b" does not swap objects, so the reference stays good. Gain
    // goes from 0.5 back to its default of 1, while the switch and the base fill keep what was
    // set.
    e.controller->replaceFilterModule(e.make("b"), 1, false);
    EXPECT_EQ(b.gain->typedValue().value(), 1.0f);
    EXPECT_EQ(b.off->typedValue().value(), 1);
    EXPECT_EQ(b.fill->typedValue().value(), 0.25f);
    ASSERT_EQ(manager->count(), steps + 1);
    EXPECT_EQ(str(manager->commandAt(steps)->description()), "B\tReset Filter");
    manager->undo();
    EXPECT_EQ(b.gain->typedValue().value(), 0.5f);
}

TEST(FilterModuleListController, RemovingKeepsTheActiveModule)
{
    // In the first case a module before the active one goes, so the index drops from 2 to 1. In
    // the second the active module was last, and the one before it takes over. Removing the only
    // module leaves -1.
    struct Case
    {
        std::vector<const char*> ids;
        int active, remove;
        const char* left;
        int activeAfter;
    } cases[] = {
        {{"a", "b", "c"}, 2, 0, "bc", 1},
        {{"a", "b", "c"}, 2, 2, "ab", 1},
        {{"a"}, 0, 0, "", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.left);
        Editor e;
        e.stack(c.ids, c.active);
        const auto keep = e.list()[static_cast<size_t>(c.active)];
        e.controller->removeFilterModule(e.list()[static_cast<size_t>(c.remove)]);
        EXPECT_EQ(e.ids(), c.left);
        EXPECT_EQ(e.active(), c.activeAfter);
        // If another module was removed, the index may change but must still name the same object.
        // The check is skipped when the active one went; in the last case the index is -1 and
        // would not fit the list.
        if (c.remove != c.active) {
            EXPECT_EQ(e.list()[static_cast<size_t>(e.active())], keep);
        }
    }
    Editor e;
    e.stack({"a", "b", "a"}, 1);
    // Both modules with this id go in one call, and the active "b" slides from 1 to 0.
    e.controller->removeFilterModules(FastString("a"));
    EXPECT_EQ(e.ids(), "b");
    EXPECT_EQ(e.active(), 0);
    e.controller->removeLastFilterModule();
    // The list is already empty here; the call must leave it so.
    e.controller->removeLastFilterModule();
    EXPECT_EQ(e.ids(), "");
}

TEST(FilterModuleListController, MovingCarriesTheActiveIndex)
{
    // The target is the position after the move: 0 to 2 turns "abc" into "bca". The active index
    // follows its module, so b at 1 ends at 0, and a moved module that was active takes the index
    // along to 2.
    struct Case
    {
        int from, to, active, activeAfter;
        const char* order;
    } cases[] = {{0, 2, 1, 0, "bca"}, {0, 2, 0, 2, "bca"}, {2, 0, 1, 2, "cab"}, {1, 1, 1, 1, "abc"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order);
        Editor e;
        e.stack({"a", "b", "c"}, c.active);
        e.controller->moveFilterModule(static_cast<uint64_t>(c.from), static_cast<uint64_t>(c.to));
        EXPECT_EQ(e.ids(), c.order);
        EXPECT_EQ(e.active(), c.activeAfter);
    }
}

TEST(FilterModuleListController, SameIdsKeepTheModulesOtherwiseTheListIsReplaced)
{
    Editor e;
    e.stack({"a", "b"}, 0);
    const auto before = e.list();
    auto a = e.make("a"), b = e.make("b");
    sw(b).gain->typedValue().set(0.25f);
    // The ids match position by position, so the old objects stay, the gain of 0.25 is copied into
    // the second one, and the active index is left at 0.
    e.controller->setModuleList({a, b});
    EXPECT_EQ(e.list(), before);
    EXPECT_EQ(e.active(), 0);
    EXPECT_EQ(sw(before[1]).gain->typedValue().value(), 0.25f);
    // The log is not cleared after the stack was filled, so it shows that both list calls together
    // made exactly one suspend and resume pair.
    EXPECT_EQ(e.screen().log, "suspend;resume;");

    // One different id is enough to replace everything: even "a" is a new object now, and the last
    // module becomes active.
    e.controller->setModuleList({e.make("a"), e.make("c")});
    EXPECT_EQ(e.ids(), "ac");
    EXPECT_NE(e.list()[0], before[0]);
    EXPECT_EQ(e.active(), 1);
}

TEST(FilterModuleListController, StackLimitFromTheConfiguration)
{
    Editor e;
    // mkdtemp writes the final name into this buffer, so it has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/oru_fmlimit_XXXXXX";
    const std::string folder = mkdtemp(pattern);
    const FastString path((folder + "/settings.cfg").c_str());
    auto configuration = util::SharedPtr<GlobalConfiguration>(new GlobalConfiguration(path));
    configuration->setUInt(FastString("INTERN"), FastString("MaxFilterCount"), 2, true);
    GlobalConfiguration::Instance(configuration);
    e.stack({"a", "b"}, 1);
    // Two modules already fill the limit of 2, so both calls change nothing. The list of one
    // module would fit on its own; with the flag set it counts on top of the existing stack.
    e.controller->addFilterModule(FastString("c"), true);
    e.controller->setModuleList({e.make("c")}, true);
    EXPECT_EQ(e.ids(), "ab");
    // Inserting does not look at the limit.
    e.controller->insertFilterModule(FastString("c"), 1);
    // The new module takes index 1 and is the active one; "b", active before, has moved to 2.
    EXPECT_EQ(e.ids(), "acb");
    EXPECT_EQ(e.active(), 1);
    // The test's pointer was what kept the configuration in force: once it is dropped, the limit
    // reads 15 again.
    configuration.reset();
    EXPECT_EQ(e.controller->maxFilterCount(), 15);
    std::remove(path.c_str());
    // A folder can only be removed when it is empty, so the settings file goes first.
    std::remove(folder.c_str());
}

TEST(FilterModuleListController, ClonesCopyValuesButNeverASwitchedOffFilter)
{
    Editor e;
    auto source = e.make("a");
    sw(source).gain->typedValue().set(1.25f);
    sw(source).off->typedValue().set(1);
    // Clones are new objects in the order of the sources. The gain of 1.25 is carried over, but
    // the switch that is 1 in the source reads 0 in the clone.
    auto clones = e.controller->cloneFilterModules({source, e.make("b")});
    ASSERT_EQ(clones.size(), 2u);
    EXPECT_NE(clones[0], source);
    EXPECT_EQ(sw(clones[0]).gain->typedValue().value(), 1.25f);
    EXPECT_EQ(sw(clones[0]).off->typedValue().value(), 0);
}

TEST(FilterModuleListController, AppliesPresets)
{
    Editor e;
    e.stack({"a"}, 0);
    auto presets = util::makeShared<Presets>();
    auto stored = util::makeShared<FilterModuleXMLConfiguration>();
    stored->setString(FastString("general"), FastString("name"), FastString("Dark"), true);
    auto b = e.make("b");
    // Differs from the default of 1, so finding 0.75 later proves that the value came through the
    // stored preset.
    sw(b).gain->typedValue().set(0.75f);
    e.app->filterModuleSerializer->serializeModule(b, *stored, true);
    presets->preset = util::makeShared<TypedPreset<Preset::Custom>>(stored);
    e.app->presetDataController = presets;
    oru::test::setAsController(e.app->historyComparisonList,
                               util::SharedPtr<IHistoryComparisonList>(new History(e.app->events)));

    // The lookup returns an empty pointer for this name, and the stack must stay as it is.
    e.controller->applyPreset(FastString("Unknown"), true);
    EXPECT_EQ(e.ids(), "a");
    e.controller->applyPreset(FastString("Dark"), true);
    EXPECT_EQ(e.ids(), "b");
    EXPECT_EQ(sw(e.list()[0]).gain->typedValue().value(), 0.75f);
    // The first history entry is written before the load ends. The events are compared as a whole,
    // so the unknown name above started no load either.
    EXPECT_EQ(e.app->events, (std::vector<std::string>{"begin load", "first entry", "end load"}));
    EXPECT_EQ(str(e.controller->appliedPresetName()), "Dark");
}

} // namespace

} // namespace filter_module_list_controller_base_test

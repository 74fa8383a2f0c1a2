/*
 * Checks how filter modules become configuration entries and how these are read back. A parameter
 * turns into three texts, name, value and type, while control points travel as one separate text
 * per module, and a module finds its entry by its id. Most tests change a module from bw(),
 * serialize it and read the result into a fresh one. Building a whole list also needs a registered
 * application controller, whose manager creates the modules by id.
 */
#include "plugin/common/modules/BaseFilterModuleSerializer.h"

#include "plugin/common/modules/FakeApplication.h"
#include "filtermodule/FilterModel.h"
#include "filtermodule/FilterModuleManager.h"
#include "filtermodule/TestModule.h"
#include "plugin/common/modules/PluginFilterModule.h"
#include "support/TestLogWriter.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace oru;
using namespace oru::plugin_common;
using namespace oru::filtermodule;
using oru::test::FakeFilter;
using text::FastString;

namespace {

std::string str(const FastString& s)
{
    return std::string(s.c_str());
}
using oru::test::bw;
using oru::test::BwModule;
using Vec2 = oru::test::Vec2;

// Gives the test module recognisable values. The label holds quotes and angle brackets so that the
// way through XML has to escape them, and hidden is changed too, to show that it still does not
// turn up among the saved entries.
void change(BwModule& m)
{
    m.gain->typedValue().set(1.5f);
    m.mode->typedValue().set(3);
    m.on->typedValue().set(false);
    m.label->typedValue().set(FastString("a \"quoted\" <label>"));
    m.pair->typedValue().set(Vec2(0.25f, 1.75f));
    m.hidden->typedValue().set(0.75f);
}

TEST(BaseFilterModuleSerializer, WritesSavedParametersWithTypeNames)
{
    BaseFilterModuleSerializer serializer;
    auto m = bw();
    change(*m);
    auto configuration = serializer.serializeModuleList({m}, true);
    ASSERT_EQ(configuration->filterIds().size(), 1u);
    const auto& entries = configuration->filterParameters(0);
    std::vector<std::string> got;
    // Joined as name=value:type. The value of pair contains a colon itself, so
    // "pair=0.25:1.75:unknown" is the value 0.25:1.75 with the type unknown.
    for (const auto& e : entries)
        got.push_back(str(e->name) + "=" + str(e->value) + ":" + str(e->valueType));
    EXPECT_EQ(got,
              (std::vector<std::string>{"gain=1.5:float", "mode=3:int", "on=false:bool",
                                        "label=a \"quoted\" <label>:utf8string", "pair=0.25:1.75:unknown"}));
    // No control points, no text.
    EXPECT_TRUE(configuration->filterControlPoints(0).empty());
}

TEST(BaseFilterModuleSerializer, ReadsIntegersFirstAndSkipsUnknownNames)
{
    BaseFilterModuleSerializer serializer;
    auto source = bw();
    change(*source);
    auto configuration = serializer.serializeModuleList({source}, true);
    // Through the document and back, with one name the model does not know.
    FilterModuleXMLConfiguration stored;
    stored.readGroups(configuration->toXmlDocument().root());
    stored.addFilter(FastString("other"), {}, FastString());
    auto target = bw();
    test::TestLogWriter log;
    test::AssertionRecorder asserts;
    FilterModuleXMLConfiguration withUnknown;
    ParameterEntryList entries = stored.filterParameters(0);
    // The unknown name stands at the front, so the known parameters after it are read only if it
    // is skipped and does not end the reading.
    entries.insert(entries.begin(), util::makeShared<ParameterEntry>(ParameterEntry{
                                        FastString("gone"), FastString("1"), FastString("float")}));
    entries.push_back(util::makeShared<ParameterEntry>(
        ParameterEntry{FastString("hidden"), FastString("0.1"), FastString("float")}));
    withUnknown.addFilter(FastString("bw"), entries, FastString());

    EXPECT_TRUE(serializer.deserializeModule(target, withUnknown, true, false));
    // The stored order begins with gain, yet mode, the only integer, is set first. The others keep
    // their stored order, and hidden is missing because its entry is not applied.
    EXPECT_EQ(target->order, (std::vector<std::string>{"mode", "gain", "on", "label", "pair"}));
    EXPECT_EQ(target->gain->typedValue().value(), 1.5f);
    EXPECT_EQ(str(target->label->typedValue().value()), "a \"quoted\" <label>");
    EXPECT_EQ(target->pair->typedValue().value(), Vec2(0.25f, 1.75f));
    // The entry said 0.1, but a parameter that is not saved is not read either, so the value stays
    // at 0.5. This happens without a log line, unlike the unknown name, which is both logged and
    // asserted.
    EXPECT_EQ(target->hidden->typedValue().value(), 0.5f);
    EXPECT_EQ(log.countContaining("The parameter 'gone' defined in the loaded XML config file"), 1u);
    EXPECT_EQ(log.countContaining("'hidden'"), 0u);
    EXPECT_EQ(asserts.count(), 1u);
    // The model's value reached the filter.
    auto lock = target->filter->lockShared();
    // The filter holds its values as floats, so the integer 3 comes back as 3.0f.
    EXPECT_EQ(lock->parameterValues(FastString("mode"))[0], 3.0f);
}

TEST(BaseFilterModuleSerializer, ModuleIdMustOccurExactlyOnce)
{
    BaseFilterModuleSerializer serializer;
    auto m = bw();
    FilterModuleXMLConfiguration c;
    // The configuration is still empty here; further down it holds the id twice. Both are refused,
    // as there is no single entry to read from.
    EXPECT_FALSE(serializer.deserializeModule(m, c, true, false));
    c.addFilter(FastString("bw"), {}, FastString());
    c.addFilter(FastString("bw"), {}, FastString());
    EXPECT_FALSE(serializer.deserializeModule(m, c, true, false));
}

TEST(BaseFilterModuleSerializer, ControlPointsTravelAsText)
{
    BaseFilterModuleSerializer serializer;
    auto source = bw();
    source->filterModel()->addControlPoint();
    source->filterModel()->addControlPoint();
    const FastString text = serializer.serializeControlPoints(source, true);
    EXPECT_EQ(str(text).rfind("<cp_serialization", 0), 0u);
    // The same module with its two points gives an empty text when the flag is false, so the flag
    // decides and not the presence of points.
    EXPECT_TRUE(serializer.serializeControlPoints(source, false).empty());

    auto target = bw();
    EXPECT_TRUE(serializer.transferModuleState(source, target));
    EXPECT_EQ(target->filterModel()->numControlPoints(), 2);

    // An entry without points: with keepExisting the target keeps its own, otherwise they go.
    auto plain = bw();
    EXPECT_TRUE(serializer.transferModuleState(plain, target));
    EXPECT_EQ(target->filterModel()->numControlPoints(), 2);
    FilterModuleXMLConfiguration c;
    serializer.serializeModule(plain, c, true);
    EXPECT_TRUE(serializer.deserializeModule(target, c, true, false));
    EXPECT_EQ(target->filterModel()->numControlPoints(), 0);

    // The ids differ, "bw" against "grain", so the state of one kind of module cannot be moved
    // into another.
    EXPECT_FALSE(serializer.transferModuleState(source, bw("grain")));
}

TEST(BaseFilterModuleSerializer, BuildsModuleListsThroughTheManager)
{
    // Must exist before the list is read, because the serializer reaches the manager through the
    // registered controller.
    test::ControllerScope app;
    app->filterModuleManager = util::makeShared<FilterModuleManager>();
    app->filterModuleManager->registerCreateFunction([] { return FilterModulePtr(bw()); }, FastString("bw"));
    BaseFilterModuleSerializer serializer;

    auto source = bw();
    change(*source);
    auto c = serializer.serializeModuleList({source, bw()}, true);
    // Passed as a pointer to the base class; the serializer has to find out by itself that a
    // filter module configuration is behind it.
    auto modules = serializer.deserializeModuleList(util::SharedPtr<Configuration>(c), true);
    ASSERT_EQ(modules.size(), 2u);
    // The cast is valid because the function registered for this id returns modules made by bw().
    auto* first = static_cast<BwModule*>(modules[0].get());
    EXPECT_EQ(first->mode->typedValue().value(), 3);

    test::TestLogWriter log;
    test::AssertionRecorder asserts;
    c->addFilter(FastString("unknown"), {}, FastString());
    c->addFilter(FastString("bw"), {}, FastString());
    // The list now reads bw, bw, unknown, bw. The result is 2 and not 3: the id that cannot be
    // created ends the reading, and the bw after it is not built.
    EXPECT_EQ(serializer.deserializeModuleList(*c, true).size(), 2u);
    EXPECT_EQ(log.countContaining("Can not create filter module 'unknown'!"), 1u);

    EXPECT_TRUE(serializer.deserializeModuleList(FilterModuleXMLConfiguration(), true).empty());
    EXPECT_EQ(log.countContaining("Filter list is empty!"), 1u);
    // A plain Configuration holds no filter list, so the result is empty, the same as for an empty
    // list.
    auto plain = util::SharedPtr<Configuration>(new Configuration);
    EXPECT_TRUE(serializer.deserializeModuleList(plain, true).empty());
}

} // namespace

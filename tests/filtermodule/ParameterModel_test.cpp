/*
 * Runs a two-parameter model through registration, lookup, change relaying, cloning and linking,
 * and pins the order in which listeners hear of a change. A value set on a parameter goes out
 * through the model's named signal, then its general one, and only then to the callback given at
 * registration. Lookups are compared by pointer, so a copy holding the same value would not pass.
 * Each test builds its own model, so nothing carries over between them.
 */
#include "filtermodule/ParameterModel.h"

#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace parameter_model_test {

namespace test = oru::test;
using namespace oru;
using namespace oru::filtermodule;
using text::FastString;

namespace {

std::string str(const FastString& s) { return std::string(s.c_str()); }

struct Model : ParameterModel
{
    // The callback of a stands in for the filter and captures this, so a Model must stay where it
    // was built. The initial 0.25 is not forwarded: the vector is still empty when the first
    // change is announced.
    Model()
    {
        a = addParameter<float>(FastString("a"), [this](const float& v) { forwarded.push_back(v); }, 0.25f,
                                ParameterDescription());
        b = addParameter<int>(FastString("b"), [](const int&) {}, 2, ParameterDescription());
    }
    Parameter<float>* a;
    Parameter<int>* b;
    std::vector<float> forwarded;
};

TEST(ParameterModel, RegistersInOrderAndFinds)
{
    Model m;
    ASSERT_EQ(m.parameterList().size(), 2u);
    EXPECT_EQ(m.parameterList()[0], m.a);
    EXPECT_EQ(m.parameterList()[1], m.b);
    EXPECT_EQ(m.findParameter(FastString("b")), m.b);
    EXPECT_TRUE(m.hasParameter(FastString("a")));
    EXPECT_FALSE(m.hasParameter(FastString("c")));
    EXPECT_EQ(m.findParameter(FastString("c")), nullptr);
    EXPECT_EQ(m.findValue(FastString("a")), &m.a->value());
    EXPECT_EQ(m.findValue(FastString("c")), nullptr);
}

TEST(ParameterModel, DefaultTextIsInitialValue)
{
    Model m;
    ParameterDescription d;
    d.defaultValueAsString = FastString("0.9");
    // The initial value beats the default text in the description: "0.9" goes in, "0.25" replaces
    // it, and the reset from 0.8 therefore lands on 0.25.
    auto* p = m.addParameter<float>(FastString("c"), [](const float&) {}, 0.25f, d);
    EXPECT_EQ(str(p->description().defaultValueAsString), "0.25");
    p->typedValue().set(0.8f);
    p->resetToDefault();
    EXPECT_EQ(p->typedValue().value(), 0.25f);
}

TEST(ParameterModel, ChangeSignalsInOrderThenCallback)
{
    Model m;
    std::string events;
    m.parameterChanged.connect([&](const FastString& name) { events += "param " + str(name) + ";"; });
    m.changed.connect([&] {
        events += "changed;";
        // Model listeners run before the filter gets the value.
        EXPECT_TRUE(m.forwarded.empty());
    });
    m.a->typedValue().set(0.5f);
    EXPECT_EQ(events, "param a;changed;");
    ASSERT_EQ(m.forwarded.size(), 1u);
    EXPECT_EQ(m.forwarded[0], 0.5f);
    // Setting the value already held is no change, so neither signal fires again.
    m.a->typedValue().set(0.5f);
    EXPECT_EQ(events, "param a;changed;");
}

TEST(ParameterModel, RelaysEditSignals)
{
    Model m;
    std::string events;
    ParameterBase* finished = nullptr;
    m.editBegin.connect([&] { events += "begin;"; });
    m.editCancelled.connect([&] { events += "cancel;"; });
    m.editFinished.connect([&](ParameterBase* const& p) { finished = p; });
    m.b->editBegin.emit();
    m.b->editCancelled.emit();
    m.b->editFinished.emit(m.b);
    EXPECT_EQ(events, "begin;cancel;");
    EXPECT_EQ(finished, m.b);
}

TEST(ParameterModel, DuplicateNameAssertsAndLookupFindsNewer)
{
    Model m;
    test::AssertionRecorder asserts;
    auto* again = new Parameter<int>(FastString("a"), ParameterDescription(), 7);
    m.registerParameter(again);
    EXPECT_TRUE(asserts.saw("_parameters.count(parameter_name) == 0"));
    // The clash is reported but not refused: the name now leads to the newer int parameter, while
    // the list keeps both, 2 + 1 = 3.
    EXPECT_EQ(m.findParameter(FastString("a")), again);
    EXPECT_EQ(m.parameterList().size(), 3u);
}

TEST(ParameterModel, CloneAndSetValues)
{
    Model m;
    std::vector<ParameterBase*> clones = m.cloneParameters();
    ASSERT_EQ(clones.size(), 2u);
    parameterCast<float>(clones[0])->typedValue().set(0.75f);
    parameterCast<int>(clones[1])->typedValue().set(9);
    EXPECT_TRUE(m.setValues(clones));
    EXPECT_EQ(m.a->typedValue().value(), 0.75f);
    EXPECT_EQ(m.b->typedValue().value(), 9);

    test::AssertionRecorder asserts;
    // One value for two parameters is refused before anything is assigned, so the 0.1 set on the
    // clone does not reach a, which keeps 0.75.
    std::vector<ParameterBase*> shorter(clones.begin(), clones.begin() + 1);
    parameterCast<float>(clones[0])->typedValue().set(0.1f);
    EXPECT_FALSE(m.setValues(shorter));
    EXPECT_EQ(m.a->typedValue().value(), 0.75f);

    // Wrong type at position 1: position 0 stays assigned.
    std::vector<ParameterBase*> swapped{clones[0], clones[0]};
    EXPECT_FALSE(m.setValues(swapped));
    EXPECT_EQ(m.a->typedValue().value(), 0.1f);
    EXPECT_EQ(m.b->typedValue().value(), 9);
    // The caller owns the clones. The other two vectors only repeat these pointers, so nothing may
    // be deleted through them as well.
    for (ParameterBase* c : clones)
        delete c;
}

TEST(ParameterModel, LinkedParameterMirrorsBothWays)
{
    Model m;
    ParameterDescription d;
    d.displayName = FastString("Linked");
    ParameterBase* linked = m.addLinkedParameter(m.a, FastString("aLinked"), d);
    EXPECT_EQ(m.findParameter(FastString("aLinked")), linked);
    EXPECT_EQ(str(linked->displayName()), "Linked");
    auto* typed = parameterCast<float>(linked);
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(typed->typedValue().value(), 0.25f);

    m.a->typedValue().set(0.6f);
    EXPECT_EQ(typed->typedValue().value(), 0.6f);
    // The two directions use different values, 0.6 and 0.3, so a link that worked one way only
    // would leave a stale number behind.
    typed->typedValue().set(0.3f);
    EXPECT_EQ(m.a->typedValue().value(), 0.3f);
}

} // namespace

} // namespace parameter_model_test

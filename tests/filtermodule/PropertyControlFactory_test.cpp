/*
 * Checks which control the shared factory makes for a parameter, given its value type and
 * description, and in which order creators are consulted. A helper asks the factory for a control,
 * reduces it to a short name and destroys it again, so the tests compare strings. Requests that
 * cannot be met give no control and one assertion, which is why the table holds an assertion count
 * beside the expected name.
 */
#include "filtermodule/PropertyControlFactory.h"

#include "filtermodule/Parameter.h"
#include "filtermodule/gui/PropertyControls.h"
#include "gui/Slider.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace property_control_factory_test {

namespace test = oru::test;
using namespace oru;
using namespace oru::filtermodule;
using text::FastString;

namespace {

// The factory is one shared instance, and creators added to it stay there. Resetting on both sides
// of a test keeps those creators from answering in another one.
class PropertyControlFactoryTest : public ::testing::Test
{
protected:
    void SetUp() override { PropertyControlFactory::resetInstanceForTesting(); }
    void TearDown() override { PropertyControlFactory::resetInstanceForTesting(); }
};

// The class of the control the shared factory makes; "" for none.
std::string kindFor(ParameterBase& p)
{
    // The caller owns the control that create returns, so it is destroyed when this function ends.
    // The parameter must outlive it, which holds for the callers here.
    std::unique_ptr<gui::Widget> w(PropertyControlFactory::instance()->create(&p));
    if (!w)
        return "";
    // Both slider kinds come in the same outer class, so the inner widget has to be examined to
    // tell them apart.
    if (auto* s = dynamic_cast<PropertySlider*>(w.get()))
        return dynamic_cast<gui::DiscreteSlider*>(s->slider()) ? "discrete" : "slider";
    if (dynamic_cast<PropertyComboBox*>(w.get()))
        return "combo";
    if (dynamic_cast<PropertyRadioButtonGroup*>(w.get()))
        return "radio";
    if (dynamic_cast<PropertyCheckBox*>(w.get()))
        return "check";
    return "other";
}

ParameterDescription described(ControlKind kind, bool entries, bool choices)
{
    ParameterDescription d;
    // The kind is stored as a plain integer, which lets the table pass values such as 6 and -1
    // that the factory does not recognise.
    d.controlType = std::int32_t(kind);
    d.maxValue[0] = 1.0f;
    if (entries)
        d.entries.push_back(ParameterDescription::Entry{FastString("one"), 0.0f, FastString(), FastString()});
    if (choices)
        d.choices.push_back(ParameterDescription::Choice{FastString("one"), 1});
    return d;
}

TEST_F(PropertyControlFactoryTest, BuiltInCreatorsByTypeAndDescription)
{
    struct Case
    {
        const char* what;
        std::unique_ptr<ParameterBase> parameter;
        const char* kind;
        unsigned asserts;
    };
    const auto automatic = ControlKind::Automatic;
    // An int with automatic kind is decided by its lists: entries alone give a combo box, entries
    // together with choices give radio buttons, and with neither there is no control. An explicit
    // kind overrides that, as the int shown as a check box demonstrates.
    Case cases[] = {
        {"float", std::make_unique<Parameter<float>>(FastString("f"), described(automatic, false, false), 0.0f),
         "slider", 0},
        {"bool", std::make_unique<Parameter<bool>>(FastString("b"), described(automatic, false, false), false),
         "check", 0},
        {"int with combo entries",
         std::make_unique<Parameter<int>>(FastString("i"), described(automatic, true, false), 0), "combo", 0},
        {"int with both kinds of entries",
         std::make_unique<Parameter<int>>(FastString("i"), described(automatic, true, true), 0), "radio", 0},
        {"int as check box",
         std::make_unique<Parameter<int>>(FastString("i"), described(ControlKind::CheckBox, false, false), 0),
         "check", 0},
        {"discrete slider",
         std::make_unique<Parameter<float>>(FastString("f"), described(ControlKind::DiscreteSlider, false, false),
                                            0.0f),
         "discrete", 0},
        // The check box reports that it cannot edit a float, and is still made.
        {"float as check box",
         std::make_unique<Parameter<float>>(FastString("f"), described(ControlKind::CheckBox, false, false), 0.0f),
         "check", 1},
        {"float asking for a combo box",
         std::make_unique<Parameter<float>>(FastString("f"), described(ControlKind::ComboBox, true, false), 0.0f),
         "", 1},
        {"plain int", std::make_unique<Parameter<int>>(FastString("i"), described(automatic, false, false), 0), "",
         1},
        {"unknown kind",
         std::make_unique<Parameter<float>>(FastString("f"), described(ControlKind(6), false, false), 0.0f), "", 1},
        {"negative kind",
         std::make_unique<Parameter<float>>(FastString("f"), described(ControlKind(-1), false, false), 0.0f), "",
         1},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new recorder for each row starts the count at zero, so an assertion is charged to the
        // row that caused it.
        test::AssertionRecorder asserts;
        EXPECT_EQ(kindFor(*c.parameter), c.kind);
        EXPECT_EQ(asserts.count(), c.asserts) << ::testing::PrintToString(asserts.texts());
    }
}

TEST_F(PropertyControlFactoryTest, NewestCreatorIsAskedFirst)
{
    auto factory = PropertyControlFactory::instance();
    EXPECT_EQ(PropertyControlFactory::instance(), factory);
    Parameter<bool> b(FastString("b"), described(ControlKind::Automatic, false, false), false);

    // An empty function is tolerated as a creator: the lookup passes over it and still arrives at
    // the built-in check box.
    factory->addCreator(PropertyControlCreator());
    EXPECT_EQ(kindFor(b), "check");
    ParameterBase* seen = nullptr;
    // This creator writes to a local variable of the test, so it must not be called once the test
    // has returned.
    factory->addCreator([&seen](ParameterBase* const& p) -> gui::Widget* {
        seen = p;
        return new gui::Widget(false, false);
    });
    // Added last and therefore asked first, but returning null means "not mine". The search goes
    // on to the creator before it, whose plain widget is reported as "other", and the built-in
    // check box is never reached.
    factory->addCreator([](ParameterBase* const&) -> gui::Widget* { return nullptr; });
    EXPECT_EQ(kindFor(b), "other");
    EXPECT_EQ(seen, &b);
}

} // namespace

} // namespace property_control_factory_test

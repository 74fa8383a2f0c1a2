/*
 * Swaps the process-wide control makers for fakes that record which maker ran, then checks which
 * one the shared factory picks for a given parameter type, description or control hint. SetUp
 * saves the makers, overwrites them and resets the factory; TearDown puts the saved ones back and
 * resets it again, so nothing registered here reaches other tests. The tests go through
 * createControl and read the answer from the fake that comes back, mostly reduced to a kind string
 * where an empty string stands for no control.
 */
#include "filtermodule/PropertyControlFactory.h"

#include "filtermodule/Parameter.h"
#include "filtermodule/gui/PropertyControls.h"
#include "gui/Widget.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace oru;
using namespace oru::filtermodule;
using text::FastString;

namespace {

// What a control maker was asked to build.
struct FakeControl : gui::Widget
{
    FakeControl(std::string k, ParameterBase* p) : gui::Widget(false, false), kind(std::move(k)), parameter(p) {}
    std::string kind;
    ParameterBase* parameter;
    // Owns the widget passed to the slider maker, so a nested fake is deleted together with the
    // outer one.
    std::unique_ptr<gui::Widget> sliderWidget;
    std::string style;
};

class PropertyControlFactoryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The copy has to be taken before the first assignment below, or TearDown would restore
        // the fakes.
        saved = propertyControlMakers();
        auto& m = propertyControlMakers();
        m.propertySlider = [](ParameterBase* p, gui::Widget* w, const FastString& style,
                              const FastString& thumb) -> gui::Widget* {
            auto* c = new FakeControl("slider", p);
            c->sliderWidget.reset(w);
            // Joined into one string so that a test can compare both part names at once, as in
            // "ZuSlider/ZuSliderThumb".
            c->style = std::string(style.c_str()) + "/" + thumb.c_str();
            return c;
        };
        m.propertyComboBox = [](Parameter<int>* p) -> gui::Widget* { return new FakeControl("combo", p); };
        m.propertyRadioButtonGroup = [](Parameter<int>* p) -> gui::Widget* {
            return new FakeControl("radio", p);
        };
        m.propertyCheckBox = [](ParameterBase* p) -> gui::Widget* { return new FakeControl("check", p); };
        m.discreteSlider = [](const FastString& style, const FastString& thumb,
                              const FastString& text) -> gui::Widget* {
            // This maker gets no parameter, so the fake holds null; the parameter goes to the
            // slider that wraps it.
            auto* c = new FakeControl("discrete", nullptr);
            c->style = std::string(style.c_str()) + "/" + thumb.c_str() + "/" + text.c_str();
            return c;
        };
        PropertyControlFactory::resetInstanceForTesting();
    }
    void TearDown() override
    {
        propertyControlMakers() = saved;
        PropertyControlFactory::resetInstanceForTesting();
    }
    // The kind of control the shared factory builds; "" for none.
    static std::string kindFor(ParameterBase& p)
    {
        // The control is deleted on return, which is why the kind is returned by value. The cast
        // holds because each maker and creator installed in this file returns a FakeControl or
        // null.
        std::unique_ptr<gui::Widget> w(PropertyControlFactory::instance()->createControl(&p));
        return w ? static_cast<FakeControl*>(w.get())->kind : std::string();
    }
    PropertyControlMakers saved;
};

// Entries and choices are switched on independently; with both filled, an int is expected to
// become a radio group, so choices outrank entries.
ParameterDescription described(int controlType, bool entries, bool choices)
{
    ParameterDescription d;
    d.controlType = controlType;
    if (entries)
        d.entries.push_back(ParameterDescription::Entry{FastString("one"), 0.0f, FastString(), FastString()});
    if (choices)
        d.choices.push_back(ParameterDescription::Choice{FastString("one"), 1});
    return d;
}

TEST_F(PropertyControlFactoryTest, DefaultCreatorsByTypeAndDescription)
{
    struct Case
    {
        const char* what;
        std::unique_ptr<ParameterBase> parameter;
        const char* kind;
    };
    // Control type 0 leaves the pick to the parameter's type and lists, so a plain int without
    // either gets nothing. Type 3 on a float gives nothing too: the combo box maker takes a
    // Parameter<int>*. Types 6 and -1 match no maker.
    Case cases[] = {
        {"float", std::make_unique<Parameter<float>>(FastString("f"), described(0, false, false), 0.0f),
         "slider"},
        {"bool", std::make_unique<Parameter<bool>>(FastString("b"), described(0, false, false), false),
         "check"},
        {"int with entries", std::make_unique<Parameter<int>>(FastString("i"), described(0, true, false), 0),
         "combo"},
        {"int with choices", std::make_unique<Parameter<int>>(FastString("i"), described(0, true, true), 0),
         "radio"},
        {"int as check box", std::make_unique<Parameter<int>>(FastString("i"), described(5, false, false), 0),
         "check"},
        {"float as combo box",
         std::make_unique<Parameter<float>>(FastString("f"), described(3, true, false), 0.0f), ""},
        {"plain int", std::make_unique<Parameter<int>>(FastString("i"), described(0, false, false), 0), ""},
        {"unknown kind",
         std::make_unique<Parameter<float>>(FastString("f"), described(6, false, false), 0.0f), ""},
        {"negative kind",
         std::make_unique<Parameter<float>>(FastString("f"), described(-1, false, false), 0.0f), ""},
        {"combo hint", std::make_unique<Parameter<int>>(FastString("i"), new ComboBoxControlInfo, 0), ""},
        {"check box hint", std::make_unique<Parameter<int>>(FastString("i"), new CheckboxControlInfo, 0), ""},
        {"no-UI hint", std::make_unique<Parameter<float>>(FastString("f"), new NoUiFloatControlInfo, 0.0f),
         "slider"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new recorder for each row keeps the counts apart: a row without a control must report
        // exactly one assertion, the others none.
        test::AssertionRecorder asserts;
        EXPECT_EQ(kindFor(*c.parameter), c.kind);
        EXPECT_EQ(asserts.count(), std::string(c.kind).empty() ? 1u : 0u);
    }
}

TEST_F(PropertyControlFactoryTest, SliderHintAndDiscreteSlider)
{
    Parameter<int> hinted(FastString("i"), new SliderControlInfo, 0);
    EXPECT_EQ(kindFor(hinted), "slider");
    // An explicit control type wins over the hint given at construction, so the same parameter
    // turns from slider to combo box.
    hinted.description().controlType = 3;
    EXPECT_EQ(kindFor(hinted), "combo");

    // Type 2 takes two makers: the discrete slider is built first and then handed to the property
    // slider as its inner widget.
    Parameter<float> discrete(FastString("f"), described(2, false, false), 0.0f);
    std::unique_ptr<gui::Widget> w(PropertyControlFactory::instance()->createControl(&discrete));
    auto* control = static_cast<FakeControl*>(w.get());
    ASSERT_TRUE(control);
    EXPECT_EQ(control->style, "ZuSlider/ZuSliderThumb");
    ASSERT_TRUE(control->sliderWidget);
    EXPECT_EQ(static_cast<FakeControl*>(control->sliderWidget.get())->style, "ZuSlider/RoundSliderThumb/");
}

TEST_F(PropertyControlFactoryTest, NewestCreatorIsAskedFirst)
{
    auto factory = PropertyControlFactory::instance();
    EXPECT_EQ(PropertyControlFactory::instance(), factory);
    Parameter<bool> b(FastString("b"), described(0, false, false), false);

    // An empty creator must not be called or stop the search; the check box maker still answers.
    factory->registerCreator(ControlCreator());
    EXPECT_EQ(kindFor(b), "check");
    factory->registerCreator(
        [](ParameterBase* const& p) -> gui::Widget* { return new FakeControl("mine", p); });
    // Asked first as the newest, it returns null, so the factory goes on to the creator registered
    // before it and gets "mine" ahead of the built-in check box.
    factory->registerCreator([](ParameterBase* const&) -> gui::Widget* { return nullptr; });
    EXPECT_EQ(kindFor(b), "mine");
}

} // namespace

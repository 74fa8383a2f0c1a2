/*
 * Checks the controls built for parameters that carry control infos: a slider, a combo box and a
 * check box. Each control writes the user's input to its parameter, and the slider also follows
 * changes made to the parameter from outside. Drags and open menus are framed by interaction
 * signals, which end in finished or cancelled. The creator functions fall back to property
 * controls for parameters that have only a description, and a slider can be bound to another
 * parameter later.
 */
#include "filtermodule/gui/ParameterSlider.h"

#include "ControlsFixture.h"
#include "filtermodule/PropertyControlFactory.h"
#include "filtermodule/gui/PluginComboBoxMenu.h"
#include "filtermodule/gui/PropertyControls.h"
#include "gui/Label.h"

#include <memory>
#include <string>

using namespace oru;
using namespace oru::filtermodule;
using namespace oru::filtermodule::test;
using gui::GuiVec2;
using text::FastString;

namespace {

// Maps values 0..1 to positions 0..100, so 0.25 sits at position 25. The default is given as a
// position, not as a value. Callers hand the new info to a Parameter and do not delete it
// themselves.
SliderControlInfo* percentInfo()
{
    auto* info = new SliderControlInfo;
    info->valueMin = 0.0f;
    info->valueMax = 1.0f;
    info->positionMin = 0.0f;
    info->positionMax = 100.0f;
    info->defaultPosition = 50.0f;
    info->precision = 0;
    info->unit = FastString("%");
    info->caption = FastString("Strength");
    return info;
}

ComboBoxControlInfo* comboInfo(bool preview)
{
    auto* info = new ComboBoxControlInfo;
    info->previewOnHover = preview;
    info->entries = {{FastString("A"), FastString(), FastString()},
                     {FastString("B"), FastString(), FastString()},
                     {FastString("C"), FastString(), FastString()}};
    return info;
}

struct ParameterSliderTest : ControlsTest
{
    // The control goes before its parameter: the test keeps it in a local declared after it.
    template <class W> std::unique_ptr<W> put(gui::Widget* w, GuiVec2 size = GuiVec2(300, 40))
    {
        // The creators return a plain widget on the heap. The cast checks that it is the expected
        // control, and the pointer returned here owns it.
        std::unique_ptr<W> control(dynamic_cast<W*>(w));
        EXPECT_TRUE(control);
        place(*w, GuiVec2(10, 10), size);
        w->setAutoSize(false);
        w->resize(size);
        return control;
    }
};

TEST_F(ParameterSliderTest, SliderMapsPositionsToValuesAndFramesDrags)
{
    Parameter<float> p(FastString("strength"), percentInfo(), 0.25f);
    InteractionLog interactions(p);
    auto s = put<detail::ParameterSlider>(createParameterSlider(&p));
    EXPECT_EQ(s->value(), 25.0);
    EXPECT_EQ(s->caption().toStdString(), "Strength");
    EXPECT_EQ(s->slider()->defaultValue(), 50.0);

    // A move by the user writes the value and the text together.
    s->slider()->userSetValue(40.0);
    EXPECT_FLOAT_EQ(p.typedValue().value(), 0.4f);
    EXPECT_EQ(p.valueText().toStdString(), "40%");

    // A change from code moves the slider to 10 but leaves the text at "40%", since the text is
    // written for user input alone.
    p.typedValue().set(0.1f);
    EXPECT_EQ(s->value(), 10.0);
    EXPECT_EQ(p.valueText().toStdString(), "40%");
    EXPECT_TRUE(interactions.events.empty());

    s->setFocus();
    // Key 39 is Right and moves the slider by one position, from 10 to 11, which makes the value
    // 0.11. A key step is not framed as an interaction.
    viewport.keyDown(39);
    EXPECT_FLOAT_EQ(p.typedValue().value(), 0.11f);
    EXPECT_TRUE(interactions.events.empty());
    dragThumb(*s->slider(), 50);
    EXPECT_EQ(interactions.events, (std::vector<std::string>{"started", "finished"}));
}

TEST_F(ParameterSliderTest, WithoutPositionRangeTheSliderShowsTheValue)
{
    SliderControlInfo* info = percentInfo();
    info->valueMin = -1.0f;
    // Equal position bounds mean that there is no position range: the slider then works directly
    // on the values, here -1..1, and 0.5 shows as 0.5.
    info->positionMin = info->positionMax = 0.0f;
    info->precision = 2;
    Parameter<float> p(FastString("shift"), info, 0.5f);
    auto s = put<detail::ParameterSlider>(createParameterSlider(&p));
    EXPECT_EQ(s->value(), 0.5);
    s->slider()->userSetValue(0.75);
    EXPECT_FLOAT_EQ(p.typedValue().value(), 0.75f);
    // A number beyond the range is clamped by the slider and then by the write-back.
    click(*s->valueField());
    type("3");
    EXPECT_FLOAT_EQ(p.typedValue().value(), 1.0f);
}

TEST_F(ParameterSliderTest, ComboBoxFramesTheMenuAndPreviewsOnlyWhenAsked)
{
    Parameter<int> p(FastString("type"), comboInfo(false), 1);
    InteractionLog interactions(p);
    auto combo = put<detail::ComboBox>(createParameterComboBox(&p), GuiVec2(120, 20));
    EXPECT_EQ(p.valueText().toStdString(), "B");
    click(*combo);
    // Pointing at C without preview must leave the parameter at 1. The click far from the menu
    // then dismisses it, which counts as a cancelled interaction.
    viewport.mouseMove(centreOf(*combo->menu()->entryAt(2)));
    EXPECT_EQ(p.typedValue().value(), 1);
    click(GuiVec2(700, 500));
    EXPECT_EQ(interactions.events, (std::vector<std::string>{"started", "cancelled"}));

    interactions.events.clear();
    int changes = 0;
    p.typedValue().OnValueChange.connect([&changes](const int&) { ++changes; });
    click(*combo);
    // Entry 1 is already selected. Choosing it again finishes the interaction but must not
    // announce a value change.
    click(*combo->menu()->entryAt(1));
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(interactions.events, (std::vector<std::string>{"started", "finished"}));

    Parameter<int> previewed(FastString("type"), comboInfo(true), 0);
    InteractionLog previews(previewed);
    detail::ComboBox other(*dynamic_cast<const ComboBoxControlInfo*>(previewed.controlInfo()), &previewed);
    place(other, GuiVec2(10, 100), GuiVec2(120, 20));
    click(other);
    viewport.mouseMove(centreOf(*other.menu()->entryAt(2)));
    // With preview on, pointing at an entry writes its index before anything is clicked, while the
    // interaction is still open.
    EXPECT_EQ(previewed.typedValue().value(), 2);
    click(GuiVec2(700, 500));
    EXPECT_EQ(previews.events, (std::vector<std::string>{"started", "cancelled"}));
}

TEST_F(ParameterSliderTest, CheckBoxWritesItsTextsOnlyWhenItHasThem)
{
    // This info sets no texts, so the click changes the value from 0 to 1 and leaves the
    // parameter's own text untouched.
    auto* info = new CheckboxControlInfo;
    Parameter<int> p(FastString("on"), info, 0);
    p.setValueText(FastString("before"));
    auto box = put<detail::Checkbox>(createParameterCheckbox(&p), GuiVec2(18, 18));
    click(*box);
    EXPECT_EQ(p.typedValue().value(), 1);
    EXPECT_EQ(p.valueText().toStdString(), "before");

    auto* texts = new CheckboxControlInfo;
    // One text is enough to make the box write on a click. Unchecking takes q from 1 to 0, and
    // "on" must not remain as its text.
    texts->checkedText = FastString("on");
    Parameter<int> q(FastString("on"), texts, 1);
    detail::Checkbox other(*texts, &q);
    place(other, GuiVec2(100, 100), GuiVec2(18, 18));
    click(other);
    EXPECT_EQ(q.typedValue().value(), 0);
    EXPECT_EQ(q.valueText().toStdString(), "");
}

TEST_F(ParameterSliderTest, CreatorsFallBackToPropertyControls)
{
    PropertyControlFactory::resetInstanceForTesting();
    // This parameter has a description but no control info, which is what sends the creator to the
    // property controls.
    Parameter<float> described(FastString("saturation"), sliderDescription(), 0.5f);
    std::unique_ptr<gui::Widget> slider(createParameterSlider(&described));
    EXPECT_TRUE(dynamic_cast<PropertySlider*>(slider.get()));

    Parameter<float> notAnIndex(FastString("x"), sliderDescription(), 0.5f);
    // A combo box selects an index, so a float parameter gets none and the caller must be ready
    // for null.
    EXPECT_EQ(createParameterComboBox(&notAnIndex), nullptr);

    ParameterDescription asked = labelDescription({"a", "b"});
    // Labels alone do not settle the control, as they can also become radio buttons; the
    // description has to ask for a combo box.
    asked.controlType = std::int32_t(ControlKind::ComboBox);
    Parameter<int> labelled(FastString("mode"), asked, 0);
    std::unique_ptr<gui::Widget> combo(createParameterComboBox(&labelled));
    EXPECT_TRUE(dynamic_cast<PropertyComboBox*>(combo.get()));

    oru::test::AssertionRecorder asserts;
    Parameter<float> hinted(FastString("strength"), percentInfo(), 0.25f);
    // The slider made above is a PropertySlider, not a ParameterSlider, so rebinding it raises an
    // assertion.
    rebindParameterSlider(slider.get(), &hinted);
    EXPECT_EQ(asserts.count(), 1u);
}

TEST_F(ParameterSliderTest, RebindingMovesTheSliderToAnotherParameter)
{
    Parameter<float> first(FastString("a"), percentInfo(), 0.25f);
    Parameter<float> second(FastString("b"), percentInfo(), 0.75f);
    auto s = put<detail::ParameterSlider>(createParameterSlider(&first));
    // The slider takes over the new parameter's value at once, 0.75 at position 75.
    rebindParameterSlider(s.get(), &second);
    EXPECT_EQ(s->value(), 75.0);
    s->slider()->userSetValue(60.0);
    EXPECT_FLOAT_EQ(second.typedValue().value(), 0.6f);
    EXPECT_FLOAT_EQ(first.typedValue().value(), 0.25f);
    // The old parameter must have lost its hold on the slider: setting it to 0.9 would otherwise
    // move the slider to 90.
    first.typedValue().set(0.9f);
    EXPECT_EQ(s->value(), 60.0);
}

} // namespace

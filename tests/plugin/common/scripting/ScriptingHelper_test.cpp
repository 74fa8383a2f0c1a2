#include "plugin/common/scripting/ScriptingHelper.h"

#include "filtering/Filter.h"
#include "filtermodule/FilterModel.h"
#include "filtermodule/IFilterModule.h"
#include "filtermodule/Parameter.h"
#include "filtermodule/ParameterControlInfo.h"
#include "plugin/common/scripting/FakeReceiver.h"
#include "support/TestLogWriter.h"

#include <gtest/gtest.h>

using namespace oru;
using namespace oru::plugin_common::scripting;
using text::FastString;

namespace {

// A filter with a float and a choice parameter and room for two control points.
class PointFilter : public filtering::Filter
{
public:
    PointFilter() : filtering::Filter(2, false)
    {
        const float lo[4] = {-100, -100, 0, 0}, hi[4] = {100, 100, 1, 1}, zero[4] = {0, 0, 0, 0};
        addParameter(FastString("brightness"), 1, zero, lo, hi);
        const float mlo[1] = {0}, mhi[1] = {4}, mdef[1] = {2};
        addParameter(FastString("toning"), 1, mdef, mlo, mhi, 1);
        addParameter(FastString("hiBrightness"), 1, zero, lo, hi);
        addParameter(FastString("hiStructure"), 1, zero, lo, hi);
        const float half[4] = {0.5f, 0.5f, 0, 0}, one[4] = {1, 1, 1, 1};
        addHandleParameter(FastString("center"), 2, half, zero, one);
        addHandleParameter(FastString("diameter"), 1, half, zero, one);
        const float cpLo[1] = {-1}, cpHi[1] = {1};
        addHandleParameter(FastString("brightness"), 1, zero, cpLo, cpHi);
    }
    imaging::Image::Ptr createImageSource(const ImageList&) override { return {}; }
};

struct Module : filtermodule::IFilterModule
{
    explicit Module(const util::SharedPtr<filtermodule::FilterModel>& m) : model(m) {}
    gui::Widget* createWidget() override { return nullptr; }
    util::SharedPtr<void> hook2() override { return {}; }
    int hook3() override { return 0; }
    Widgets createWidgets() override { return {}; }
    const filtermodule::FilterModuleInfo& moduleInfo() const override { return info; }
    util::SharedPtr<filtermodule::ParameterModel> parameterModel() const override { return model; }
    util::SharedPtr<filtermodule::FilterModel> filterModel() const override { return model; }
    filtermodule::FilterModuleInfo info;
    util::SharedPtr<filtermodule::FilterModel> model;
};

struct ScriptingHelpers : ::testing::Test
{
    ScriptingHelpers()
    {
        // The helpers work on the last module of the list.
        receiver.modules = {module(), module()};
        model = receiver.modules.back()->filterModel();
        brightness = filtermodule::parameterCast<float>(
            model->addFilterParameter(FastString("brightness"), FastString("Brightness"), FastString()));
        toning = filtermodule::parameterCast<int>(
            model->addFilterParameter(FastString("toning"), FastString("Toning"), FastString()));
        // Two sliders a person sees under the same caption.
        for (const char* name : {"hiBrightness", "hiStructure"}) {
            const std::string label =
                std::string(name) == "hiBrightness" ? "Brightness (Highlights)" : "Structure (Highlights)";
            auto* parameter = model->addFilterParameter(FastString(name), FastString(label), FastString());
            parameter->description().auxText2 = FastString("Highlights");
        }
    }

    static util::SharedPtr<filtermodule::IFilterModule> module()
    {
        util::SharedPtr<filtermodule::FilterModel> m(
            new filtermodule::FilterModel((new PointFilter)->sharedFromThis(), false));
        return util::SharedPtr<filtermodule::IFilterModule>(new Module(m));
    }

    // Runs a script line through the receiver; its error count.
    std::uint64_t run(const char* line)
    {
        const auto command = receiver.createCommand(FastString(line));
        receiver.executeCommand(command, 1);
        return command->errorCount();
    }

    test::TestLogWriter log;
    test::FakeReceiver receiver;
    util::SharedPtr<filtermodule::FilterModel> model;
    filtermodule::Parameter<float>* brightness = nullptr;
    filtermodule::Parameter<int>* toning = nullptr;
};

TEST_F(ScriptingHelpers, SlidersAndComboBoxesAreSetByName)
{
    ASSERT_TRUE(brightness && toning);
    int changes = 0;
    brightness->typedValue().OnChange.connect([&] { ++changes; });

    EXPECT_EQ(run("SETSLIDERVALUE(\"brightness\", 30.5)"), 0u);
    EXPECT_EQ(brightness->typedValue().get(), 30.5f);
    // The same value again changes nothing, so no undo step follows.
    EXPECT_EQ(run("SETSLIDERVALUE(\"brightness\", 30.5)"), 0u);
    EXPECT_EQ(changes, 1);
    // Items count from 1 in scripts.
    EXPECT_EQ(run("SETCOMBOBOXVALUE(\"toning\", 1)"), 0u);
    EXPECT_EQ(toning->typedValue().get(), 0);
    EXPECT_EQ(run("SETCOMBOBOXVALUE(\"toning\", 5)"), 0u);
    EXPECT_EQ(toning->typedValue().get(), 4);
}

// An item the choice does not have fails the command, names the items it has and changes nothing.
TEST_F(ScriptingHelpers, AnItemPastTheChoicesEndFailsAndNamesTheRange)
{
    ASSERT_TRUE(toning);
    // A choice with three entries and a switch, as the editor's controls declare them.
    auto* combo = new filtermodule::ComboBoxControlInfo;
    combo->entries.resize(3);
    auto* look = new filtermodule::Parameter<int>(FastString("look"), combo, 0);
    model->registerParameter(look->name(), look);
    auto* lookTwin =
        new filtermodule::Parameter<int>(FastString("look_intern"), filtermodule::ParameterDescription(), 0);
    model->registerParameter(lookTwin->name(), lookTwin);
    auto* grain =
        new filtermodule::Parameter<int>(FastString("grain"), new filtermodule::CheckboxControlInfo, 0);
    model->registerParameter(grain->name(), grain);

    const struct
    {
        const char* line;
        const char* message;
    } refused[] = {
        {"SETCOMBOBOXVALUE(\"toning\", 99999)", "toning has the items 1 to 5; 99999 is not one of them"},
        {"SETCOMBOBOXVALUE(\"toning\", 0)", "toning has the items 1 to 5; 0 is not one of them"},
        {"SETCOMBOBOXVALUE(\"look\", 4)", "look has the items 1 to 3; 4 is not one of them"},
        {"SETCOMBOBOXVALUE(\"look_intern\", 4)", "look_intern has the items 1 to 3; 4 is not one of them"},
        {"SETCOMBOBOXVALUE(\"grain\", 3)", "grain has the items 1 to 2; 3 is not one of them"},
        {"SETCOMBOBOXVALUE(\"grain\", -1)", "grain has the items 1 to 2; -1 is not one of them"},
    };
    for (const auto& c : refused) {
        EXPECT_EQ(run(c.line), 1u) << c.line;
        EXPECT_EQ(log.countContaining(c.message), 1u) << c.line;
    }
    EXPECT_EQ(toning->typedValue().get(), 2);
    EXPECT_EQ(look->typedValue().get(), 0);
    EXPECT_EQ(lookTwin->typedValue().get(), 0);
    EXPECT_EQ(grain->typedValue().get(), 0);

    EXPECT_EQ(run("SETCOMBOBOXVALUE(\"look\", 3)"), 0u);
    EXPECT_EQ(look->typedValue().get(), 2);
    EXPECT_EQ(run("SETCOMBOBOXVALUE(\"grain\", 2)"), 0u);
    EXPECT_EQ(grain->typedValue().get(), 1);
}

// A change made with a slider writes the text the slider shows into the parameter, and its history
// row reads it; a script's change writes the same, over whatever an earlier change left there.
TEST_F(ScriptingHelpers, ASlidersValueTextFollowsTheScriptLikeALiveChange)
{
    // A slider of the editor's kind: 0 to 1 shown as 0 to 100 %.
    auto* info = new filtermodule::SliderControlInfo;
    info->valueMin = 0.0f;
    info->valueMax = 1.0f;
    info->positionMin = 0.0f;
    info->positionMax = 100.0f;
    info->precision = 0;
    info->unit = FastString("%");
    auto* strength = new filtermodule::Parameter<float>(FastString("strength"), info, 0.25f);
    model->registerParameter(strength);
    strength->setValueText(FastString("10%"));

    // Rounded as the slider rounds its position: half up.
    const std::pair<const char*, const char*> cases[] = {
        {"SETSLIDERVALUE(\"strength\", 0.4)", "40%"},
        {"SETSLIDERVALUE(\"strength\", 0.125)", "13%"},
    };
    for (const auto& [line, shown] : cases) {
        EXPECT_EQ(run(line), 0u) << line;
        EXPECT_EQ(strength->valueText().toStdString(), shown) << line;
    }
}

TEST_F(ScriptingHelpers, SlidersAreFoundByTheNamesAPersonSeesWhereUnambiguous)
{
    auto* highlights = filtermodule::parameterCast<float>(model->findParameter(FastString("hiBrightness")));
    ASSERT_TRUE(highlights);
    const std::pair<const char*, float> cases[] = {
        {"SETSLIDERVALUE(\"Brightness (Highlights)\", 12)", 12.0f},
        {"SETSLIDERVALUE(\"  brightness (highlights) \", 13)", 13.0f},
        {"SETSLIDERVALUE(\"HIBRIGHTNESS\", 14)", 14.0f},
    };
    for (const auto& [line, value] : cases) {
        EXPECT_EQ(run(line), 0u) << line;
        EXPECT_EQ(highlights->typedValue().get(), value) << line;
    }
    // A name that differs from the internal one only in case finds it.
    EXPECT_EQ(run("SETSLIDERVALUE(\"Brightness\", 20)"), 0u);
    EXPECT_EQ(brightness->typedValue().get(), 20.0f);

    // Two sliders carry the caption: neither is set, and both are named in the message.
    EXPECT_EQ(run("SETSLIDERVALUE(\"Highlights\", 50)"), 1u);
    EXPECT_EQ(highlights->typedValue().get(), 14.0f);
    EXPECT_EQ(log.countContaining("SETSLIDERVALUE: 'Highlights' can mean more than one slider; name one of: "
                                  "hiBrightness (Brightness (Highlights)"),
              1u);
}

// Sliders shown in French: a script names them by their English texts or by the French ones, and
// the English texts win where a French one is another slider's English label.
TEST_F(ScriptingHelpers, SlidersAnswerToTheirEnglishTextsInAnotherLanguage)
{
    const auto slider = [this](const char* name, const char* shown, const char* english, const char* caption,
                               const char* englishCaption) {
        auto* info = new filtermodule::SliderControlInfo;
        info->displayName = FastString(shown);
        info->englishDisplayName = FastString(english);
        info->caption = FastString(caption);
        info->englishCaption = FastString(englishCaption);
        auto* parameter = new filtermodule::Parameter<float>(FastString(name), info, 0.0f);
        model->registerParameter(parameter);
        return parameter;
    };
    auto* light = slider("globalLight", "Luminosit\xC3\xA9", "Light", "Lumi\xC3\xA8re", "Glow");
    // Its French label is the other's English one.
    auto* shade = slider("globalShade", "Light", "Shade", "Ombre", "Shade");

    const struct
    {
        const char* line;
        filtermodule::Parameter<float>* set;
        float value;
    } cases[] = {
        {"SETSLIDERVALUE(\"light\", 1)", light, 1},
        {"SETSLIDERVALUE(\"GLOW\", 2)", light, 2},
        {"SETSLIDERVALUE(\"luminosit\xC3\xA9\", 3)", light, 3},
        {"SETSLIDERVALUE(\"lumi\xC3\xA8re\", 4)", light, 4},
        {"SETSLIDERVALUE(\"Shade\", 5)", shade, 5},
        {"SETSLIDERVALUE(\"ombre\", 6)", shade, 6},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run(c.line), 0u) << c.line;
        EXPECT_EQ(c.set->typedValue().get(), c.value) << c.line;
    }
    // An unknown name lists the shown and the English label of each.
    EXPECT_EQ(run("SETSLIDERVALUE(\"nothing\", 1)"), 1u);
    EXPECT_EQ(log.countContaining("globalLight (Luminosit\xC3\xA9 / Light, 0 to 1 %)"), 1u);
}

// A control-point value shown in another language answers to its English label.
TEST_F(ScriptingHelpers, ControlPointValuesAnswerToTheirEnglishLabel)
{
    guiext::ControlPointParameter parameter;
    ASSERT_TRUE(model->findParameter(FastString("diameter"), parameter));
    guiext::ControlPointParameterInfo info = parameter.info;
    info.label = FastString("Taille");
    info.englishLabel = FastString("Size");
    model->setParameterInfo(FastString("diameter"), info);
    ASSERT_EQ(run("ADDCP(0.5, 0.5, 0.1)"), 0u);
    for (const auto& [line, value] : {std::pair{"SETCPSLIDERVALUE(\"size\", 0.2)", 0.2f},
                                      std::pair{"SETCPSLIDERVALUE(\"taille\", 0.3)", 0.3f}}) {
        EXPECT_EQ(run(line), 0u) << line;
        EXPECT_FLOAT_EQ(model->controlPoint(0)->getParam(FastString("diameter")), value) << line;
    }
    EXPECT_EQ(run("SETCPSLIDERVALUE(\"glow\", 0.1)"), 1u);
    EXPECT_EQ(log.countContaining("the names are: diameter (Taille / Size); brightness"), 1u);
}

TEST_F(ScriptingHelpers, AParameterOfAnotherKindOrNameIsMissing)
{
    EXPECT_EQ(run("SETSLIDERVALUE(\"toning\", 3)"), 1u);
    EXPECT_EQ(run("SETCOMBOBOXVALUE(\"brightness\", 3)"), 1u);
    EXPECT_EQ(run("SETSLIDERVALUE(\"nothing\", 3)"), 1u);
    // An unknown name is an error that lists the names to choose from.
    EXPECT_EQ(log.countContaining(
                  "SETSLIDERVALUE: no slider is named 'toning'; the names are: brightness (Brightness"),
              1u);
    EXPECT_EQ(log.countContaining("SETSLIDERVALUE: no slider is named 'nothing'; the names are: "), 1u);
    EXPECT_EQ(log.countContaining("hiStructure (Structure (Highlights)"), 2u);
    EXPECT_EQ(
        log.countContaining("SETCOMBOBOXVALUE: no combo box or switch is named 'brightness'; the names are: "
                            "toning (Toning"),
        1u);
    EXPECT_EQ(toning->typedValue().get(), 2);
    EXPECT_EQ(brightness->typedValue().get(), 0.0f);

    receiver.modules.clear();
    EXPECT_EQ(run("SETSLIDERVALUE(\"brightness\", 3)"), 1u);
    EXPECT_EQ(run("SETCOMBOBOXVALUE(\"toning\", 3)"), 1u);
    EXPECT_EQ(run("ADDCP(0.5, 0.5, 0.2)"), 1u);
    EXPECT_EQ(run("SETCPSLIDERVALUE(\"brightness\", 0.2)"), 1u);
    // ADDCP shares the slider's message.
    EXPECT_EQ(log.countContaining("SetSliderValue without filter"), 2u);
    EXPECT_EQ(log.countContaining("SetComboboxValue without filter"), 1u);
    EXPECT_EQ(log.countContaining("SetCPSliderValue without filter"), 1u);
}

TEST_F(ScriptingHelpers, ControlPointsAreAddedAndTheLastOneIsSet)
{
    EXPECT_EQ(run("SETCPSLIDERVALUE(\"brightness\", 0.4)"), 1u);
    EXPECT_EQ(log.countContaining("SetCPSliderValue without control point"), 1u);

    EXPECT_EQ(run("ADDCP(0.25, 0.75, 0.1)"), 0u);
    EXPECT_EQ(run("ADDCP(0.5, 0.5, 0.3)"), 0u);
    ASSERT_EQ(model->numControlPoints(), 2);
    const auto first = model->controlPoint(0), second = model->controlPoint(1);
    EXPECT_EQ(first->getPosition(), (math::GenVec<double, 2>(0.25, 0.75)));
    EXPECT_FLOAT_EQ(first->getParam(FastString("diameter")), 0.1f);
    EXPECT_FLOAT_EQ(second->getParam(FastString("diameter")), 0.3f);

    EXPECT_EQ(run("SETCPSLIDERVALUE(\"brightness\", 0.4)"), 0u);
    EXPECT_FLOAT_EQ(second->getParam(FastString("brightness")), 0.4f);
    EXPECT_FLOAT_EQ(first->getParam(FastString("brightness")), 0.0f);
    // Case does not matter; a name no value has fails and lists the names.
    EXPECT_EQ(run("SETCPSLIDERVALUE(\"Brightness\", -0.3)"), 0u);
    EXPECT_FLOAT_EQ(second->getParam(FastString("brightness")), -0.3f);
    // A value outside the filter's range fails naming the range and changes nothing.
    for (const char* line : {"SETCPSLIDERVALUE(\"brightness\", 40)", "SETCPSLIDERVALUE(\"brightness\", -1.5)"}) {
        EXPECT_EQ(run(line), 1u) << line;
        EXPECT_FLOAT_EQ(second->getParam(FastString("brightness")), -0.3f) << line;
    }
    EXPECT_EQ(log.countContaining("SETCPSLIDERVALUE: brightness is 40; it lies between -1 and 1"), 1u);
    EXPECT_EQ(log.countContaining("SETCPSLIDERVALUE: brightness is -1.5; it lies between -1 and 1"), 1u);
    EXPECT_EQ(log.countContaining("assertion failed"), 0u);
    EXPECT_EQ(run("SETCPSLIDERVALUE(\"glow\", 30)"), 1u);
    EXPECT_EQ(
        log.countContaining("SETCPSLIDERVALUE: no control-point value is named 'glow'; the names are: "), 1u);
    EXPECT_EQ(log.countContaining("'glow'; the names are: diameter (Diameter); brightness (Brightness)"), 1u);

    // Positions and sizes are fractions of the photograph: anything else adds no point.
    for (const char* line : {"ADDCP(1.5, 0.5, 0.1)", "ADDCP(0.5, -0.1, 0.1)", "ADDCP(0.5, 0.5, 2)"}) {
        EXPECT_EQ(run(line), 1u) << line;
        EXPECT_EQ(model->numControlPoints(), 2) << line;
    }
    EXPECT_EQ(log.countContaining("ADDCP: x is 1.5; x, y and size lie between 0 and 1"), 1u);
    EXPECT_EQ(log.countContaining("ADDCP: y is -0.1; x, y and size lie between 0 and 1"), 1u);
    EXPECT_EQ(log.countContaining("ADDCP: size is 2; x, y and size lie between 0 and 1"), 1u);

    // The filter has room for two points.
    EXPECT_EQ(run("ADDCP(0.1, 0.1, 0.1)"), 1u);
    EXPECT_EQ(log.countContaining("Adding control point failed"), 1u);
    EXPECT_EQ(model->numControlPoints(), 2);
    // A point with a strength is the same point with one more value.
    EXPECT_FALSE(AddControlPointWithStrength(receiver, 0.1f, 0.1f, 0.1f, 0.5f));
}

} // namespace

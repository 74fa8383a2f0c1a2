/*
 * Checks which control-point parameters a model puts on display, in what order, and with what
 * texts, steps and number format. The first test reads them from a full conversion model while a
 * marking translator is installed. The second runs the setup directly on a small filter that lacks
 * some of the names. Both read the result back through displayedParameters().
 */
#include "plugin/varnel/model/ControlPointParameterSetup.h"

#include "i18n/Translate.h"

#include "ModelFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace oru::test {
namespace {

using text::FastString;

// Puts "T:" before each text it translates, so an expected string tells a translated text from a
// raw one. The constructor installs the object globally and the destructor resets the pointer to
// null, so two of these must not overlap.
struct UpperTranslator : i18n::ITranslator
{
    UpperTranslator() { i18n::setTranslator(this); }
    ~UpperTranslator() override { i18n::setTranslator(nullptr); }
    FastString translate(const FastString& key) const override { return FastString("T:") + key; }
};

TEST(ControlPointParameterSetup, ShowsEightParametersWithTheirTextsAndSteps)
{
    // Declared before the fixture: the translator is in place while the model is built and, as
    // locals die in reverse order, is still there when the model goes.
    UpperTranslator tr;
    ModelFixture m;
    const auto shown = m.model->displayedParameters();
    struct Row
    {
        const char* name;
        const char* shortLabel;
        const char* label;
        bool collapsible;
    };
    // The diameter's short label is the one text expected without "T:", so it is its raw name and
    // not a translation.
    const std::vector<Row> expected = {
        {"diameter", "diameter", "T:Size", false},
        {"brightness", "T:Br", "T:Brightness", false},
        {"contrast", "T:Co", "T:Contrast", false},
        {"structure", "T:St", "T:Structure", false},
        {"adaptive_wp", "T:AW", "T:Amplify Whites", true},
        {"adaptive_bp", "T:AB", "T:Amplify Blacks", true},
        {"fine_structure", "T:FS", "T:Fine Structure", true},
        {"selective_colorization", "T:SC", "T:Selective Colorization", true},
    };
    ASSERT_EQ(shown.size(), expected.size());
    for (size_t i = 0; i < shown.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(std::string(shown[i].declaration.name.c_str()), expected[i].name);
        EXPECT_EQ(std::string(shown[i].info.shortLabel.c_str()), expected[i].shortLabel);
        EXPECT_EQ(std::string(shown[i].info.label.c_str()), expected[i].label);
        EXPECT_EQ(shown[i].info.flag, expected[i].collapsible);
        EXPECT_EQ(shown[i].info.displayIndex, int32_t(i));
        EXPECT_EQ(shown[i].info.smallStep, 0.01f);
        EXPECT_EQ(shown[i].info.largeStep, 0.1f);
    }

    // Halves round away from zero: 0.255 is 25.5 and gives 26%, -0.005 is -0.5 and gives -1%. A
    // negative value that rounds to zero loses its sign, so -0.004 gives 0%.
    const auto& format = shown[1].info.formatter;
    const std::vector<std::pair<double, std::string>> texts = {
        {0.5, "50%"}, {0.255, "26%"}, {0.004, "0%"}, {-0.004, "0%"}, {-0.005, "-1%"}, {1.0, "100%"}};
    for (const auto& [v, text] : texts)
        EXPECT_EQ(std::string(format(v).c_str()), text) << v;
}

TEST(ControlPointParameterSetup, SkipsNamesTheSetLacksAndKeepsTheOthersInOrder)
{
    // A filter without "contrast": the others keep their indices, leaving a gap.
    class Partial : public filtering::Filter
    {
    public:
        Partial() : filtering::Filter(99, false)
        {
            const float lo = -1, hi = 1, d = 0;
            // Declared out of display order on purpose for the check: the result must follow the
            // setup's own order, and "inking" must not be shown.
            for (const char* n : {"structure", "diameter", "brightness", "inking"})
                addHandleParameter(FastString(n), 1, &d, &lo, &hi);
        }
        imaging::Image::Ptr createImageSource(const ImageList&) override { return {}; }
    };
    auto filter = (new Partial)->sharedFromThis();
    filtermodule::FilterModel model(filter, false);
    varnel::setupControlPointParameters(model);
    const auto shown = model.displayedParameters();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(std::string(shown[0].declaration.name.c_str()), "diameter");
    EXPECT_EQ(std::string(shown[2].declaration.name.c_str()), "structure");
    // Index 3 is the place "structure" has in the full list; the missing "contrast" leaves 2
    // unused, although "structure" is now the third entry.
    EXPECT_EQ(shown[2].info.displayIndex, 3);
}

} // namespace
} // namespace oru::test

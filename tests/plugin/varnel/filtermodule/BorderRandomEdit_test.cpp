/*
 * Runs BorderRandomEdit on a float parameter inside a fake viewport and checks that the two stay
 * in step. A value set on the parameter has to appear as text, while typed characters, setSeed and
 * pickRandomSeed have to reach the parameter as whole numbers from 0 to 9999. The fixture also
 * counts the parameter's begin and finish signals, so a test can see that a write is framed as an
 * edit.
 */
#include "plugin/varnel/filtermodule/BorderRandomEdit.h"

#include "filtermodule/Parameter.h"
#include "filtermodule/ParameterModel.h"
#include "gui/testkit/FakeStyle.h"
#include "gui/testkit/FakeViewport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace oru::varnel {
namespace {

class BorderRandomEditTest : public ::testing::Test
{
protected:
    BorderRandomEditTest()
    {
        viewport.setStyle(&style);
        seed = model.addParameter<float>("borderRandom", {}, 0.0f, filtermodule::ParameterDescription());
        edit = new BorderRandomEdit(seed);
        viewport.root()->addChild(edit);
        edit->resize(35, 16);
        // Connected after the edit is built, so signals sent during construction are not counted.
        seed->editBegin.connect([this] { ++begins; });
        seed->editFinished.connect([this](filtermodule::ParameterBase* const&) { ++finishes; });
    }
    // Runs before the members are destroyed, so the edit goes while its parent viewport and its
    // parameter still exist.
    ~BorderRandomEditTest() override { delete edit; }

    std::string text() const { return edit->text().toStdString(); }
    void type(const char* chars)
    {
        edit->setFocus();
        // The cast keeps characters above 127 from turning negative where char is signed.
        for (const char* c = chars; *c; ++c)
            viewport.charInput(static_cast<unsigned char>(*c));
    }

    gui::testkit::FakeStyle style;
    gui::testkit::FakeViewport viewport{gui::GuiVec2(200, 100)};
    filtermodule::ParameterModel model;
    filtermodule::Parameter<float>* seed = nullptr;
    BorderRandomEdit* edit = nullptr;
    int begins = 0;
    int finishes = 0;
};

TEST_F(BorderRandomEditTest, ShowsTheParametersSeedTruncatedAndBounded)
{
    const struct
    {
        // The fraction is cut, not rounded: 37.9 shows 37. Infinity shows 0, not the upper bound
        // of 9999.
        float value;
        const char* shown;
    } cases[] = {{12.0f, "12"},      {37.9f, "37"}, {12000.0f, "9999"}, {-5.0f, "0"},
                 {9999.0f, "9999"}, {std::numeric_limits<float>::infinity(), "0"}};
    for (const auto& c : cases) {
        seed->typedValue().set(c.value);
        EXPECT_EQ(text(), c.shown) << c.value;
    }
}

TEST_F(BorderRandomEditTest, TypingWritesTheSeedAtOnceAndKeepsFourDigits)
{
    // No confirming key follows: the fifth digit is dropped and 1234 is already in the parameter.
    type("12345");
    EXPECT_EQ(text(), "1234");
    EXPECT_FLOAT_EQ(seed->typedValue().value(), 1234.0f);
    type("x");
    EXPECT_EQ(text(), "1234");
}

TEST_F(BorderRandomEditTest, AnEmptyFieldIsSeedZero)
{
    seed->typedValue().set(42.0f);
    edit->selectAll();
    type("7");
    EXPECT_FLOAT_EQ(seed->typedValue().value(), 7.0f);
    // This key removes the lone 7. The emptied field then reads "0" and the seed is 0.
    viewport.keyDown(8);
    EXPECT_FLOAT_EQ(seed->typedValue().value(), 0.0f);
    EXPECT_EQ(text(), "0");
}

TEST_F(BorderRandomEditTest, SettingTheSameSeedStillFramesAnEditAndWritesTheText)
{
    edit->setSeed(300);
    // Taken after the first setSeed, so the differences cover the repeated call alone.
    const int b = begins, f = finishes;
    edit->setSeed(300);
    EXPECT_EQ(begins, b + 1);
    EXPECT_EQ(finishes, f + 1);
    EXPECT_EQ(seed->valueText().toStdString(), "300");
    edit->setSeed(-3);
    EXPECT_FLOAT_EQ(seed->typedValue().value(), 0.0f);
    edit->setSeed(123456);
    EXPECT_FLOAT_EQ(seed->typedValue().value(), 9999.0f);
}

TEST_F(BorderRandomEditTest, TheRandomSeedIsAWholeNumberInRange)
{
    for (int i = 0; i < 20; ++i) {
        edit->pickRandomSeed();
        const float v = seed->typedValue().value();
        EXPECT_GE(v, 0.0f);
        EXPECT_LE(v, 9999.0f);
        EXPECT_EQ(v, std::floor(v));
        EXPECT_EQ(text(), std::to_string(static_cast<int>(v)));
    }
}

} // namespace
} // namespace oru::varnel

// The played-back filter state at the reader: damaged texts and values are refused with a cause,
// numbers beyond a control's range are clamped to it, and nothing else changes.

#include "plugin/common/host_integration/photoshop/RecordedSetting.h"

#include "filtermodule/FilterModuleXMLConfiguration.h"
#include "plugin/common/io/Configuration.h"
#include "plugin/varnel/filtermodule/FilterUIStickyness.h"
#include "plugin/varnel/filtermodule/VarnelFilterModule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace oru::photoshop {
namespace {

using text::FastString;

// Supplies the filter modules against which a recorded state is checked. The tests build a state
// as XML text and pass it to outcome, which parses it, has it checked with this factory and
// returns either the refusal or the clamping notes as one string. The factory keeps a pointer to
// this object and the modules it makes point to sticky, so a Modules object has to outlive both.
struct Modules
{
    varnel::FilterUIStickyness sticky;
    ModuleFactory factory()
    {
        return ModuleFactory([this](const FastString& id) -> util::SharedPtr<filtermodule::IFilterModule> {
            // A null module is how an unknown id is reported; the check turns it into the "unknown
            // filter module" refusal.
            if (id != FastString("VarnelFilter"))
                return nullptr;
            return util::makeShared<varnel::VarnelFilterModule>(&sticky);
        });
    }
};

// The values go in unescaped, so they must not contain quotes or angle brackets. The order matters
// too: tests read the contrast back as parameter 0 and the note as parameter 2. The note is a
// string parameter, and its "x" has to pass although it is no number.
std::string state(const std::string& contrast, const std::string& border = "0", const char* id = "VarnelFilter")
{
    return std::string("<Tonvale2_filter><filter name=\"") + id +
           "\"><parameter name=\"globalContrast\" value=\"" + contrast +
           "\" valueType=\"float\"/><parameter name=\"borderType\" value=\"" + border +
           "\" valueType=\"int\"/><parameter name=\"note\" value=\"x\" valueType=\"utf8string\"/></filter>"
           "</Tonvale2_filter>";
}

// The cause of the refusal, or the notes of the clamps, joined.
std::string outcome(const std::string& text, plugin_common::FilterModuleXMLConfiguration* out = nullptr)
{
    // Declared outside the try block so that it outlives the factory used inside.
    Modules modules;
    try {
        // Passes the length explicitly, so a text with a zero byte in the middle arrives whole.
        xml::XmlDocument document = parseRecordedSetting(FastString(text.data(), text.size()));
        plugin_common::FilterModuleXMLConfiguration configuration;
        EXPECT_TRUE(configuration.readFromDocument(document));
        std::string joined;
        for (const std::string& note : checkRecordedFilterState(configuration, modules.factory()))
            joined += note + "\n";
        // Copied after the check, which has by then replaced out-of-range values with the clamped
        // ones. After a refusal this is never reached and out keeps its earlier content.
        if (out)
            out->fromXmlText(configuration.toXmlText());
        return joined;
    } catch (const RecordedSettingError& e) {
        // The prefix keeps a refusal apart from clamping notes. Other exception types are not
        // caught and fail the test.
        return std::string("refused: ") + e.what();
    }
}

TEST(RecordedSetting, WhatCannotBeReadIsRefusedWithItsCause)
{
    const std::string whole = state("45");
    const struct
    {
        // A std::string because one case holds a zero byte: 4 characters, the zero and 4 more make
        // the 9 given there. A plain C string would end after the first element.
        std::string text;
        const char* cause;
    } cases[] = {
        {whole.substr(0, whole.size() / 2), "cut short"},
        {"<![CDATA[x]]>" + whole, "cut short"},
        {"", "cut short"},
        {std::string("<a/>\0<b/>", 9), "cut short"},
        {state("nan"), "'globalContrast' of 'VarnelFilter' is not a number: 'nan'"},
        {state("inf"), "is not a number"},
        {state("45abc"), "is not a number"},
        {state(""), "is not a number"},
        {state("45", "two"), "'borderType' of 'VarnelFilter' is not a number"},
        {state("45", "0", "NoSuchFilter"), "unknown filter module 'NoSuchFilter'"},
        {"<Tonvale2_filter/>", "holds no filter module"},
    };
    for (const auto& c : cases) {
        const std::string result = outcome(c.text);
        // All refusals share this opening, and the cause follows somewhere after it.
        EXPECT_EQ(result.rfind("refused: the recorded setting", 0), 0u) << c.text << " -> " << result;
        EXPECT_NE(result.find(c.cause), std::string::npos) << c.text << " -> " << result;
    }
}

TEST(RecordedSetting, NumbersBeyondTheSlidersAreClampedAndSaid)
{
    const struct
    {
        std::string contrast;
        std::string border;
        std::string clamped;
        std::string notes;
    } cases[] = {
        {"45", "0", "45", ""},
        {"-100", "0", "-100", ""},
        {"1e30", "0", "100", "the recorded setting's globalContrast = 1e30 is out of its range -100 to 100; 100 is used\n"},
        {"-3.4e38", "0", "-100", "the recorded setting's globalContrast = -3.4e38 is out of its range -100 to 100; -100 is used\n"},
        {"100.5", "0", "100", "globalContrast = 100.5"},
    };
    for (const auto& c : cases) {
        plugin_common::FilterModuleXMLConfiguration read;
        const std::string notes = outcome(state(c.contrast, c.border), &read);
        // No expected note means that there must be none at all; otherwise the text only has to
        // occur, so the last case can give just a part of it.
        if (c.notes.empty())
            EXPECT_EQ(notes, "") << c.contrast;
        else
            EXPECT_NE(notes.find(c.notes), std::string::npos) << notes;
        // Also stops the case after a refusal, when read has stayed empty and has no parameter to
        // index.
        ASSERT_EQ(read.filterIds().size(), 1u) << notes;
        EXPECT_EQ(read.filterParameters(0)[0]->value.toStdString(), c.clamped);
        // Clamping the contrast must leave its neighbours as they were.
        EXPECT_EQ(read.filterParameters(0)[2]->value.toStdString(), "x");
    }
}

// A list's value is its row, the gap rows before its headings counted: every film and toning plays
// back as recorded and unremarked, and only a value past the last row is clamped.
TEST(RecordedSetting, ListChoicesCountTheGapRowsBetweenGroups)
{
    // Only one parameter is written, so it is always read back at index 0.
    const auto choice = [](const std::string& name, const std::string& value) {
        return "<Tonvale2_filter><filter name=\"VarnelFilter\"><parameter name=\"" + name + "\" value=\"" +
               value + "\" valueType=\"int\"/></filter></Tonvale2_filter>";
    };
    // The numbers left out are the gap rows, such as 1, 3 and 5 for the films. Values must be in
    // ascending order, because the last one is taken as the end of the range.
    const struct
    {
        const char* name;
        std::vector<int> values;
        const char* past;
    } lists[] = {
        {"filmTypesPresets",
         {0, 2, 4, 6, 7, 8, 9, 11, 12, 14, 15, 16, 17, 18, 19, 20, 22, 24, 25},
         "0 to 25"},
        {"toningPresets",
         {1, 3, 4, 6, 7, 8, 10, 11, 12, 14, 15, 16, 18, 19, 20, 22, 23, 24, 26, 27, 28, 30, 31, 32},
         "0 to 32"},
    };
    for (const auto& list : lists) {
        for (int value : list.values) {
            plugin_common::FilterModuleXMLConfiguration read;
            EXPECT_EQ(outcome(choice(list.name, std::to_string(value)), &read), "")
                << list.name << " " << value;
            ASSERT_EQ(read.filterIds().size(), 1u);
            EXPECT_EQ(read.filterParameters(0)[0]->value.toStdString(), std::to_string(value)) << list.name;
        }
        // One row past the end: 26 for the films is clamped to 25, and 33 for the tonings to 32.
        const int beyond = list.values.back() + 1;
        const std::string notes = outcome(choice(list.name, std::to_string(beyond)));
        EXPECT_NE(notes.find(std::string(list.name) + " = " + std::to_string(beyond) +
                             " is out of its range " + list.past + "; " + std::to_string(beyond - 1) +
                             " is used"),
                  std::string::npos)
            << notes;
    }
}

TEST(RecordedSetting, TheOlderLayoutsValuesMustBeNumbers)
{
    // The "x" in an int key is let through, while nan in a float key is refused, as is -inf in the
    // second element of an array, so arrays are checked element by element.
    const struct
    {
        const char* values;
        bool refused;
    } cases[] = {
        {"<key name=\"globalContrast\" type=\"float\" value=\"45\"/><key name=\"b\" type=\"int\" value=\"x\"/>", false},
        {"<key name=\"globalContrast\" type=\"float\" value=\"nan\"/>", true},
        {"<key name=\"curve\" type=\"float_array\"><float value=\"1\"/><float value=\"-inf\"/></key>", true},
    };
    for (const auto& c : cases) {
        plugin_common::Configuration values;
        // Asserted, so that a mistake in the test's own XML is not taken for an accepted value.
        ASSERT_TRUE(values.fromXmlText(FastString((std::string("<config name=\"c\"><group name=\"filter_parameters\">") +
                                                   c.values + "</group></config>")
                                                      .c_str())));
        // Compared after the try block, so one loop covers both outcomes and the message is
        // checked only when something was thrown.
        bool refused = false;
        try {
            checkRecordedValues(values);
        } catch (const RecordedSettingError& e) {
            refused = true;
            EXPECT_NE(std::string(e.what()).find("is not a number"), std::string::npos) << e.what();
        }
        EXPECT_EQ(refused, c.refused) << c.values;
    }
}

} // namespace
} // namespace oru::photoshop

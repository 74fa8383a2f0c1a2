/*
 * Checks the XML text form of a levels-and-curves value and the plugin parameter that carries such
 * a value. Text leaves through toString and returns through fromString, so the value tests compare
 * either the exact text or the curve left after reading. The failure tests then look at the curve
 * again to see that rejected input changed nothing. The parameter test goes through a
 * ParameterModel, where the value is found by name and written through its base type.
 */
#include "plugin/common/filtering/LacDataValue.h"

#include "filtermodule/ParameterModel.h"
#include "util/AssertionRecorder.h"
#include "xml/XmlException.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace oru;
using namespace oru::pluginfilter;
using text::FastString;
using Curve = filtering::LevelsAndCurvesData;

namespace {

// Compared character for character with the writer's output, so tabs, key order and the final
// newline all count. Node coordinates are absent because intNodeCount is 0.
const char* const DefaultDocument = "<Lac_serialization>\n"
                                    "\t<key name=\"lowNodeX\" value=\"0\"/>\n"
                                    "\t<key name=\"lowNodeY\" value=\"0\"/>\n"
                                    "\t<key name=\"highNodeX\" value=\"1\"/>\n"
                                    "\t<key name=\"highNodeY\" value=\"1\"/>\n"
                                    "\t<key name=\"gamma\" value=\"0\"/>\n"
                                    "\t<key name=\"intNodeCount\" value=\"0\"/>\n"
                                    "</Lac_serialization>\n";

Curve twoNodeCurve()
{
    Curve c;
    c.addNode({0.25f, 0.3f});
    c.addNode({0.75f, 0.8f});
    return c;
}

TEST(LacDataValue, DefaultDocument)
{
    LacDataValue v;
    EXPECT_EQ(v.toString().toStdString(), DefaultDocument);

    LacDataValue other;
    // Starting from a curve with two inner nodes proves that reading replaces the old content:
    // with intNodeCount 0 both nodes have to go.
    other.set(twoNodeCurve());
    other.fromString(FastString(DefaultDocument));
    EXPECT_TRUE(other.data() == Curve());
}

TEST(LacDataValue, NodesRoundTripAndSixDigits)
{
    LacDataValue v;
    Curve c = twoNodeCurve();
    // Nine decimals go in and six significant digits come out: 0.123456789 is written as 0.123457,
    // while 0.25 and 0.3 get no padding zeros.
    c.setGamma(0.123456789f);
    v.set(c);
    std::string text = v.toString().toStdString();
    EXPECT_NE(text.find("<key name=\"gamma\" value=\"0.123457\"/>\n"
                        "\t<key name=\"intNodeCount\" value=\"2\"/>\n"
                        "\t<key name=\"intNodeX0\" value=\"0.25\"/>\n"
                        "\t<key name=\"intNodeY0\" value=\"0.3\"/>\n"
                        "\t<key name=\"intNodeX1\" value=\"0.75\"/>\n"
                        "\t<key name=\"intNodeY1\" value=\"0.8\"/>"),
              std::string::npos)
        << text;

    LacDataValue back;
    back.fromString(FastString(text));
    ASSERT_EQ(back.data().nodeCount(), 2u);
    // Exact equality holds here because the text 0.8 parses to the same float as the literal;
    // gamma lost digits in the text, so it is compared with the rounded number.
    EXPECT_EQ(back.data().getNode(1).y, 0.8f);
    EXPECT_FLOAT_EQ(back.data().gamma(), 0.123457f);

    int changes = 0;
    // Connected after the first read, so only the second one is counted. Reading text that yields
    // the curve already held must not emit OnChange.
    back.OnChange.connect([&] { ++changes; });
    back.fromString(FastString(text));
    EXPECT_EQ(changes, 0);
}

TEST(LacDataValue, ReaderToleratesOrderDuplicatesAndStrangers)
{
    test::AssertionRecorder asserts;
    LacDataValue v;
    // The root has another name, an unknown element sits between the keys, the corner keys come in
    // reverse, gamma appears twice, and node coordinates arrive without a count.
    v.fromString(FastString("<x><key name=\"gamma\" value=\"0.5\"/><other/>"
                            "<key name=\"highNodeY\" value=\"0.9\"/><key name=\"highNodeX\" value=\"1\"/>"
                            "<key name=\"lowNodeY\" value=\"0\"/><key name=\"lowNodeX\" value=\"0\"/>"
                            "<key name=\"gamma\" value=\"0.25\"/>"
                            "<key name=\"intNodeX0\" value=\"0.5\"/><key name=\"intNodeY0\" value=\"0.5\"/></x>"));
    EXPECT_EQ(asserts.countOf("\"Can not deserialize LAC Data\""), 1u);
    // Of two gamma keys the later one wins, 0.25 over 0.5.
    EXPECT_EQ(v.data().gamma(), 0.25f);
    EXPECT_EQ(v.data().highNode().y, 0.9f);
    EXPECT_EQ(v.data().nodeCount(), 0u); // no intNodeCount key
}

TEST(LacDataValue, FailuresLeaveTheValueUnchanged)
{
    LacDataValue v;
    v.set(twoNodeCurve());
    // The inner handler checks the message and rethrows, so that EXPECT_THROW still sees the
    // exception type. All four corner keys are present, which makes gamma the first one missing.
    EXPECT_THROW(
        {
            try {
                v.fromString(FastString("<x><key name=\"lowNodeX\" value=\"0\"/><key name=\"lowNodeY\" value=\"0\"/>"
                                        "<key name=\"highNodeX\" value=\"1\"/><key name=\"highNodeY\" value=\"1\"/></x>"));
            } catch (const xml::XmlException& e) {
                EXPECT_STREQ(e.what(), "Missing key'gamma'.");
                throw;
            }
        },
        xml::XmlException);
    // Malformed text does not throw, unlike a missing key. The comparison after it covers both
    // failures, since the same two-node curve must have survived each of them.
    v.fromString(FastString("not xml <"));
    EXPECT_TRUE(v.data() == twoNodeCurve());

    test::AssertionRecorder asserts;
    // A value of another type is refused: assign returns false and the failed check names val.
    util::Value<int> other(1);
    EXPECT_FALSE(v.assign(other));
    EXPECT_TRUE(asserts.saw("val"));
}

TEST(LacDataParameter, DefaultTextCloneAndReset)
{
    filtermodule::ParameterModel model;
    auto* info = new filtermodule::ParameterControlInfo;
    info->displayName = FastString("Adjust curve");
    auto* p = new LacDataParameter(FastString("lacdata"), info);
    model.registerParameter(p);
    EXPECT_EQ(p->description().defaultValueAsString.toStdString(), DefaultDocument);
    EXPECT_EQ(p->displayName().toStdString(), "Adjust curve");

    std::string events;
    model.parameterChanged.connect([&](const FastString& n) { events += n.toStdString() + ";"; });
    util::ValueBase* value = model.findValue(FastString("lacdata"));
    ASSERT_NE(value, nullptr);
    LacDataValue source;
    source.set(twoNodeCurve());
    // Assigning through the base pointer must still reach the model's signal, once and with the
    // parameter's name.
    EXPECT_TRUE(value->assign(source));
    EXPECT_EQ(events, "lacdata;");

    // The caller owns the clone. It takes the current curve along but not the control info, and
    // its reset goes to the default curve, not to the curve it was cloned with.
    std::unique_ptr<LacDataParameter> copy(p->clone());
    EXPECT_TRUE(copy->value().data() == twoNodeCurve());
    EXPECT_EQ(copy->controlInfo(), nullptr);
    copy->resetToDefault();
    EXPECT_TRUE(copy->value().data() == Curve());
}

} // namespace

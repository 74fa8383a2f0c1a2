/*
 * Checks JSON output from node trees, event reading and tree building against literal texts and
 * messages. The helper events() runs the parser with a handler that numbers what it is told, so a
 * flat list with parent ids shows the nesting. error() goes through events() and keeps the
 * exception's message, which lets tables pair a faulty text with the message it must raise.
 * Writing and reading also meet in round trips, where a printed tree is read back or a text that
 * was read is printed again.
 */
#include "text/JsonParser.h"

#include <gtest/gtest.h>

namespace oru::text {
namespace {

std::string str(const FastString& s)
{
    return s.toStdString();
}

struct Event
{
    // Id of the enclosing object or array, 0 for the outermost value.
    int64_t parent;
    int kind;
    std::string name, value;
    // Lets EXPECT_EQ compare whole event lists, so a missing, extra or reordered event fails too.
    bool operator==(const Event&) const = default;
};

// Events with ids 1, 2, 3 ... in report order.
std::vector<Event> events(const char* text)
{
    std::vector<Event> out;
    JsonParser parser;
    // The number returned here is the event's id, and the parser hands it back as the parent of
    // the events nested inside. The size is taken after push_back, so the first event gets 1 and 0
    // stays free to mean "no parent".
    parser.parse(text, [&](const JsonEvent& e) {
        out.push_back(Event{e.parent, e.kind, str(e.name), str(e.value)});
        return static_cast<int64_t>(out.size());
    });
    return out;
}

std::string error(const char* text)
{
    // A parser exception ends events() early and its partial list is lost, so this helper tells
    // about the message alone. Other exception types pass through and fail the test.
    try {
        events(text);
    } catch (const JsonParserException& e) {
        return e.what();
    }
    return "(no error)";
}

TEST(JsonWriter, PrintsCompactly)
{
    // A default-constructed node is an empty object, which is why members can be set on it right
    // away.
    JsonNode obj;
    obj.setMember("n", JsonNode::number("12"));
    obj.setMember("s", "text");
    EXPECT_EQ("{\"n\":12,\"s\":\"text\"}", str(obj.toString()));
    EXPECT_EQ("{}", str(JsonNode().toString()));
    EXPECT_EQ("[]", str(JsonNode::array().toString()));
    // A boolean node made from a text other than "true" still prints as valid JSON: "yes" comes
    // out as false.
    EXPECT_EQ("false", str(JsonNode(JsonNode::Boolean, "yes").toString()));
    EXPECT_EQ("true", str(JsonNode::boolean(true).toString()));
    EXPECT_EQ("null", str(JsonNode::null().toString()));
    EXPECT_EQ("INVALID", str(JsonNode(JsonNode::Invalid).toString()));

    JsonNode arr = JsonNode::array();
    arr.addItem(JsonNode::number("1"));
    // addItem returns a reference to the item stored in the array, so the chained setMember
    // changes the array's own element and not a temporary.
    arr.addItem(JsonNode()).setMember("k", JsonNode::null());
    obj.setMember("a", arr);
    obj.setMember("n", JsonNode::number("13")); // a present key keeps its place
    EXPECT_EQ("{\"n\":13,\"s\":\"text\",\"a\":[1,{\"k\":null}]}", str(obj.toString()));
}

TEST(JsonWriter, EscapesSoTextsReadBack)
{
    // The literal is split after \x01 because the e of "end" is a hex digit and would be taken
    // into the escape.
    const std::string nasty = "q\"b\\s/\n\t\x01" "end";
    JsonNode obj;
    obj.setMember("k\"ey", JsonNode(nasty.c_str()));
    EXPECT_EQ("{\"k\\\"ey\":\"q\\\"b\\\\s/\\n\\t\\u0001end\"}", str(obj.toString()));
    JsonNode back;
    parseJson(obj.toString(), back);
    EXPECT_EQ(nasty, str(back.member("k\"ey").text()));
}

TEST(JsonNode, MemberAccessAndErrors)
{
    JsonNode obj;
    obj.setMember("a", "1");
    EXPECT_TRUE(obj.hasMember("a"));
    EXPECT_FALSE(obj.hasMember("A"));
    EXPECT_EQ("1", str(obj.member("a").text()));
    try {
        obj.member("zz");
        // FAIL() returns from the test rather than throwing, so the handler below sees nothing but
        // the node's own exception.
        FAIL();
    } catch (const JsonParserException& e) {
        EXPECT_STREQ("object has no key \"zz\"", e.what());
    }
    JsonNode s("x");
    EXPECT_THROW(s.setMember("a", "1"), JsonParserException);
    try {
        obj.addItem("1");
        FAIL();
    } catch (const JsonParserException& e) {
        EXPECT_STREQ("Cannot add value to non-array node", e.what());
    }
    try {
        s.setMember("a", "1");
        FAIL();
    } catch (const JsonParserException& e) {
        EXPECT_STREQ("Cannot set value in non-object node", e.what());
    }
    // Many members survive growth with their values intact.
    JsonNode big = JsonNode::array();
    // Growing one item at a time moves through many sizes; the last item and the printed copy then
    // show that nothing was lost.
    for (int i = 0; i < 100; ++i)
        big.addItem(JsonNode::number(FastString::fromInt(i)));
    EXPECT_EQ(100u, big.memberCount());
    EXPECT_EQ("99", str(big.memberValue(99).text()));
    JsonNode copy = big;
    EXPECT_EQ(str(big.toString()), str(copy.toString()));
}

TEST(JsonParser, Numbers)
{
    // The array is event 1, so its numbers have parent 1. Numbers are reported as their source
    // text, which keeps "-0" and "1.5E-3" unchanged, and the blank inside "0 .5" is dropped from
    // the value.
    EXPECT_EQ((std::vector<Event>{{0, 1, "", ""}, {1, 3, "", "0"}, {1, 3, "", "-0"}, {1, 3, "", "12"},
                                  {1, 3, "", "1.5e3"}, {1, 3, "", "1.5e+3"}, {1, 3, "", "1.5E-3"}, {1, 3, "", "0.5"}}),
              events("[0, -0,12 ,1.5e3,1.5e+3,1.5E-3, 0 .5]"));
    struct Case { const char* text; const char* error; };
    // An exponent is read after a fraction but not after a plain integer: in [12e3] the number
    // ends at 12 and the e stands where a comma or bracket is due.
    const Case cases[] = {
        {"[00]", "invalid leading zero"},
        {"[01]", "invalid leading zero"},
        {"0", "invalid leading zero"},
        {"[1.]", "invalid number format (mantissa expected)"},
        {"[1.5e]", "invalid exponent"},
        {"[-]", "negative number expected"},
        {"-", "negative number expected"},
        {"[12e3]", "array termination expected"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.error, error(c.text)) << c.text;
}

TEST(JsonParser, StructureAndErrors)
{
    // The object "o" is the third event, so its members carry parent 3. Booleans report their text
    // while null has an empty value, and the second top-level object leaves no event because
    // reading ends after the first value.
    EXPECT_EQ((std::vector<Event>{{0, 0, "", ""}, {1, 2, "a", "x"}, {1, 0, "o", ""}, {3, 4, "t", "true"},
                                  {3, 4, "f", "false"}, {3, 5, "n", ""}}),
              events(" {\"a\":\"x\",\"o\":{\"t\":true,\"f\":false,\"n\":null}} {\"ignored\":1}"));
    struct Case { const char* text; const char* error; };
    // A literal cut by the end of the text gives "invalid termination", whereas a wrong character,
    // as in fals3, names the expected word. A form feed does not count as white space. A text that
    // ends right after a backslash is an escape error, not an unterminated string.
    const Case cases[] = {
        {"[1,]", "invalid token"},
        {"{\"a\":1,}", "string or object termination expected"},
        {"{1:2}", "string or object termination expected"},
        {"{\"a\" 1}", "pair separator expected"},
        {"{\"a\":1 \"b\":2}", "object termination expected"},
        {"[1 2]", "array termination expected"},
        {"tru", "invalid termination"},
        {"nul", "invalid termination"},
        {"fals3", "false expected"},
        {"\f1", "invalid token"},
        {"", "invalid token"},
        {"\"a\\x\"", "invalid escaped character"},
        {"\"a\\", "invalid escaped character"},
        {"\"\\u12g4\"", "invalid \\u### sequence"},
        {"\"\\u12", "invalid \\u### sequence"},
        {"\"open", "unterminated string"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.error, error(c.text)) << c.text;
}

TEST(JsonParser, StringEscapes)
{
    const auto ev = events("[\"\\u00e9\\\"\\/\\\\\\b\\f\\n\\r\\t\", \"\\ud83d\\ude00\"]");
    // Stops here on a wrong count, since the lines below index the list; ev[0] is the array
    // itself.
    ASSERT_EQ(3u, ev.size());
    EXPECT_EQ("\xc3\xa9\"/\\\b\f\n\r\t", ev[1].value);
    // Each half becomes three bytes of its own: 0xD83D gives ED A0 BD and 0xDE00 gives ED B8 80,
    // not the four bytes of U+1F600.
    EXPECT_EQ("\xed\xa0\xbd\xed\xb8\x80", ev[2].value) << "halves of a pair are converted one by one";
}

TEST(JsonParser, TreeBuilder)
{
    // Starting from Invalid shows that the parser sets the root's kind itself.
    JsonNode root(JsonNode::Invalid);
    parseJson("{\"list\":[1,\"two\",{\"x\":null}],\"b\":true}", root);
    EXPECT_EQ(JsonNode::Object, root.kind());
    ASSERT_EQ(2u, root.memberCount());
    const JsonNode& list = root.member("list");
    EXPECT_EQ(JsonNode::Array, list.kind());
    ASSERT_EQ(3u, list.memberCount());
    // Array items are kept like members, with an empty key.
    EXPECT_EQ("", str(list.memberKey(0)));
    EXPECT_EQ("1", str(list.memberValue(0).text()));
    EXPECT_EQ(JsonNode::String, list.memberValue(1).kind());
    EXPECT_EQ(JsonNode::Null, list.memberValue(2).member("x").kind());
    EXPECT_TRUE(root.member("b").isTrue());
    EXPECT_EQ("{\"list\":[1,\"two\",{\"x\":null}],\"b\":true}", str(root.toString()));

    // A failed reading leaves what was read so far.
    JsonNode partial(JsonNode::Invalid);
    EXPECT_THROW(parseJson("{\"a\":1,\"b\":", partial), JsonParserException);
    // "a" was complete and stays. "b" had a key but no value yet, so it does not count as a
    // member.
    EXPECT_EQ(1u, partial.memberCount());
}

TEST(JsonParser, WithoutHandlerOnlyChecks)
{
    JsonParser parser;
    // A null handler means nobody supplies ids, yet nested values must still be read and faults
    // must still throw.
    EXPECT_NO_THROW(parser.parse("[1,{\"a\":[]}]", nullptr));
    EXPECT_THROW(parser.parse("[1,", nullptr), JsonParserException);
}

} // namespace
} // namespace oru::text

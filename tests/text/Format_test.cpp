/*
 * Checks the format stream, which takes a format text, collects arguments through operator% and
 * gives the result with str(). Faults in a format appear as error text within the result, whereas
 * unsupported settings and null texts are also reported as assertions. The last test puts its own
 * format object behind the stream to see when formatting happens and who deletes the object.
 */
#include "text/Format.h"

#include "assert/Assert.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using oru::text::FastString;
using oru::text::FormatStream;

// Feeds a number of arguments known only at run time: each % returns a stream, which replaces the
// one before.
FastString formatWith(const char* format, const std::vector<const char*>& args)
{
    FormatStream f(format);
    for (const char* a : args)
        f = f % a;
    return f.str();
}

TEST(Format, Placeholders)
{
    const std::vector<const char*> ten = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "ten"};
    struct Case
    {
        const char* format;
        std::vector<const char*> args;
        std::string expected;
    };
    // The expected texts fit a running position that "%*" moves by one and a numbered placeholder
    // by its number. In "%2 %1 %*" it is 2 + 1 = 3 when "%*" comes, which therefore takes the
    // fourth argument, "d". "%0" prints nothing and moves nothing. Surplus arguments are ignored.
    const Case cases[] = {
        {"100%% done", {}, "100% done"},
        {"%* and %*", {"a", "b"}, "a and b"},
        {"%* and %*", {"a"}, "a and (ERR INVALID ARG INDEX)"},
        {"%2 %1", {"a", "b"}, "b a"},
        {"%2 %1 %*", {"a", "b", "c", "d"}, "b a d"},
        {"%*%*%1%*", {"a", "b", "c", "d"}, "abad"},
        {"%0x", {"a"}, "x"},
        {"%0%*", {"a"}, "a"},
        {"%10", ten, "ten"},
        {"abc%", {"a"}, "abc(ERR ARG INDEX EXPECTED"},
        {"%x",
         {"a"},
         "(ERR ARG INDEX EXPECTED"
         "x"},
        {"%x%*",
         {"a"},
         "(ERR ARG INDEX EXPECTED"
         "xa"},
        {"a%(b", {"a"}, "a(ERR CLAMP MISSING IN FORMAT)"},
        {"a%(b %* %%", {"a"}, "a(ERR CLAMP MISSING IN FORMAT)"},
        {"%(.2)1", {"first"}, "first"},
        {"[%(w)*]", {"x"}, "[x]"},
        {"plain text", {"unused"}, "plain text"},
        {"", {}, ""},
        {"caf\xC3\xA9 %*", {"\xE2\x80\xA6"}, "caf\xC3\xA9 \xE2\x80\xA6"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatWith(c.format, c.args).toStdString(), c.expected) << c.format;
}

TEST(Format, ArgumentConversions)
{
    int x = 0;
    const void* address = &x;
    char hex[32];
    // The expected form of a pointer argument: '@' and upper-case hex digits without padding.
    // pointerToHexString, checked below, writes "0x" instead.
    std::snprintf(hex, sizeof hex, "@%llX",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(address)));
    const std::string sizeText = std::to_string(sizeof(x));
    EXPECT_EQ((FormatStream("%* %* %* %* %* %* %*") % true % false % -42 % 255u % sizeof(x) % int64_t(-5) %
               std::string("s"))
                  .str(),
              ("true false -42 255 " + sizeText + " -5 s").c_str());
    EXPECT_EQ((FormatStream("%*") % &x).str(), hex);
    EXPECT_EQ((FormatStream("%*") % FastString("fs")).str(), "fs");
    EXPECT_EQ(oru::text::pointerToHexString(reinterpret_cast<void*>(0xAB1)), "0xAB1");
}

TEST(Format, DoublesUseTheCLocaleWhateverTheProcessLocale)
{
    // Null if the machine lacks this locale; the test then runs in the current one and there is
    // nothing to restore.
    const char* german = std::setlocale(LC_ALL, "de_DE.UTF-8");
    EXPECT_EQ((FormatStream("%* %*") % 0.5 % 1e20f).str(), "0.5 1e+20");
    EXPECT_EQ(oru::text::toString(0.25, 0), "0.25");
    if (german)
        std::setlocale(LC_ALL, "C");
}

TEST(Format, UnsupportedLocaleSettingIsReported)
{
    // Static, because a lambda without captures can still name it; hence the clear() for repeated
    // runs in one process.
    static std::vector<std::string> reports;
    reports.clear();
    oru::setAssertionCallback([](const char* text, int, void*) { reports.push_back(text); }, nullptr);
    // An unknown setting is reported, yet the number is still written with a decimal point.
    EXPECT_EQ(oru::text::toString(2.5, 7), "2.5");
    const char* null = nullptr;
    EXPECT_EQ((FormatStream("[%*]") % null).str(), "[]");
    // Taken out before the ASSERT below, which may leave the test early.
    oru::setAssertionCallback(nullptr, nullptr);
    ASSERT_EQ(reports.size(), 2u);
    // The report quotes the source text of the assertion's message expression, so its '%*' is
    // still unfilled.
    EXPECT_NE(reports[0].find("\"false\" text::FormatStream(\"Unsupported locale setting: '%*'\") % setting"),
              std::string::npos)
        << reports[0];
    EXPECT_NE(reports[1].find("\"szstr != 0\""), std::string::npos);
}

// A format object that records what happens to it.
struct ProbeFormat : oru::text::StringTextFormat
{
    // The text and the counter live outside the object, so they can be read after the stream has
    // deleted it.
    explicit ProbeFormat(const char* f, std::string* out, int* formats)
        : StringTextFormat(f), out(out), formats(formats)
    {
    }
    void format() override
    {
        ++*formats;
        StringTextFormat::format();
    }
    // Sends each piece to the outside text instead of the base class's result, which therefore
    // stays empty.
    void appendText(const FastString& piece) override { out->append(piece.data(), piece.length()); }
    std::string* out;
    int* formats;
};

TEST(Format, LastHandleFormatsOnceAndDeletes)
{
    std::string out;
    int formats = 0;
    {
        // The stream takes the object over; nothing here deletes it.
        FormatStream f(new ProbeFormat("%* + %*", &out, &formats));
        // f and g now stand for the same format object, so the end of one of them alone must not
        // delete it.
        FormatStream g = f % 1;
        g = g % 2;
        EXPECT_EQ(formats, 0);
        EXPECT_TRUE(g.str().empty()); // the base result is empty
    }
    // Two handles and a call of str() still add up to one run of format().
    EXPECT_EQ(formats, 1);
    EXPECT_EQ(out, "1 + 2");
}

} // namespace

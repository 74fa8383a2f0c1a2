/*
 * Checks the catalogue reader on short texts held in memory, then the translator that loads
 * catalogues from a resource folder and answers lookups. The reader tests go through two helpers
 * that parse a string and pull one key's translations out of the table as plain strings. The
 * translator's state is shared by the whole process, so the other tests use a fixture that
 * releases it before and after and points it at the test data. Some tests then write their own
 * catalogues or install their own translator on top of that.
 */
#include "i18n/Translate.h"

#include "debug/Log.h"
#include "filesystem/TempDir.h"
#include "i18n/GettextParser.h"
#include "support/TestLogWriter.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

using namespace oru;
using namespace oru::i18n;
using text::FastString;

namespace {

TranslationTable parse(const std::string& text)
{
    return parseCatalogue(text.data(), text.size());
}

// An absent key gives an empty list, while an entry whose translation is empty gives a list
// holding one empty string. Entries without msgctxt are found under the empty context.
std::vector<std::string> translations(const TranslationTable& t, const char* context, const char* source)
{
    std::vector<std::string> out;
    auto it = t.find(TranslationKey(FastString(context), FastString(source)));
    if (it != t.end())
        for (const auto& s : it->second)
            out.push_back(s.toStdString());
    return out;
}

using V = std::vector<std::string>;

// Building a std::string from a null pointer is undefined, hence the test for an unset variable;
// the path is then just "/i18n". This runs during static initialisation, before the tests start.
const std::string Fixtures =
    std::string(std::getenv("ORU_TEST_DATA") ? std::getenv("ORU_TEST_DATA") : "") + "/i18n";

struct TranslateTest : ::testing::Test
{
    // Member initialisers run before the constructor's body, so this holds the level from before
    // the fixture changes it.
    int savedLevel = debug::minimumLogLevel();
    TranslateTest()
    {
        debug::setMinimumLogLevel(0);
        // Release has to come before the folder is set: it also drops the languages that setting
        // the folder makes known.
        release();
        setResourceFolder(FastString(Fixtures.c_str()));
    }
    ~TranslateTest() override
    {
        release();
        debug::setMinimumLogLevel(savedLevel);
    }
};

} // namespace

TEST(GettextParser, EntriesNeedALineBetweenThem)
{
    const TranslationTable t = parse("msgid \"A\"\nmsgstr \"a\"\n\nmsgid \"B\"\nmsgstr \"b\"\n");
    EXPECT_EQ(translations(t, "", "A"), V{"a"});
    EXPECT_EQ(translations(t, "", "B"), V{"b"});
    // Without a line between them the second entry is lost; a last entry needs no line after it.
    const TranslationTable joined = parse("msgid \"A\"\nmsgstr \"a\"\nmsgid \"B\"\nmsgstr \"b\"");
    // The count shows that B is gone altogether, not merged into A.
    EXPECT_EQ(joined.size(), 1u);
    EXPECT_EQ(translations(joined, "", "A"), V{"a"});
    EXPECT_EQ(translations(parse("msgid \"C\"\nmsgstr \"c\""), "", "C"), V{"c"});
}

TEST(GettextParser, QuotedTexts)
{
    // A text runs from its first quote to the next one or to the line end, so "cut"here" gives
    // cut. Quoted lines that follow are joined on without a separator. A msgstr without quotes
    // still gives one empty translation, a msgstr on the msgid's own line is passed over, and a
    // msgid is recognised even after a comment sign.
    struct Case
    {
        const char* entry;
        V expected;
    } cases[] = {
        {"msgid \"k\"\nmsgstr \"\"\n\"Hello \"\n\"World\"\n", {"Hello World"}},
        {"msgid \"k\"\nmsgstr \"a\\tb\\nc\"\n", {"a\tb\nc"}},
        {"msgid \"k\"\r\nmsgstr \"crlf\"\r\n\r\n", {"crlf"}},
        {"msgid \"k\"\nmsgstr \"unterminated\r\n", {"unterminated"}},
        {"msgid \"k\"\nmsgstr \"cut\"here\"\n", {"cut"}},
        {"msgid \"k\"\nmsgstr no quotes\n", {""}},
        {"msgid \"k\" # msgstr \"same line\"\nmsgstr \"x\"\n", {"x"}},
        {"# comment msgid \"k\"\nmsgstr \"from a comment\"\n", {"from a comment"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(translations(parse(c.entry), "", "k"), c.expected) << c.entry;
}

TEST(GettextParser, OtherEscapesReportAndStandForThemselves)
{
    test::AssertionRecorder asserts;
    // With the C++ escaping removed, the entry holds a\\b\"c. It reads as a\b: nothing from the
    // escaped quote onwards is kept, and each of the two escapes raises one assertion, which the
    // recorder must already be in place to count.
    EXPECT_EQ(translations(parse("msgid \"k\"\nmsgstr \"a\\\\b\\\"c\"\n"), "", "k"), V{"a\\b"});
    EXPECT_EQ(asserts.countOf("\"0\""), 2u);
}

TEST(GettextParser, ContextsPluralsAndTheHeader)
{
    const TranslationTable t =
        parse("msgid \"\"\nmsgstr \"\"\n\"Language: ru\\n\"\n\n"
              "msgctxt \"menu\"\nmsgid \"Open\"\nmsgstr \"O\"\n\n"
              "msgid \"One\"\nmsgid_plural \"Many\"\nmsgstr[0] \"a\"\nmsgstr[1] \"b\"\n"
              "msgstr[2] \"c\"\n\n"
              "msgid \"Open\"\nmsgstr \"first\"\n\nmsgid \"Open\"\nmsgstr \"second\"\n");
    // The context is part of the key, so this "Open" and the two entries without a context don't
    // collide.
    EXPECT_EQ(translations(t, "menu", "Open"), V{"O"});
    // The singular msgid is the key and the msgstr forms follow in index order. The msgid_plural
    // text makes no key of its own, or the size below would be 4.
    EXPECT_EQ(translations(t, "", "One"), (V{"a", "b", "c"}));
    EXPECT_EQ(translations(t, "", "Open"), V{"first"}); // the first entry of a key wins
    EXPECT_EQ(t.size(), 3u);                            // the header is no entry
}

TEST_F(TranslateTest, LoadedCatalogueTranslates)
{
    loadLanguage("de");
    EXPECT_EQ(currentLanguage(), "de");
    EXPECT_EQ(translate("Open"), "Öffnen");
    EXPECT_EQ(translate("menu", "Open"), "Öffnen…");
    // A context that has no such entry doesn't fall back to the "Open" without a context; the
    // source text comes back.
    EXPECT_EQ(translate("other", "Open"), "Open");
    EXPECT_EQ(translate("Untranslated"), "Untranslated");
    EXPECT_EQ(translate("Missing"), "Missing");
    EXPECT_EQ(translate("Long text"), "Hello World");
    EXPECT_EQ(translate("Escapes"), "a\tb\nc");
    // Adds to the table that is already loaded and takes effect at the next lookup, with no
    // reload.
    addTranslation("", "Missing", "Fehlt");
    EXPECT_EQ(translate("Missing"), "Fehlt");

    unload();
    EXPECT_EQ(currentLanguage(), "");
    EXPECT_EQ(translate("Open"), "Open");
}

TEST_F(TranslateTest, RussianPluralForms)
{
    // The form depends on the last digits: 21 and 24 go by their 1 and 4, but 11 and 12 take the
    // third form, and so does 111 because its last two digits are 11. The %* stays in the result,
    // so putting in the number is left to the caller.
    loadLanguage("ru");
    struct Case
    {
        std::uint64_t n;
        const char* text;
    } cases[] = {{1, "%* файл"},   {21, "%* файл"},   {2, "%* файла"},   {24, "%* файла"},
                 {5, "%* файлов"}, {11, "%* файлов"}, {12, "%* файлов"}, {111, "%* файлов"}};
    for (const auto& c : cases)
        EXPECT_EQ(translatePlural("One file", "Many files", c.n), c.text) << c.n;
}

TEST_F(TranslateTest, PluralIndexByLanguage)
{
    // The code is passed in, so no language needs to be loaded. Polish gives index 0 to 1 alone:
    // 21 gets 2 here, where Russian treats it like 1. French counts 0 as singular, German as
    // plural.
    struct Case
    {
        const char* code;
        std::uint64_t n;
        unsigned k;
    } cases[] = {{"pl", 1, 0}, {"pl", 22, 1}, {"pl", 12, 2}, {"pl", 21, 2}, {"fr", 0, 0},
                 {"fr", 1, 0}, {"fr", 2, 1},  {"de", 0, 1},  {"de", 1, 0},  {"ja", 5, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(pluralIndex(c.code, c.n), c.k) << c.code << " " << c.n;

    loadLanguage("de");
    // These lookups give back the source texts: the singular for 1, the plural for 0 and 2.
    EXPECT_EQ(translatePlural("One", "Many", 1), "One");
    EXPECT_EQ(translatePlural("One", "Many", 0), "Many");
    EXPECT_EQ(translatePlural("One", "Many", 2), "Many");
}

TEST_F(TranslateTest, AMissingCatalogueWarnsAndKeepsTheTable)
{
    test::TestLogWriter logs;
    loadLanguage("de");
    loadLanguage("en");
    // The current language changes although its catalogue wasn't found, while the German entries
    // stay in the table and go on answering.
    EXPECT_EQ(currentLanguage(), "en");
    // The message is matched letter for letter, its spelling included.
    EXPECT_EQ(logs.countContaining("Translation file for choosen language en doesn't exist"), 1u);
    EXPECT_EQ(translate("Open"), "Öffnen");
}

TEST_F(TranslateTest, CatalogueSizeLimits)
{
    filesystem::test::TempDir dir;
    std::filesystem::create_directory(dir.file("lng"));
    setResourceFolder(FastString(dir.path().c_str()));
    const std::string entry = "msgid \"k\"\nmsgstr \"v\"\n\n";
    auto write = [&](const char* code, std::size_t size) {
        std::string body = entry;
        // Resizing pads with comment signs up to the exact size, or cuts the body down: size 0
        // leaves an empty file. The entry ends in a blank line, so the padding can't become part
        // of it.
        body.resize(size, '#');
        // The temporary stream is closed at the end of this statement, so the whole file is on
        // disk before it is loaded.
        std::ofstream(dir.file(std::string("lng/") + code + ".po"), std::ios::binary) << body;
    };
    // The limit itself is still accepted; one byte more is refused.
    write("de", MaxCatalogueSize);
    write("fr", MaxCatalogueSize + 1);
    write("ru", 0);
    test::TestLogWriter logs;
    loadLanguage("de");
    EXPECT_EQ(translate("k"), "v");
    loadLanguage("fr");
    EXPECT_EQ(logs.countContaining("Translation file to large."), 1u);
    // Unlike a missing file, one that is too large leaves the table empty, so the German "v" is
    // gone.
    EXPECT_EQ(translate("k"), "k");
    // Fills the table again; without this the last check would hold even if an empty file left the
    // table alone.
    loadLanguage("de");
    loadLanguage("ru");
    EXPECT_EQ(logs.countContaining("Translation file empty."), 1u);
    EXPECT_EQ(translate("k"), "k");
}

TEST_F(TranslateTest, LanguageTable)
{
    EXPECT_EQ(languageNames(), (std::vector<FastString>{"Deutsch", "English", "French", "Japan", "Russian"}));
    EXPECT_EQ(languageCode("Japan"), "ja");
    EXPECT_EQ(languageName("ru"), "Russian");
    // An unknown code gives an empty name.
    EXPECT_EQ(languageName("xx"), "");
    release();
    EXPECT_TRUE(languageNames().empty()); // a new translator knows no languages until told the folder
}

TEST_F(TranslateTest, AnInstalledTranslatorAnswersInPlaceOfTheCatalogue)
{
    struct Upper : ITranslator
    {
        FastString translate(const FastString& key) const override { return key.toUpper(); }
    } upper;
    loadLanguage("de");
    // The German table stays loaded beneath the installed translator, which is why "Öffnen" is
    // back once it is removed.
    setTranslator(&upper);
    EXPECT_EQ(translate("Open"), "OPEN");
    // The translator lives on this function's stack, so it must be taken out before the test
    // returns.
    setTranslator(nullptr);
    EXPECT_EQ(translate("Open"), "Öffnen");
}

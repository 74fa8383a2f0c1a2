// The product's own language files: every offered language has one, each holds every text the
// others hold, no entry is lost to the reader's need of a line between entries, and a loaded
// language shows its texts.

#include "BuildPaths.h"
#include "i18n/GettextParser.h"
#include "i18n/Translate.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace oru;
using text::FastString;

namespace {

const std::string Folder = ORU_LNG_DIR;

// A file that can't be opened reads as an empty string, the same as an empty file, so callers test
// for emptiness. Binary mode hands the parser the bytes exactly as they are on disk.
std::string contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Codes of language.cfg: its odd lines.
std::vector<std::string> offeredCodes()
{
    std::istringstream in(contents(Folder + "/language.cfg"));
    std::vector<std::string> codes;
    std::string code, name;
    // A code is kept only when a name line follows it; a last odd line without its partner is
    // dropped. The final name needs no line end.
    while (std::getline(in, code) && std::getline(in, name))
        codes.push_back(code);
    return codes;
}

// Counts entries without the parser, so that the two results can be compared. The leading line
// break leaves out commented lines, and the space after msgid leaves out msgid_plural. A msgid on
// the very first line of a file would not be counted.
size_t msgidLines(const std::string& text)
{
    size_t n = 0;
    for (size_t at = text.find("\nmsgid \""); at != std::string::npos; at = text.find("\nmsgid \"", at + 1))
        ++n;
    return n;
}

} // namespace

TEST(Catalogues, EveryOfferedLanguageHasACompleteCatalogue)
{
    const std::vector<std::string> codes = offeredCodes();
    EXPECT_EQ(codes, (std::vector<std::string>{"en", "de", "fr", "ru", "ja"}));
    // Stays empty until the first language other than English has been read; that language's keys
    // then become the measure for the ones after it.
    std::set<std::pair<std::string, std::string>> reference;
    for (const std::string& code : codes) {
        const std::string text = contents(Folder + "/" + code + ".po");
        ASSERT_FALSE(text.empty()) << code;
        const i18n::TranslationTable table = i18n::parseCatalogue(text.data(), text.size());
        // The header is the one msgid that is not an entry.
        EXPECT_EQ(table.size() + 1, msgidLines(text)) << code << ": an entry was lost";
        if (code == "en") {
            // English holds the header alone: no entries, and 0 + 1 matches its single msgid line.
            // Its texts are the keys themselves.
            EXPECT_TRUE(table.empty());
            continue;
        }
        std::set<std::pair<std::string, std::string>> keys;
        for (const auto& [key, translations] : table) {
            keys.emplace(key.first.toStdString(), key.second.toStdString());
            EXPECT_FALSE(translations.empty() || translations.front().empty()) << code << " " << key.second;
        }
        if (reference.empty())
            reference = keys;
        EXPECT_EQ(keys, reference) << code;
    }
}

TEST(Catalogues, ALoadedLanguageShowsItsTexts)
{
    i18n::release();
    // The loader adds the lng folder itself, so it must be given the parent of the catalogue
    // folder.
    i18n::setResourceFolder(FastString((Folder + "/..").c_str()));
    const struct
    {
        const char* code;
        const char* resetFilter;
    } cases[] = {{"de", "Filter zurücksetzen"},
                 {"fr", "Réinitialiser le filtre"},
                 {"ru", "Сбросить фильтр"},
                 {"ja", "フィルターをリセット"},
                 {"en", "Reset Filter"}};
    for (const auto& c : cases) {
        // Emptying the table first keeps a text of the previous language from answering for this
        // one.
        i18n::unload();
        i18n::loadLanguage(FastString(c.code));
        EXPECT_EQ(i18n::translate(FastString("Reset Filter")), c.resetFilter) << c.code;
        EXPECT_EQ(i18n::translate(FastString("A text no catalogue has")), "A text no catalogue has");
    }
    i18n::release();
}

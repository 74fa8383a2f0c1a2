#include "plugin/common/gui/optionsdialog/LanguageControl.h"

#include "i18n/Translate.h"
#include "plugin/common/gui/optionsdialog/LanguageOptionsDialogItem.h"
#include "plugin/common/gui/optionsdialog/OptionsDialogFixture.h"
#include "support/TestLogWriter.h"
#include "util/AssertionRecorder.h"

namespace oru::plugin_common {
namespace {

using text::FastString;

struct LanguageControlTest : test::SettingsFixture
{
    LanguageControl control() const { return LanguageControl(configuration, FastString(resources)); }

    std::vector<std::string> list() const
    {
        std::vector<std::string> out;
        for (const LanguageEntry& e : control().availableLanguages())
            out.push_back(e.code.toStdString() + "=" + e.name.toStdString());
        return out;
    }
};

TEST_F(LanguageControlTest, ReadsPairsOfLinesWithTheirEdgeCases)
{
    const struct
    {
        const char* content;
        std::vector<std::string> expected;
    } cases[] = {
        {"en\nEnglish (US)\nde\nDeutsch\n", {"en=English (US)", "de=Deutsch"}},
        {"en\nEnglish (US)\nde\nDeutsch", {"en=English (US)", "de=Deutsch"}},
        {"en\r\nEnglish (US)\r\nde\r\nDeutsch\r\n", {"en=English (US)", "de=Deutsch"}},
        // A last code without a line end is dropped; with one it has an empty name.
        {"en\nEnglish (US)\nfr", {"en=English (US)"}},
        {"en\nEnglish (US)\nfr\n", {"en=English (US)", "fr="}},
        // A blank line after the last name is one more, empty entry.
        {"en\nEnglish (US)\n\n", {"en=English (US)", "="}},
        // Lines are taken as they are.
        {" en \n English\t\n", {" en = English\t"}},
        {"", {}},
    };
    for (const auto& c : cases) {
        writeLanguages(c.content);
        EXPECT_EQ(list(), c.expected) << c.content;
    }
}

TEST_F(LanguageControlTest, AnOverlongLineEndsTheReadingAndAMissingFileIsReported)
{
    writeLanguages("en\nEnglish (US)\nde\n" + std::string(3000, 'x') + "\nfr\nFrancais\n");
    EXPECT_EQ(list(), std::vector<std::string>{"en=English (US)"});

    std::filesystem::remove(resources + "/lng/language.cfg");
    oru::test::TestLogWriter log;
    EXPECT_TRUE(list().empty());
    EXPECT_EQ(log.countContaining("No language informations could be found"), 1u);
    // Nothing listed: every look-up gives English.
    EXPECT_EQ(control().currentLanguage(), LanguageControl::fallbackLanguage());
    EXPECT_EQ(log.countContaining("Defaulting to US English."), 1u);
}

TEST_F(LanguageControlTest, ResolvesTheUsersChoiceElseTheInstallersThroughTheAliases)
{
    writeLanguages("en\nEnglish (US)\npt\nPortugues\nzh-TW\nChinese (T)\nja\nJapanese\n");
    const struct
    {
        const char* choice;    // null: absent
        const char* installed; // null: absent
        const char* expected;
    } cases[] = {
        {nullptr, nullptr, "en"},   {"pt_BR", nullptr, "pt"}, {"us", "ja", "en"},     {"zh_TW", nullptr, "zh-TW"},
        {"", "jp", "ja"},           {nullptr, "pt_BR", "pt"},
        // A choice the list lacks falls back to English, not to the installer's language.
        {"de", "ja", "en"},
    };
    for (const auto& c : cases) {
        configuration->clear();
        if (c.choice)
            configuration->setString("General Settings", "Language", c.choice, true);
        if (c.installed)
            configuration->setString("Language", "Language", c.installed, true);
        EXPECT_EQ(control().currentLanguage().code.toStdString(), c.expected)
            << (c.choice ? c.choice : "-") << " " << (c.installed ? c.installed : "-");
    }
    configuration->clear();
    configuration->setString("Language", "Language", "jp", true);
    EXPECT_EQ(control().defaultLanguage().name.toStdString(), "Japanese");

    control().storeLanguage(LanguageEntry{"pt", "Portugues"});
    EXPECT_EQ(configuration->getString("General Settings", "Language", "").toStdString(), "pt");

    // Without a configuration nothing is stored and the installer's language is English.
    LanguageControl detached{util::WeakPtr<Configuration>(), FastString(resources)};
    detached.storeLanguage(LanguageEntry{"ja", "Japanese"});
    EXPECT_EQ(detached.installedLanguage().toStdString(), "en");
    EXPECT_EQ(detached.currentLanguage().code.toStdString(), "en");
}

TEST_F(LanguageControlTest, PseudoEnglishIsOfferedAndReplacesEnglish)
{
    configuration->setBool("INTERN", "usePseudoEnglish", true, true);
    EXPECT_EQ(list(), (std::vector<std::string>{"en=English (US)", "de=Deutsch", "fr=Fran\xC3\xA7" "ais",
                                                "en-XA=Pseudo English A", "en-XC=Pseudo English C"}));
    configuration->setString("General Settings", "Language", "en", true);
    EXPECT_EQ(control().currentLanguage(), (LanguageEntry{"en-XA", "Pseudo English A"}));
}

TEST_F(LanguageControlTest, LoadsTheCatalogueOfTheCurrentLanguage)
{
    std::ofstream(resources + "/lng/de.po") << "msgid \"Settings\"\nmsgstr \"Einstellungen\"\n";
    configuration->setString("General Settings", "Language", "de", true);
    control().loadTranslations();
    EXPECT_EQ(i18n::currentLanguage().toStdString(), "de");
    EXPECT_EQ(i18n::translate(FastString("Settings")).toStdString(), "Einstellungen");
    i18n::release();
}

TEST_F(LanguageControlTest, TheItemMapsShownNamesToTheLaterEntry)
{
    LanguageOptionsDialogItem item("Set Language");
    item.addLanguage(LanguageEntry{"en", "English"});
    item.addLanguage(LanguageEntry{"en-GB", "English"});
    item.addLanguage(LanguageEntry{"de", "Deutsch"});
    EXPECT_EQ(item.choices().size(), 3u);
    EXPECT_EQ(item.selectedLanguage().code.toStdString(), "en-GB");
    item.selectLanguage(LanguageEntry{"de", "Deutsch"});
    EXPECT_EQ(item.selectedLanguage().code.toStdString(), "de");

    LanguageOptionsDialogItem empty("Set Language");
    oru::test::AssertionRecorder asserts;
    EXPECT_EQ(empty.selectedLanguage(), LanguageEntry());
    EXPECT_EQ(asserts.count(), 1u);
}

} // namespace
} // namespace oru::plugin_common

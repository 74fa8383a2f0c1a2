/*
 * Turns a stored language code into an entry of the list file and hands that entry's code to the
 * translation service. The code comes from the user's setting or, when that is empty, from the
 * installer's; it is normalised first and then looked up in a freshly read list. When the lookup
 * finds nothing, the built-in English entry stands in, so callers get a usable code even without a
 * list file or a configuration. An internal switch adds two pseudo languages to the list and
 * redirects plain "en" to one of them.
 */
#include "plugin/common/gui/optionsdialog/LanguageControl.h"

#include "debug/Log.h"
#include "filesystem/FSOperations.h"
#include "gui/Application.h"
#include "i18n/Translate.h"

#include <cstdio>
#include <cstring>

namespace oru::plugin_common {

using text::FastString;

namespace {

const FastString GeneralSettings("General Settings");
const FastString LanguageKey("Language");
const FastString Intern("INTERN");
const FastString PseudoEnglishKey("usePseudoEnglish");

// Longest line of the language list, its line end included.
constexpr int LineBufferSize = 1024;

// Reads from a file that the caller opens and closes. The flag tells a line that was too long from
// the ordinary end of the file, since read() answers false for both.
struct LineReader
{
    std::FILE* file;
    bool failed = false;

    // One line without its line end (LF or CR LF); false at the end of the file or on a line that
    // does not fit, which ends the reading.
    bool read(FastString& line)
    {
        char buffer[LineBufferSize];
        if (!std::fgets(buffer, LineBufferSize, file))
            return false;
        std::size_t length = std::strlen(buffer);
        const bool hasLineEnd = length > 0 && buffer[length - 1] == '\n';
        // fgets stops after 1023 characters, so text without a line feed before the end of the
        // file means the line did not fit. Reading on would take its rest for the next code or
        // name.
        if (!hasLineEnd && !std::feof(file)) {
            failed = true;
            return false;
        }
        if (hasLineEnd) {
            // With "en" and a CR LF end the length goes from 4 to 3 here and to 2 below.
            --length;
            if (length > 0 && buffer[length - 1] == '\r')
                --length;
        }
        line = FastString(buffer, length);
        return true;
    }
};

} // namespace

LanguageControl::LanguageControl() = default;

LanguageControl::LanguageControl(const util::WeakPtr<Configuration>& configuration, const FastString& resourceFolder)
    : _configuration(configuration), _resourceFolder(resourceFolder)
{
}

LanguageControl::~LanguageControl() = default;

FastString LanguageControl::resourceFolder() const
{
    // Without an application the folder stays empty, and availableLanguages() then looks for no
    // file.
    if (!_resourceFolder.empty() || !gui::hasApplication())
        return _resourceFolder;
    return gui::application()->resourceFolder();
}

LanguageEntry LanguageControl::fallbackLanguage()
{
    return LanguageEntry{FastString("en"), FastString("English (US)")};
}

bool LanguageControl::usesPseudoEnglish() const
{
    const util::SharedPtr<Configuration> configuration = _configuration.lock();
    return configuration && configuration->getBool(Intern, PseudoEnglishKey, false);
}

std::vector<LanguageEntry> LanguageControl::availableLanguages() const
{
    std::vector<LanguageEntry> languages;
    const FastString folder = resourceFolder();
    const FastString path = folder.empty() ? FastString() : filesystem::join(folder, FastString("lng/language.cfg"));
    if (!path.empty() && filesystem::exists(path)) {
        // The "e" asks the C library for close-on-exec, so a program started meanwhile does not
        // inherit the open file.
        if (std::FILE* file = std::fopen(path.c_str(), "re")) {
            LineReader reader{file};
            // The file holds pairs of lines, the code and then the name. feof turns true only
            // after a read has hit the end, so after a last line with a line end the loop runs
            // once more and leaves at the failed read.
            while (!std::feof(file) && !reader.failed) {
                LanguageEntry entry;
                if (!reader.read(entry.code))
                    break;
                // A code line at the very end of the file, without a line end, is no entry.
                if (std::feof(file))
                    break;
                // A code whose name line is missing is still listed, with an empty name.
                if (!reader.read(entry.name))
                    entry.name = FastString();
                // A name that is too long drops its own entry and ends the reading; the entries
                // before it are kept.
                if (reader.failed)
                    break;
                languages.push_back(entry);
            }
            std::fclose(file);
        }
    }
    // Tested before the pseudo languages are added, so that they cannot hide a missing or empty
    // list.
    if (languages.empty())
        ORU_LOG(debug::LogError, "No language informations could be found");
    if (usesPseudoEnglish()) {
        languages.push_back(LanguageEntry{FastString("en-XA"), FastString("Pseudo English A")});
        languages.push_back(LanguageEntry{FastString("en-XC"), FastString("Pseudo English C")});
    }
    return languages;
}

FastString LanguageControl::normalizeLanguageCode(const FastString& code) const
{
    if (code == FastString("en") && usesPseudoEnglish())
        return FastString("en-XA");
    static const struct
    {
        const char* from;
        const char* to;
    } Aliases[] = {{"us", "en"}, {"pt_BR", "pt"}, {"jp", "ja"}, {"zh_CN", "zh-CN"}, {"zh_TW", "zh-TW"}};
    // Codes are compared exactly and replaced once, for example "jp" by "ja"; a code not in the
    // table passes through unchanged.
    for (const auto& alias : Aliases)
        if (code == FastString(alias.from))
            return FastString(alias.to);
    return code;
}

FastString LanguageControl::installedLanguage() const
{
    FastString code("en");
    if (const util::SharedPtr<Configuration> configuration = _configuration.lock())
        code = configuration->getString(LanguageKey, LanguageKey, code);
    return normalizeLanguageCode(code);
}

LanguageEntry LanguageControl::findLanguage(const FastString& code) const
{
    for (const LanguageEntry& entry : availableLanguages())
        if (entry.code == code)
            return entry;
    ORU_LOG(debug::LogWarning, "No appropriate language setting found. Defaulting to US English.");
    // Returned even if the list has no "en" entry, so the result need not be one of
    // availableLanguages().
    return fallbackLanguage();
}

LanguageEntry LanguageControl::currentLanguage() const
{
    FastString code;
    if (const util::SharedPtr<Configuration> configuration = _configuration.lock())
        code = normalizeLanguageCode(configuration->getString(GeneralSettings, LanguageKey, FastString()));
    // Normalising leaves an empty code empty, so this catches a missing configuration as well as a
    // user who has not chosen yet.
    if (code.empty())
        code = installedLanguage();
    return findLanguage(code);
}

// Leaves the user's choice out of account, which is what a reset to defaults needs.
LanguageEntry LanguageControl::defaultLanguage() const
{
    return findLanguage(installedLanguage());
}

void LanguageControl::storeLanguage(const LanguageEntry& language) const
{
    if (const util::SharedPtr<Configuration> configuration = _configuration.lock())
        configuration->setString(GeneralSettings, LanguageKey, language.code, true);
}

void LanguageControl::loadTranslations() const
{
    // Language and folder are settled before the old translations are unloaded.
    const LanguageEntry language = currentLanguage();
    const FastString folder = resourceFolder();
    i18n::unload();
    ORU_LOG(debug::LogDebug, "Searching for translation files in '%1' for language '%2'") % folder % language.code;
    i18n::setResourceFolder(folder);
    // The code comes from the list or is the fallback, so it names a file inside "lng/".
    i18n::loadLanguage(language.code);
}

} // namespace oru::plugin_common

#pragma once
// Which language the interface runs in: the list offered in "lng/language.cfg" of the resource
// folder, the user's choice ("General Settings"/"Language") or else the installer's
// ("Language"/"Language"), resolved against the list and loaded into the translation service.
// It keeps no state: every call reads the file and the configuration afresh. GUI thread only.
//
// The start-up loads the language through the registered instance; whoever owns the product
// configuration registers one made over it.

#include "plugin/common/io/Configuration.h"
#include "text/FastString.h"
#include "util/SharedPtr.h"

#include <vector>

namespace oru::plugin_common {

struct LanguageEntry
{
    text::FastString code;
    text::FastString name;

    bool operator==(const LanguageEntry& other) const { return code == other.code && name == other.name; }
};

class LanguageControl
{
public:
    // Without a configuration the user's choice and the internal switch count as absent and the
    // installer's language as "en". An empty resource folder means the running application's.
    LanguageControl();
    explicit LanguageControl(const util::WeakPtr<Configuration>& configuration,
                             const text::FastString& resourceFolder = text::FastString());
    virtual ~LanguageControl();

    // Start-up: makes the translation service use the current language.
    virtual void loadConfiguredLanguage() { loadTranslations(); }

    std::vector<LanguageEntry> availableLanguages() const;
    LanguageEntry currentLanguage() const;
    LanguageEntry defaultLanguage() const;
    // Writes the code as the user's choice into the in-memory configuration.
    void storeLanguage(const LanguageEntry& language) const;
    text::FastString installedLanguage() const;
    text::FastString normalizeLanguageCode(const text::FastString& code) const;
    // The first entry with exactly this code, else English with a warning.
    LanguageEntry findLanguage(const text::FastString& code) const;
    void loadTranslations() const;

    text::FastString resourceFolder() const;
    static LanguageEntry fallbackLanguage();

    // Empty when none is registered; start-up then leaves the translations as they are.
    static util::SharedPtr<LanguageControl> instance() { return slot(); }
    static void setInstance(const util::SharedPtr<LanguageControl>& control) { slot() = control; }

private:
    static util::SharedPtr<LanguageControl>& slot()
    {
        static util::SharedPtr<LanguageControl> control;
        return control;
    }

    bool usesPseudoEnglish() const;

    util::WeakPtr<Configuration> _configuration;
    text::FastString _resourceFolder;
};

} // namespace oru::plugin_common

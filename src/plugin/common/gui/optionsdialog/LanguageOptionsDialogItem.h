#pragma once
// The interface-language drop-down of the general settings page: shows display names and answers
// the language entry behind the chosen one.

#include "plugin/common/gui/optionsdialog/LanguageControl.h"
#include "plugin/common/gui/optionsdialog/OptionsDialogItem.h"

#include <map>

namespace oru::plugin_common {

class LanguageOptionsDialogItem : public OptionsDialogItem
{
public:
    explicit LanguageOptionsDialogItem(const text::FastString& name);
    ~LanguageOptionsDialogItem() override;

    // A later entry with the same display name replaces the earlier one's code.
    void addLanguage(const LanguageEntry& language);
    // An empty entry, reported, when the shown name is unknown.
    LanguageEntry selectedLanguage() const;
    void selectLanguage(const LanguageEntry& language);

private:
    std::map<text::FastString, LanguageEntry> _languages;
};

} // namespace oru::plugin_common

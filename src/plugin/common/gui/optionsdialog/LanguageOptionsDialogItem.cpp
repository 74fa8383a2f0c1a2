/*
 * Keeps a map from display name to language entry beside the drop-down's choice texts, so that the
 * chosen text leads back to the code.
 */
#include "plugin/common/gui/optionsdialog/LanguageOptionsDialogItem.h"

#include "assert/Assert.h"

namespace oru::plugin_common {

LanguageOptionsDialogItem::LanguageOptionsDialogItem(const text::FastString& name) : OptionsDialogItem(name) {}

LanguageOptionsDialogItem::~LanguageOptionsDialogItem() = default;

void LanguageOptionsDialogItem::addLanguage(const LanguageEntry& language)
{
    _languages[language.name] = language;
    addChoice(language.name);
}

LanguageEntry LanguageOptionsDialogItem::selectedLanguage() const
{
    auto it = _languages.find(selectedText());
    if (it == _languages.end()) {
        ORU_ASSERT(false);
        return LanguageEntry();
    }
    return it->second;
}

void LanguageOptionsDialogItem::selectLanguage(const LanguageEntry& language)
{
    // Goes by the name alone; the code in the argument is not looked at.
    selectChoice(language.name);
}

} // namespace oru::plugin_common

#pragma once
// Translation of the program's English texts through the catalogue of the current language
// ("lng/<code>.po" under the resource folder). Every operation reaches one process-wide translator,
// created on first use and destroyed by release(); a text without a translation shows as written.
// Loading happens on the GUI thread at start-up; afterwards the table is only read.

#include "text/FastString.h"

#include <cstdint>
#include <vector>

namespace oru::i18n {

// Stores the folder and fills the table of the product's languages.
void setResourceFolder(const text::FastString& folder);
// Empties the current language and the translations.
void unload();
// Makes the code the current language and loads its catalogue; a missing catalogue is logged and
// leaves the translations as they are.
void loadLanguage(const text::FastString& code);

// Marks a text that is translated later, where it is shown (tables, texts handed on): the catalogue
// extraction (scripts/extract-texts.py) finds it by this call, which changes nothing.
constexpr const char* translatable(const char* text)
{
    return text;
}

text::FastString translate(const text::FastString& text);
text::FastString translate(const text::FastString& context, const text::FastString& text);
// The plural form of the current language for the count, or the singular or plural source text.
text::FastString translatePlural(const text::FastString& singular, const text::FastString& plural,
                                 std::uint64_t count);
// The plural form index of the count in a language ("ru", "pl", "fr", and all others alike).
unsigned pluralIndex(const text::FastString& languageCode, std::uint64_t count);
// Sets the entry to this one translation.
void addTranslation(const text::FastString& context, const text::FastString& text,
                    const text::FastString& translation);

text::FastString currentLanguage();
// Display names in ascending byte order.
std::vector<text::FastString> languageNames();
// Look-ups in the language table; empty for an unknown key.
text::FastString languageCode(const text::FastString& name);
text::FastString languageName(const text::FastString& code);

// Destroys the translator (the application's shut-down); a later call makes a new, empty one.
void release();

// Test seam: a translator object that answers translate(text) in place of the catalogue. It must
// outlive its installation; null removes it.
class ITranslator
{
public:
    virtual ~ITranslator() = default;
    virtual text::FastString translate(const text::FastString& key) const = 0;
};
void setTranslator(const ITranslator* translator);

} // namespace oru::i18n

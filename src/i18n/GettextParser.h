#pragma once
// The reader of gettext catalogues (".po" files): a small parser of our own that keeps what the
// program needs, the translations of each (context, source text), in file order.

#include "text/FastString.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace oru::i18n {

using TranslationKey = std::pair<text::FastString, text::FastString>; // context, source text
using TranslationTable = std::map<TranslationKey, std::vector<text::FastString>>;

// Catalogues above this size are refused.
inline constexpr std::uint64_t MaxCatalogueSize = 0x500000;

// Every failure is logged and gives an empty table.
TranslationTable readCatalogue(const text::FastString& path);
TranslationTable parseCatalogue(const char* data, std::size_t size);

} // namespace oru::i18n

#pragma once
// Translation of the program's English text keys. Until a language catalogue is installed, texts
// stay as they are.

#include "text/FastString.h"

namespace oru::i18n {

class ITranslator
{
public:
    virtual ~ITranslator() = default;
    virtual text::FastString translate(const text::FastString& key) const = 0;
};

namespace detail {
inline const ITranslator* installedTranslator = nullptr;
}

// The catalogue must outlive its installation; null removes it.
inline void setTranslator(const ITranslator* translator) { detail::installedTranslator = translator; }

// The application's shut-down drops the catalogue; its owner deletes it.
inline void release() { detail::installedTranslator = nullptr; }

inline text::FastString translate(const text::FastString& key)
{
    const ITranslator* t = detail::installedTranslator;
    return t ? t->translate(key) : key;
}

} // namespace oru::i18n

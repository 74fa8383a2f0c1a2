#pragma once
// Locales for number texts, applied per thread: setlocale would switch every thread at once.

#include <locale.h>

namespace oru::text {

// Setting 0: the "C" locale; setting 1: the user's default locale (made once; "C" when the
// environment names none that exists). Any other setting: null.
locale_t numberLocale(int setting);

// Switches the calling thread to a locale for the guard's lifetime; null leaves it alone.
class ScopedThreadLocale
{
public:
    explicit ScopedThreadLocale(locale_t locale) : _previous(locale ? uselocale(locale) : nullptr) {}
    ~ScopedThreadLocale()
    {
        if (_previous)
            uselocale(_previous);
    }
    ScopedThreadLocale(const ScopedThreadLocale&) = delete;
    ScopedThreadLocale& operator=(const ScopedThreadLocale&) = delete;

private:
    locale_t _previous;
};

} // namespace oru::text

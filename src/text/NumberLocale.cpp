/*
 * Creates the "C" and user locales on the first call and keeps them for good, so callers must not
 * free them.
 */
#include "text/NumberLocale.h"

namespace oru::text {

locale_t numberLocale(int setting)
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
    static const locale_t user = [] {
        locale_t l = newlocale(LC_ALL_MASK, "", nullptr);
        return l ? l : c;
    }();
    if (setting == 0)
        return c;
    if (setting == 1)
        return user;
    return nullptr;
}

} // namespace oru::text

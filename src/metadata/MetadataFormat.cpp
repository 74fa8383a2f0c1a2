/*
 * Converts between numbers and the texts the metadata readers hold, in the "C" locale for
 * fractional values, so the decimal point is a dot whatever the user's settings are.
 * formatRational chains the other two steps: parseRational reads a quotient or a plain decimal,
 * and formatDecimal writes the result. The rationalToReal pair works apart from these and reports
 * a zero denominator through a status that sticks, so a caller can convert several values and
 * check once at the end.
 */
#include "metadata/MetadataFormat.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <locale.h>
#include <mutex>

namespace oru::metadata {

namespace {

locale_t cLocale()
{
    // The locale is made on first use and kept for the life of the process, and call_once lets
    // threads race to the first call.
    static std::once_flag once;
    static locale_t loc = nullptr;
    std::call_once(once, [] { loc = newlocale(LC_ALL_MASK, "C", nullptr); });
    return loc;
}

} // namespace

std::string formatInteger(int32_t value, bool twoDigits)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, twoDigits ? "%.2d" : "%d", value);
    return buf;
}

std::string formatDecimal(double value, int decimals, bool plus)
{
    char buf[99];
    // The thread's own locale is switched only around this call, never the process-wide one.
    locale_t previous = uselocale(cLocale());
    std::snprintf(buf, sizeof buf, plus && value > 0 ? "+%.*lf" : "%.*lf", decimals, value);
    uselocale(previous);
    return buf;
}

// Only one form is filled: "28/10" sets numerator and denominator and leaves value 0, while "2.8"
// sets value and leaves denominator 0.
Rational parseRational(const std::string& text)
{
    Rational r;
    if (text.empty())
        return r;
    size_t slash = text.find('/');
    if (slash != std::string::npos)
    {
        r.numerator = std::atoi(text.substr(0, slash).c_str());
        r.denominator = std::atoi(text.c_str() + slash + 1);
        uint32_t n = uint32_t(r.numerator), d = uint32_t(r.denominator);
        // A whole quotient is reduced, so "6/3" becomes 2/1, but "28/10" stays as it is.
        if (d != 0 && n % d == 0)
        {
            r.numerator = int32_t(n / d);
            r.denominator = 1;
        }
        return r;
    }
    locale_t previous = uselocale(cLocale());
    r.value = std::atof(text.c_str());
    uselocale(previous);
    return r;
}

std::string formatRational(const std::string& text, int decimals, bool plus)
{
    if (text.empty())
        return std::string();
    Rational r = parseRational(text);
    double v = r.value;
    // Value 0 with a denominator marks a quotient still to be divided. "5/0" is not divided and
    // comes out as zero.
    if ((v == 0 || v != v) && r.denominator != 0)
        v = double(r.numerator) / double(r.denominator);
    return formatDecimal(v, decimals, plus);
}

double rationalToReal(uint32_t numerator, uint32_t denominator, int* status)
{
    if (*status != 0)
        return 0;
    if (denominator == 0)
    {
        *status = 1;
        return 0;
    }
    return double(numerator) / double(denominator);
}

double rationalToReal(int32_t numerator, int32_t denominator, int* status)
{
    if (*status != 0)
        return 0;
    if (denominator == 0)
    {
        *status = 1;
        return 0;
    }
    return double(numerator) / double(denominator);
}

} // namespace oru::metadata

/*
 * Turns the basic property types into text and back for the header's traits; vector components
 * take the same scalar double conversion, joined by colons.
 */
#include "util/Value.h"

#include "text/Format.h"
#include "text/Parse.h"


namespace oru::util::detail {

text::FastString boolToText(bool value) { return text::FastString(value ? "true" : "false"); }

bool boolFromText(const text::FastString& text) { return text::parseBool(text); }

text::FastString intToText(int64_t value) { return text::FastString::fromInt(value); }

int intFromText(const text::FastString& text) { return text::toInt(text); }

text::FastString componentsToText(const double* components, int count)
{
    text::FastString result;
    for (int i = 0; i < count; ++i) {
        if (i)
            result += text::FastString(":");
        result += doubleToText(components[i]);
    }
    return result;
}

void componentsFromText(const text::FastString& text, double* components, int count)
{
    int i = 0;
    for (const text::FastString& part : text::split(text, text::FastString(":"))) {
        // Text with more parts than count must not write past the caller's array.
        if (i == count)
            break;
        components[i++] = doubleFromText(part);
    }
    // Reading "5" into three components stores 5 at index 0, then 0.0 at 1 and 2.
    for (; i < count; ++i)
        components[i] = 0.0;
}

text::FastString doubleToText(double value) { return text::toString(value, 0); }

double doubleFromText(const text::FastString& text) { return text::toDouble(text, 0); }

void reportNoTextForm() { ORU_ASSERT_MSG(false, "There is no implementation!"); }

} // namespace oru::util::detail

#include "util/Value.h"

#include "text/Format.h"
#include "text/Parse.h"

#include <cstdlib>

namespace oru::util::detail {

text::FastString boolToText(bool value) { return text::FastString(value ? "true" : "false"); }

bool boolFromText(const text::FastString& text) { return text::parseBool(text); }

text::FastString intToText(int64_t value) { return text::FastString::fromInt(value); }

int intFromText(const text::FastString& text) { return text::toInt(text); }

text::FastString uintToText(uint64_t value) { return text::FastString::fromUInt(value); }

uint64_t uintFromText(const text::FastString& text) { return std::strtoull(text.c_str(), nullptr, 10); }

text::FastString doubleToText(double value) { return text::toString(value, 0); }

double doubleFromText(const text::FastString& text) { return text::toDouble(text, 0); }

void reportNoTextForm() { ORU_ASSERT_MSG(false, "There is no implementation!"); }

} // namespace oru::util::detail

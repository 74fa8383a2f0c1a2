#pragma once

// Number texts of the metadata readers, always in the "C" locale.

#include <cstdint>
#include <string>

namespace oru::metadata {

std::string formatInteger(int32_t value, bool twoDigits = false);
std::string formatDecimal(double value, int decimals, bool plus = false);
std::string formatRational(const std::string& text, int decimals, bool plus = false);

struct Rational
{
    int32_t numerator = 0;
    int32_t denominator = 0;
    double value = 0;
};
Rational parseRational(const std::string& text);

double rationalToReal(uint32_t numerator, uint32_t denominator, int* status);
double rationalToReal(int32_t numerator, int32_t denominator, int* status);

} // namespace oru::metadata

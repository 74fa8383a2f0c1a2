/*
 * Checks the conversions from text to numbers and booleans, and the helpers that split, join, cut,
 * trim and rewrite strings. Faulty input is judged twice: by the value that comes back and by the
 * failed check it raises, which CheckCatcher records through the process's assertion callback. A
 * catcher must therefore be alive before the faulty call, and its list is emptied between cases so
 * that an old report cannot satisfy a new expectation.
 */
#include "text/Parse.h"

#include "assert/Assert.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

namespace {

using namespace oru::text;

// Collects failed-check texts while alive.
struct CheckCatcher {
  std::vector<std::string> texts;
  CheckCatcher() {
    // The lambda captures nothing, so it converts to a plain function pointer; the catcher reaches
    // it as the user pointer.
    oru::setAssertionCallback([](const char* t, int, void* u) { static_cast<CheckCatcher*>(u)->texts.push_back(t); }, this);
  }
  // Unregisters before the object dies, because the callback would otherwise write through a
  // dangling pointer. It sets null rather than the earlier callback, so catchers must not be
  // nested.
  ~CheckCatcher() { oru::setAssertionCallback(nullptr, nullptr); }
  // The added quotes make the whole expression match: "radix" alone would not be found in a report
  // about "radix <= 16".
  bool saw(const std::string& expr) const {
    for (const auto& t : texts)
      if (t.find("\"" + expr + "\"") != std::string::npos) return true;
    return false;
  }
};

TEST(Parse, ToIntIncludingViews) {
  EXPECT_EQ(toInt(FastString("42abc")), 42);
  EXPECT_EQ(toInt(FastString("abc")), 0);
  EXPECT_EQ(toInt(std::string(" -7")), -7);
  const FastString whole("12345");
  EXPECT_EQ(toInt(whole.substr(0, 3)), 123) << "a view is terminated at its own length";
  // Ending the view at "123" must not leave a zero byte in the string it was cut from.
  EXPECT_EQ(whole, "12345");
  EXPECT_EQ(parseIntPrefix("12345", 2), 12);
  EXPECT_EQ(parseIntPrefix("7", 10), 7);
  // A length of 10 beyond the end of "7" still gives 7, but a length of 50 is refused with -1.
  EXPECT_EQ(parseIntPrefix("12345", 50), -1);
}

TEST(Parse, ParseIntegerRadixAndFaults) {
  CheckCatcher checks;
  EXPECT_EQ(parseInteger("ff", 16), 255u);
  EXPECT_EQ(parseInteger("FF", 16), 255u);
  EXPECT_EQ(parseInteger("777", 8), 511u);
  // The place of the sign is kept: 1 * 100 + 0 * 10 + 2 = 102.
  EXPECT_EQ(parseInteger("1-2", 10), 102u) << "a sign counts as the digit 0";
  EXPECT_EQ(parseInteger("", 10), 0u);
  EXPECT_TRUE(checks.texts.empty());

  // Nothing of the 1 before the bad digit is left, while the 2 after it counts.
  EXPECT_EQ(parseInteger("1z2", 10), 2u);
  EXPECT_TRUE(checks.saw("digit >= 0 && digit < radix"));
  checks.texts.clear();
  EXPECT_EQ(parseInteger("19", 8), 0u) << "a decimal digit beyond the radix also ends the reading";
  EXPECT_TRUE(checks.saw("digit >= 0 && digit < radix"));
  checks.texts.clear();
  parseInteger("1", 20);
  EXPECT_TRUE(checks.saw("radix <= 16"));
}

TEST(Parse, ToDoubleUsesTheCLocaleForSettingZero) {
  locale_t de = newlocale(LC_ALL_MASK, "de_DE.UTF-8", static_cast<locale_t>(0));
  // uselocale changes the calling thread alone. If the German locale is not installed, de is null
  // and the test runs in the current locale.
  locale_t previous = de ? uselocale(de) : static_cast<locale_t>(0);
  // The results are stored first and compared after the locale is restored. With a decimal comma
  // in force, a locale-bound reading would stop at the point and give 0.
  const double v = toDouble(FastString("0.5"), 0);
  const double w = toDouble(std::string("2.5e3x"), 0);
  if (de) {
    // The old locale comes back before the other is freed, since a locale in use must not be
    // freed.
    uselocale(previous);
    freelocale(de);
  }
  EXPECT_EQ(v, 0.5);
  EXPECT_EQ(w, 2500.0);
  const FastString number("1.25");
  EXPECT_EQ(toDouble(number.substr(0, 3), 0), 1.2) << "views are terminated";

  CheckCatcher checks;
  // An unknown setting raises a check but still yields the number.
  EXPECT_EQ(toDouble(FastString("3"), 7), 3.0);
  EXPECT_TRUE(checks.saw("false"));
}

TEST(Parse, FractionAndBool) {
  EXPECT_DOUBLE_EQ(parseFraction("1/250"), 0.004);
  EXPECT_EQ(parseFraction("0/5"), 0.0);
  // A missing slash and a zero divisor both give 0, so the result alone does not tell them from
  // "0/5".
  EXPECT_EQ(parseFraction("5"), 0.0);
  EXPECT_EQ(parseFraction("5/0"), 0.0);
  for (const char* t : {"TRUE", "True", "true", "1"}) EXPECT_TRUE(parseBool(t)) << t;
  for (const char* t : {"yes", "0", "", "truex", "11"}) EXPECT_FALSE(parseBool(t)) << t;
}

TEST(Parse, SplitJoinAndCut) {
  auto pieces = split("a,,b", ",");
  EXPECT_EQ(std::vector<FastString>(pieces.begin(), pieces.end()), (std::vector<FastString>{"a", "", "b"}));
  pieces = split("", ",");
  // Empty input gives one empty piece, not an empty list, so front() may be used.
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_TRUE(pieces.front().empty());
  // The separator is matched as a whole, so the single colon at the end stays in the last piece.
  pieces = split("a::b:", "::");
  EXPECT_EQ(std::vector<FastString>(pieces.begin(), pieces.end()), (std::vector<FastString>{"a", "b:"}));

  const char32_t wide[] = {U'x', U'\U0001F600', U'y', 0};
  const char32_t sep[] = {U'\U0001F600', 0};
  const auto wpieces = split(FastString32(wide), FastString32(sep));
  ASSERT_EQ(wpieces.size(), 2u);
  EXPECT_EQ(wpieces.back(), FastString32(U"y"));

  EXPECT_EQ(join({"a", "b", "c"}, ", "), "a, b, c");
  EXPECT_EQ(join({}, ","), "");
  EXPECT_EQ(substringBefore("key=value", "="), "key");
  EXPECT_EQ(substringBefore("key=value", ":"), "key=value");
  EXPECT_EQ(substringBeforeLast("a/b/c", '/'), "a/b");
  EXPECT_EQ(substringBeforeLast("abc", '/'), "abc");
  EXPECT_EQ(trim(" \ta b\t "), "a b");
  EXPECT_EQ(trim("   "), "");
  EXPECT_EQ(trim("\na\n"), "\na\n") << "only blanks and tabs";
}

TEST(Parse, LineEndsAndReplace) {
  struct Case {
    // "\r\r\n" holds two line ends, a lone \r and a \r\n pair; "\n\r" is not a pair and also
    // becomes two.
    const char* in;
    const char* out;
  } cases[] = {{"a\nb\rc\r\nd", "a\r\nb\r\nc\r\nd"}, {"\r\r\n", "\r\n\r\n"}, {"\n\r", "\r\n\r\n"}, {"", ""}};
  for (const Case& c : cases) {
    std::string s = c.in;
    toCrLf(s);
    EXPECT_EQ(s, c.out);
  }
  char fits[8] = "a\nb";
  EXPECT_TRUE(toCrLfInBuffer(fits, sizeof fits));
  EXPECT_STREQ(fits, "a\r\nb");
  char tight[5] = "a\nb";
  // The array has 5 bytes but the call is told 4. "a\r\nb" needs 4 plus the zero, so the call
  // refuses and must leave the text untouched.
  EXPECT_FALSE(toCrLfInBuffer(tight, 4)) << "4 bytes plus the zero do not fit in 4";
  EXPECT_STREQ(tight, "a\nb");

  std::string s = "aXbXc";
  replaceAll(s, "X", "XX");
  EXPECT_EQ(s, "aXXbXXc") << "does not loop over its own replacement";
  s = "aaa";
  // Matches are taken from the left without overlap: the first two letters become b and the third
  // stays.
  replaceAll(s, "aa", "b");
  EXPECT_EQ(s, "ba");
}

}  // namespace

#pragma once
// Internal checks that stay active in every build. A failed check builds one fixed text
// ("assertion failed <path>:<line>\"<expression>\""), offers it to the callback, logs it at
// level 5 and lets the caller go on with its fallback; it halts only when halting is switched on.

namespace oru {

using AssertionCallback = void (*)(const char* text, int level, void* user);

// The log front end sits above this module, so the record reaches the log through this hook,
// installed by the log dispatcher when it comes to life. Null: the record goes nowhere.
using AssertionLogHook = void (*)(const char* file, int line, int level, const char* text);

void reportAssertion(const char* text, int level);
void haltOnAssertion();
// Both of the above: what a check site calls on failure. Kept out of line and cold.
[[gnu::cold]] void assertionFailed(const char* text);

void enableHaltOnAssertion();
bool isHaltOnAssertionEnabled();
void setAssertionCallback(AssertionCallback callback, void* user);
void setAssertionLogHook(AssertionLogHook hook);

bool isAssertionEnabled(const char* file, int line, const char* expression);
void disableAssertion(const char* file, int line, const char* expression);
void loadDisabledAssertions();

} // namespace oru

#define ORU_ASSERT_STR2(x) #x
#define ORU_ASSERT_STR(x) ORU_ASSERT_STR2(x)
#define ORU_ASSERT_TEXT(expr) "assertion failed " __FILE__ ":" ORU_ASSERT_STR(__LINE__) "\"" #expr "\""

// Statement form: checks and goes on.
#define ORU_ASSERT(expr)                                                                                     \
    do {                                                                                                     \
        if (__builtin_expect(!(expr), 0))                                                                    \
            ::oru::assertionFailed(ORU_ASSERT_TEXT(expr));                                                   \
    } while (0)

// With a message; the message's source text is quoted as written and never evaluated.
#define ORU_ASSERT_MSG(expr, msg)                                                                            \
    do {                                                                                                     \
        if (__builtin_expect(!(expr), 0))                                                                    \
            ::oru::assertionFailed(ORU_ASSERT_TEXT(expr) " " #msg);                                          \
    } while (0)

// Expression form for fallbacks: `if (!ORU_VERIFY(p != nullptr)) return {};`
#define ORU_VERIFY(expr)                                                                                     \
    (__builtin_expect(!!(expr), 1) ? true : (::oru::assertionFailed(ORU_ASSERT_TEXT(expr)), false))

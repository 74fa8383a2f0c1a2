#pragma once
// Declarations inside an unnamed namespace that the header defines, that need no definition, or that
// are outside one.

#include <string>

#define ORU_FIXTURE_DECLARE(name) int name();

namespace fixture {

int definedElsewhere(int); // a named namespace's: another file may define it

namespace {

// void commented(); a comment is no declaration
const char* text = "namespace { void quoted(); }";
const char* raw = R"(void rawQuoted();)";
constexpr int million = 1'000'000;

int later(int value);

using Callback = void (*)(int);
typedef int (*Plain)(int);

enum class Kind : int { A = 1, B = 2 };

struct Base {
    virtual ~Base() = default;
    virtual void pure() = 0;
    Base(const Base&) = delete;
    Base& operator=(const Base&) = delete;
    Base() : _value{0}, _names{} {}
    int inClass() const { return _value; }
    friend bool operator<(const Base& a, const Base& b);
    int _value;
    std::string _names;
};

struct Derived : Base {
    void pure() override;
    std::string name() const;
    static Derived make(int n);
};

int later(int value)
{
    auto twice = [](int v) { return v * 2; };
    return twice(value);
}

inline void Derived::pure() {}

std::string Derived::name() const
{
    return {};
}

Derived Derived::make(int n)
{
    Derived d;
    d._value = n;
    return d;
}

} // namespace
} // namespace fixture

#pragma once

// Observable properties. Setting a different value emits, in order: OnBeforeChange, (store),
// OnChange, OnValueChange(new value), (old value released), OnAfterChange.

#include "assert/Assert.h"
#include "text/FastString.h"
#include "util/SharedPtr.h"
#include "util/Signal.h"

#include <cmath>
#include <optional>
#include <type_traits>
#include <utility>

namespace oru::math {
template <class T, int N>
struct GenVec;
template <class T>
struct GenRect;
} // namespace oru::math

namespace oru::util {

// Empty base of the context objects that serialisation code receives and casts to what it expects.
class SerializationContext
{
public:
    virtual ~SerializationContext() = default;
};

// Text form of the program's basic types, in the neutral ("C") number format.
namespace detail {
text::FastString boolToText(bool value);
bool boolFromText(const text::FastString& text);
text::FastString intToText(int64_t value);
int intFromText(const text::FastString& text);
// Components printed as doubles and joined by ":"; reading fills the components in order, missing
// ones become 0 and extra parts are ignored.
text::FastString componentsToText(const double* components, int count);
void componentsFromText(const text::FastString& text, double* components, int count);
text::FastString doubleToText(double value);
double doubleFromText(const text::FastString& text);
void reportNoTextForm();
} // namespace detail

template <class T>
struct DefaultSerializationTraits
{
    // Types without a text form (pointers, containers): reported, empty text or a default value.
    static text::FastString toString(const T&)
    {
        detail::reportNoTextForm();
        return text::FastString();
    }
    static T fromString(const text::FastString&)
    {
        detail::reportNoTextForm();
        return T();
    }
};

template <>
struct DefaultSerializationTraits<bool>
{
    static text::FastString toString(bool v) { return detail::boolToText(v); }
    static bool fromString(const text::FastString& s) { return detail::boolFromText(s); }
};

template <>
struct DefaultSerializationTraits<int>
{
    static text::FastString toString(int v) { return detail::intToText(v); }
    static int fromString(const text::FastString& s) { return detail::intFromText(s); }
};

template <>
struct DefaultSerializationTraits<float>
{
    static text::FastString toString(float v) { return detail::doubleToText(v); }
    static float fromString(const text::FastString& s) { return static_cast<float>(detail::doubleFromText(s)); }
};

template <>
struct DefaultSerializationTraits<double>
{
    static text::FastString toString(double v) { return detail::doubleToText(v); }
    static double fromString(const text::FastString& s) { return detail::doubleFromText(s); }
};

template <>
struct DefaultSerializationTraits<text::FastString>
{
    static text::FastString toString(const text::FastString& v) { return v; }
    static text::FastString fromString(const text::FastString& s) { return s; }
};

template <class T, int N>
struct DefaultSerializationTraits<math::GenVec<T, N>>
{
    static text::FastString toString(const math::GenVec<T, N>& v)
    {
        double c[4] = {double(v.x), double(v.y), 0.0, 0.0};
        if constexpr (N > 2)
            c[2] = double(v.z);
        if constexpr (N > 3)
            c[3] = double(v.w);
        return detail::componentsToText(c, N);
    }
    static math::GenVec<T, N> fromString(const text::FastString& s)
    {
        double c[4] = {};
        detail::componentsFromText(s, c, N);
        math::GenVec<T, N> v;
        v.x = T(c[0]);
        v.y = T(c[1]);
        if constexpr (N > 2)
            v.z = T(c[2]);
        if constexpr (N > 3)
            v.w = T(c[3]);
        return v;
    }
};

// Equality used by Value::set. Floating point: an unordered comparison (a NaN on either side) counts
// as equal, so a NaN never replaces a number and a stored NaN is never replaced through set.
template <class T>
struct ValueEquality
{
    static bool equal(const T& a, const T& b) { return a == b; }
};

template <class F>
    requires std::is_floating_point_v<F>
struct ValueEquality<F>
{
    static bool equal(F a, F b) { return a == b || std::isunordered(a, b); }
};

template <class T>
struct ValueEquality<SharedPtr<T>>
{
    static bool equal(const SharedPtr<T>& a, const SharedPtr<T>& b) { return a.get() == b.get(); }
};

template <class T, int N>
struct ValueEquality<math::GenVec<T, N>>
{
    static bool equal(const math::GenVec<T, N>& a, const math::GenVec<T, N>& b)
    {
        bool same = ValueEquality<T>::equal(a.x, b.x) && ValueEquality<T>::equal(a.y, b.y);
        if constexpr (N > 2)
            same = same && ValueEquality<T>::equal(a.z, b.z);
        if constexpr (N > 3)
            same = same && ValueEquality<T>::equal(a.w, b.w);
        return same;
    }
};

template <class T>
struct ValueEquality<math::GenRect<T>>
{
    static bool equal(const math::GenRect<T>& a, const math::GenRect<T>& b)
    {
        return ValueEquality<math::GenVec<T, 2>>::equal(a.mins, b.mins) &&
               ValueEquality<math::GenVec<T, 2>>::equal(a.maxs, b.maxs);
    }
};

class ValueBase
{
public:
    ValueBase() = default;
    ValueBase(const ValueBase&) = delete;
    virtual ~ValueBase() = default;

    virtual text::FastString toString() const = 0;
    virtual void fromString(const text::FastString& text) = 0;
    // Takes the value of another value object of the same type; false (reported) otherwise.
    virtual bool assign(const ValueBase& other) = 0;
    virtual ValueBase& operator=(const ValueBase& other)
    {
        assign(other);
        return *this;
    }

    Signal<> OnBeforeChange;
    Signal<> OnChange;
    Signal<> OnAfterChange;
};

template <class T, class Traits = DefaultSerializationTraits<T>>
class Value : public ValueBase
{
public:
    Value() : _value() {}
    explicit Value(T initial) : _value(std::move(initial)) {}

    const T& value() const noexcept { return _value; }
    const T& get() const noexcept { return _value; }
    operator const T&() const noexcept { return _value; }

    // GCC 12 takes the engaged optional below for uninitialised when it is reset (a false
    // -Wmaybe-uninitialized).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
    void set(const T& v)
    {
        if (ValueEquality<T>::equal(v, _value))
            return;
        OnBeforeChange.emit();
        std::optional<T> old(std::move(_value));
        _value = v;
        OnChange.emit();
        OnValueChange.emit(T(_value));
        // The old value (and what only it kept alive) goes before the last notification.
        old.reset();
        OnAfterChange.emit();
    }
#pragma GCC diagnostic pop

    Value& operator=(const T& v)
    {
        set(v);
        return *this;
    }

    Value& operator=(const Value& other)
    {
        assign(other);
        return *this;
    }

    Value& operator=(const ValueBase& other) override
    {
        assign(other);
        return *this;
    }

    bool assign(const ValueBase& other) override
    {
        const Value* val = dynamic_cast<const Value*>(&other);
        ORU_ASSERT(val);
        if (!val)
            return false;
        set(val->_value);
        return true;
    }

    text::FastString toString() const override { return Traits::toString(_value); }
    void fromString(const text::FastString& text) override { set(Traits::fromString(text)); }

    Signal<T> OnValueChange;

private:
    T _value;
};

} // namespace oru::util

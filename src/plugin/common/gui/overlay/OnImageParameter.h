#pragma once
// The values that on-image controls edit: each component is kept as a percentage of an absolute
// range (image pixels, radians, ...) and as the absolute value, clamped to percentage limits, with
// a default, change signals, and a begin/finish bracket that turns a whole drag into one step.

#include "math/Vec.h"
#include "util/Function.h"
#include "util/SharedPtr.h"
#include "util/Signal.h"

#include <utility>

namespace oru::filtermodule {
class ParameterBase;
template <class T, class Traits> class Parameter;
} // namespace oru::filtermodule

namespace oru::util {
template <class T> struct DefaultSerializationTraits;
}

namespace oru::math {
// One component: the single-valued twin of the vector types, so that parameters generic in their
// component count also cover single values.
template <class T> struct GenVec<T, 1>
{
    T x{};

    constexpr GenVec() = default;
    constexpr GenVec(T x_) : x(x_) {}

    friend constexpr bool operator==(GenVec a, GenVec b) { return a.x == b.x; }
};
} // namespace oru::math

namespace oru::plugin_common {

template <int N>
using OverlayVector = math::GenVec<float, N>;

// Component i of a one- or two-component vector.
inline float& component(math::GenVec<float, 1>& v, int) { return v.x; }
inline float component(const math::GenVec<float, 1>& v, int) { return v.x; }
inline float& component(math::GenVec<float, 2>& v, int i) { return i == 0 ? v.x : v.y; }
inline float component(const math::GenVec<float, 2>& v, int i) { return i == 0 ? v.x : v.y; }

template <int N>
class OverlayParameter
{
public:
    using Vector = OverlayVector<N>;
    using PercentageSlot = util::Function1<void, const float&>;
    using StartedSlot = util::Function0<void>;
    using FinishedSlot = util::Function1<void, const Vector&>;

    OverlayParameter() = default;
    OverlayParameter(const OverlayParameter&) = delete;
    OverlayParameter& operator=(const OverlayParameter&) = delete;
    virtual ~OverlayParameter() = default;

    virtual void SetPercentage(const Vector& percentage) = 0;
    virtual void SetInvertedPercentage(const Vector& percentage) = 0;
    virtual void SetAbsoluteValue(const Vector& value) = 0;
    virtual Vector GetPercentage() const = 0;
    virtual Vector GetInvertedPercentage() const = 0;
    virtual Vector GetAbsoluteValue() const = 0;
    virtual void SetAbsoluteRange(const Vector& minimum, const Vector& maximum) = 0;
    virtual Vector GetAbsoluteRangeMin() const = 0;
    virtual Vector GetAbsoluteRangeMax() const = 0;
    virtual Vector GetAbsoluteLimitMin() const = 0;
    virtual Vector GetAbsoluteLimitMax() const = 0;
    virtual void LimitAbsoluteValueRange(const Vector& minimum, const Vector& maximum) = 0;
    virtual void LimitPercentageRange(const Vector& minimum, const Vector& maximum) = 0;
    virtual void SetDefaultPercentage(const Vector& percentage) = 0;
    virtual Vector GetDefaultPercentage() const = 0;
    virtual void ResetToDefault() = 0;
    virtual void BeginValueChange() = 0;
    virtual void FinishValueChange() = 0;
    virtual util::Connection ConnectPercentageChanged(int component, PercentageSlot slot) = 0;
    virtual util::Connection ConnectValueChangeStarted(StartedSlot slot) = 0;
    virtual util::Connection ConnectValueChangeFinished(FinishedSlot slot) = 0;
};

template <int N>
class OnImageParameter : public OverlayParameter<N>
{
public:
    using Vector = typename OverlayParameter<N>::Vector;
    using PercentageSlot = typename OverlayParameter<N>::PercentageSlot;
    using StartedSlot = typename OverlayParameter<N>::StartedSlot;
    using FinishedSlot = typename OverlayParameter<N>::FinishedSlot;

    OnImageParameter();
    ~OnImageParameter() override;

    void SetPercentage(const Vector& percentage) override;
    void SetInvertedPercentage(const Vector& percentage) override;
    void SetAbsoluteValue(const Vector& value) override;
    Vector GetPercentage() const override { return percentage_; }
    Vector GetInvertedPercentage() const override;
    Vector GetAbsoluteValue() const override { return absolute_; }
    void SetAbsoluteRange(const Vector& minimum, const Vector& maximum) override;
    Vector GetAbsoluteRangeMin() const override { return rangeMin_; }
    Vector GetAbsoluteRangeMax() const override { return rangeMax_; }
    Vector GetAbsoluteLimitMin() const override;
    Vector GetAbsoluteLimitMax() const override;
    void LimitAbsoluteValueRange(const Vector& minimum, const Vector& maximum) override;
    void LimitPercentageRange(const Vector& minimum, const Vector& maximum) override;
    void SetDefaultPercentage(const Vector& percentage) override;
    Vector GetDefaultPercentage() const override { return default_; }
    void ResetToDefault() override;
    void BeginValueChange() override;
    void FinishValueChange() override;
    util::Connection ConnectPercentageChanged(int component, PercentageSlot slot) override;
    util::Connection ConnectValueChangeStarted(StartedSlot slot) override;
    util::Connection ConnectValueChangeFinished(FinishedSlot slot) override;

    bool isChangeOpen() const { return changeOpen_; }

private:
    void recomputeAbsolute();

    util::Signal<float> percentageChanged_[N];
    util::Signal<> changeStarted_;
    util::Signal<Vector> changeFinished_;
    Vector percentage_;
    Vector absolute_;
    Vector rangeMin_;
    Vector rangeMax_;
    Vector limitMin_;
    Vector limitMax_;
    Vector default_;
    bool changeOpen_ = false;
};

extern template class OnImageParameter<1>;
extern template class OnImageParameter<2>;

using OnImageParameter1 = OnImageParameter<1>;
using OnImageParameter2 = OnImageParameter<2>;

// What an overlay offers its clients per parameter: connectors to each component's percentage,
// to the start and to the finish of a change, each giving back the connection.
template <int N>
struct ParameterConnector
{
    util::Function1<util::Connection, typename OverlayParameter<N>::PercentageSlot> percentageChanged[N];
    util::Function1<util::Connection, typename OverlayParameter<N>::StartedSlot> changeStarted;
    util::Function1<util::Connection, typename OverlayParameter<N>::FinishedSlot> changeFinished;
};

template <int N>
ParameterConnector<N> makeConnector(const util::SharedPtr<OnImageParameter<N>>& p)
{
    ParameterConnector<N> c;
    for (int i = 0; i < N; ++i)
        c.percentageChanged[i] = [p, i](typename OverlayParameter<N>::PercentageSlot slot) {
            return p->ConnectPercentageChanged(i, std::move(slot));
        };
    c.changeStarted = [p](typename OverlayParameter<N>::StartedSlot slot) {
        return p->ConnectValueChangeStarted(std::move(slot));
    };
    c.changeFinished = [p](typename OverlayParameter<N>::FinishedSlot slot) {
        return p->ConnectValueChangeFinished(std::move(slot));
    };
    return c;
}

// (value - minimum) / (maximum - minimum) in [0, 1]; 0 for an empty or reversed range.
float percentageFromAbsolute(float value, float minimum, float maximum);
// minimum + percentage x (maximum - minimum), clamped; a reversed range returns the percentage.
float absoluteFromPercentage(float percentage, float minimum, float maximum);

// The range a filter-module parameter's control spans. Throws "Invalid type" for control
// information other than a slider's or a combo box's.
std::pair<float, float> parameterValueRange(const filtermodule::ParameterBase& parameter);
// Writes the text the parameter's control shows for value.
void updateValueText(float value, filtermodule::ParameterBase& parameter);
void setParameterFromPercentage(filtermodule::Parameter<float, util::DefaultSerializationTraits<float>>* parameter,
                                float fraction, bool invert);
void setIntParameterFromPercentage(filtermodule::Parameter<int, util::DefaultSerializationTraits<int>>* parameter,
                                   float fraction, bool invert);
void refreshValueText(filtermodule::ParameterBase* parameter);

} // namespace oru::plugin_common

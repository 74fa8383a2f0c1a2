/*
 * Checks when a Value accepts a new value, which signals it sends, and how it converts to and from
 * text. A set() that brings no real change sends nothing; otherwise the signals come in a fixed
 * order around the replacement. What counts as a change depends on the type, with a special rule
 * for NaN. Types without a text form are reported through the AssertionRecorder.
 */
#include "util/Value.h"

#include "math/Vec.h"

#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using oru::text::FastString;
using oru::util::SharedPtr;
using oru::util::Value;

// The slots keep references to v and log, so both must outlive the connections. The typed signal
// passes the bare value, which is wrapped in a new V just to get its text.
template <class V>
std::vector<std::string>* recordSignals(V& v, std::vector<std::string>& log)
{
    v.OnBeforeChange.connect([&log] { log.push_back("before"); });
    v.OnChange.connect([&log, &v] { log.push_back("change:" + v.toString().toStdString()); });
    v.OnValueChange.connect([&log](const auto& x) { log.push_back("typed:" + V(x).toString().toStdString()); });
    v.OnAfterChange.connect([&log] { log.push_back("after"); });
    return &log;
}

TEST(Value, SignalsFollowInOrderOnlyForARealChange)
{
    Value<int> v(3);
    std::vector<std::string> log;
    recordSignals(v, log);
    v.set(3);
    EXPECT_TRUE(log.empty());
    v.set(5);
    // The value is already replaced when OnChange runs, as its slot reads 5 from v.
    EXPECT_EQ(log, (std::vector<std::string>{"before", "change:5", "typed:5", "after"}));
}

TEST(Value, FloatingPointNanNeverReplacesOrIsReplaced)
{
    Value<float> v(1.0f);
    int signals = 0;
    v.OnChange.connect([&] { ++signals; });
    v.set(std::nanf(""));
    EXPECT_EQ(v.value(), 1.0f);
    EXPECT_EQ(signals, 0);

    // The rule works both ways: a stored NaN stays, even when an ordinary number is set.
    Value<double> stuck(std::nan(""));
    stuck.set(2.0);
    EXPECT_TRUE(std::isnan(stuck.value()));
}

TEST(Value, SameTextInAnotherBufferIsNoChange)
{
    Value<FastString> v(FastString("abc"));
    int signals = 0;
    v.OnChange.connect([&] { ++signals; });
    std::string other = "abc";
    // The borrowed text lies in another buffer, so a comparison of pointers would wrongly see a
    // change.
    v.set(FastString(other.c_str(), FastString::Borrow));
    EXPECT_EQ(signals, 0);
    v.set(FastString("abd"));
    EXPECT_EQ(signals, 1);
}

TEST(Value, OldSharedObjectGoesBetweenTypedSignalAndAfterChange)
{
    struct Noisy
    {
        std::vector<std::string>* log;
        ~Noisy() { log->push_back("destroyed"); }
    };
    // Declared before v because v still holds the second object at the end, and its destructor
    // writes to log.
    std::vector<std::string> log;
    Value<SharedPtr<Noisy>> v(SharedPtr<Noisy>(new Noisy{&log}));
    v.OnValueChange.connect([&](const SharedPtr<Noisy>&) { log.push_back("typed"); });
    v.OnAfterChange.connect([&] { log.push_back("after"); });
    v.set(SharedPtr<Noisy>(new Noisy{&log}));
    EXPECT_EQ(log, (std::vector<std::string>{"typed", "destroyed", "after"}));
    log.clear();
}

TEST(Value, AssignTakesOnlyTheSameType)
{
    oru::test::AssertionRecorder rec;
    Value<int> a(1), b(7);
    Value<double> d(2.5);
    EXPECT_TRUE(a.assign(b));
    EXPECT_EQ(a.value(), 7);
    // A Value of another type is refused and reported, and a keeps its 7.
    EXPECT_FALSE(a.assign(d));
    EXPECT_TRUE(rec.saw("val"));
    EXPECT_EQ(a.value(), 7);
}

TEST(Value, TextForms)
{
    oru::test::AssertionRecorder rec;
    Value<bool> flag;
    flag.fromString("TRUE");
    EXPECT_TRUE(flag.value());
    EXPECT_EQ(flag.toString(), "true");

    Value<int> n;
    n.fromString("-42");
    EXPECT_EQ(n.toString(), "-42");

    Value<double> x;
    x.fromString("0.25");
    EXPECT_EQ(x.value(), 0.25);
    EXPECT_EQ(x.toString(), "0.25");
    EXPECT_EQ(rec.count(), 0u);

    oru::util::Value<oru::math::GenVec<double, 2>> vec;
    // The vector has two components, so the third number is ignored.
    vec.fromString("0.5:2:9");
    EXPECT_EQ(vec.value().x, 0.5);
    EXPECT_EQ(vec.value().y, 2.0);
    EXPECT_EQ(vec.toString(), "0.5:2");
    vec.fromString("3");
    // A component missing from the text becomes 0; the earlier 2 is not kept.
    EXPECT_EQ(vec.value().y, 0.0);
    EXPECT_EQ(rec.count(), 0u);

    // No text form: reported, empty text, and reading gives the default (no change here).
    Value<SharedPtr<int>> p(SharedPtr<int>(new int(1)));
    EXPECT_TRUE(p.toString().empty());
    p.fromString("x");
    // One report comes from toString() and one from fromString(). The recorder keeps counting, so
    // the uint64_t below brings the total to 3.
    EXPECT_EQ(rec.countOf("\"false\" \"There is no implementation!\""), 2u);
    EXPECT_TRUE(p.value().isNull());
    Value<uint64_t> big(5);
    EXPECT_TRUE(big.toString().empty());
    EXPECT_EQ(rec.countOf("\"false\" \"There is no implementation!\""), 3u);
}

TEST(Value, VectorComponentsFollowTheFloatingPointRule)
{
    using Vec = oru::math::GenVec<double, 2>;
    oru::util::Value<Vec> v(Vec(1.0, 2.0));
    int signals = 0;
    v.OnChange.connect([&] { ++signals; });
    // x is equal and a NaN in y does not count as a difference, so the old vector stays and the
    // next set() finds it unchanged.
    v.set(Vec(1.0, std::nan("")));
    v.set(Vec(1.0, 2.0));
    EXPECT_EQ(signals, 0);
    v.set(Vec(1.0, 3.0));
    EXPECT_EQ(signals, 1);
}

} // namespace

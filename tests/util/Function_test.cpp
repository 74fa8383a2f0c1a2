/*
 * Checks the callable wrappers Function0 and Function1, then ScopeGuard. Plain functions, binders
 * and lambdas go in through the constructor and come back out through the call operator. Ownership
 * is watched from outside: a SharedPtr bound into a functor shows by its count when the functor is
 * cloned or freed.
 */
#include "util/Function.h"
#include "util/ScopeGuard.h"
#include "util/SharedPtr.h"

#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using oru::util::Function0;
using oru::util::Function1;
using oru::util::SharedPtr;

int addOne(int v) { return v + 1; }
int sumOf(SharedPtr<int> p, int v) { return *p + v; }
int product(int a, int b, int c) { return a * b * c; }

struct Counter
{
    int calls = 0;
    void hit() { ++calls; }
    int add(int v) { return calls += v; }
};

TEST(Function, EmptyObjectHasNoInvokeAndClearsSafely)
{
    Function0<void> f;
    EXPECT_TRUE(f.empty());
    f.clear();
    f.clear();
    Function0<void> copy(f);
    EXPECT_TRUE(copy.empty());
}

TEST(Function, CallsPlainFunctionsBindersAndLambdas)
{
    Function1<int, int> plain(&addOne);
    EXPECT_EQ(plain(41), 42);

    // bind_f_xx_t binds the first two arguments; the call supplies the third.
    Function1<int, int> partly(oru::util::bind_f_xx(&product, 2, 3));
    // The call becomes product(2, 3, 7), which is 42.
    EXPECT_EQ(partly(7), 42);

    Counter c;
    Function1<void, Counter*> hit(oru::util::bind_mf1(&Counter::hit));
    hit(&c);
    // The object pointer and the argument are both bound here. hit() left calls at 1, so add(5)
    // returns 6.
    Function0<int> addFive(oru::util::bind_f_xx(oru::util::bind_mf2(&Counter::add), &c, 5));
    EXPECT_EQ(addFive(), 6);

    std::string big(100, 'x');
    Function0<size_t> lambda([big] { return big.size(); });
    EXPECT_EQ(lambda(), 100u);
}

TEST(Function, CopyClonesBoundSharedPtrAndDestroyReleasesIt)
{
    SharedPtr<int> p(new int(40));
    Function1<int, int> f(oru::util::bind_f_x(&sumOf, p));
    EXPECT_EQ(p.refCount(), 2);
    {
        Function1<int, int> copy(f);
        EXPECT_EQ(p.refCount(), 3);
        EXPECT_EQ(copy(2), 42);
    }
    EXPECT_EQ(p.refCount(), 2);

    Function1<int, int> assigned;
    assigned = f;
    EXPECT_EQ(p.refCount(), 3);
    // Replacing the functor must free the old one with its bound pointer, hence 3 falls back to 2.
    assigned = Function1<int, int>(&addOne);
    EXPECT_EQ(p.refCount(), 2);

    f.clear();
    EXPECT_EQ(p.refCount(), 1);
    f.clear(); // cleared object: the functor is freed once only
    EXPECT_EQ(p.refCount(), 1);
}

TEST(Function, SelfAssignmentKeepsTheFunctor)
{
    SharedPtr<int> p(new int(1));
    Function1<int, int> f(oru::util::bind_f_x(&sumOf, p));
    Function1<int, int>& alias = f;
    f = alias;
    EXPECT_EQ(f(1), 2);
    EXPECT_EQ(p.refCount(), 2);
}

struct ThrowOnCopy
{
    static inline int allowedCopies = 0;
    ThrowOnCopy() = default;
    ThrowOnCopy(const ThrowOnCopy& other) : padding(other.padding)
    {
        // The test comes before the decrement: with 1 allowed, one copy succeeds and the next
        // throws. The declared copy constructor suppresses the implicit move, so moves are counted
        // as copies too.
        if (allowedCopies-- <= 0)
            throw std::bad_alloc();
    }
    std::string padding = std::string(64, 'p');
    void operator()() const {}
};

TEST(Function, FailedCloneLeavesTheDestinationEmpty)
{
    ThrowOnCopy::allowedCopies = 1;
    Function0<void> f(ThrowOnCopy{});
    ThrowOnCopy::allowedCopies = 0;

    Function0<void> g([] {});
    // The lambda held by g is already gone when cloning throws, so g ends up empty and does not
    // keep its old functor.
    EXPECT_THROW(g = f, std::bad_alloc);
    EXPECT_TRUE(g.empty());
    EXPECT_THROW({ Function0<void> h(f); }, std::bad_alloc);
    EXPECT_FALSE(f.empty());
}

TEST(ScopeGuard, RunsCleanupOnceAndReportsAnEmptyFunction)
{
    oru::test::AssertionRecorder rec;
    int runs = 0;
    {
        oru::util::ScopeGuard guard([&runs] { ++runs; });
    }
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(rec.count(), 0u);
    {
        oru::util::ScopeGuard guard{Function0<void>()};
    }
    // An empty cleanup function is reported through the assertion on _cleanup.
    EXPECT_TRUE(rec.saw("_cleanup"));
}

} // namespace

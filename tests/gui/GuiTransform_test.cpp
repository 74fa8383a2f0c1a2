/*
 * Checks the 3 x 3 matrix that maps GUI points: inversion, perspective, scale and the order in
 * which operations combine. Points are treated as columns, so the right-hand factor of a product
 * acts first and the third column holds the translation. Cases without a usable answer are
 * expected to report an assertion and still return finite values.
 */
#include "gui/GuiTransform.h"

#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace oru;
using gui::GuiTransform;
using gui::GuiVec2;

namespace {

void expectNear(GuiVec2 a, GuiVec2 b, double eps = 1e-9)
{
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
}

TEST(GuiTransform, IdentityAndTranslationMapPoints)
{
    const GuiVec2 p(3.5, -7.25);
    EXPECT_EQ(GuiTransform().map(p), p);
    EXPECT_EQ(GuiTransform::makeTranslation(GuiVec2(10, 20)).map(p), GuiVec2(13.5, 12.75));
}

TEST(GuiTransform, InverseOfTranslationIsExact)
{
    const GuiTransform inv = GuiTransform::makeTranslation(GuiVec2(3, 4)).inverted();
    EXPECT_EQ(inv.translation(), GuiVec2(-3, -4));
    EXPECT_EQ(inv(2, 2), 1.0);
    EXPECT_EQ(inv(0, 0), 1.0);
    EXPECT_EQ(inv(1, 1), 1.0);
}

TEST(GuiTransform, ProjectiveInverseMapsBack)
{
    GuiTransform t(1.5, 0.2, 7, -0.3, 0.9, -2, 0.001, 0.002, 1.1);
    ASSERT_TRUE(t.hasPerspective());
    // Multiplying such a matrix by a constant changes no mapped point, so the inverse is brought
    // to the form with 1 in its last corner.
    const GuiTransform inv = t.inverted();
    EXPECT_EQ(inv(2, 2), 1.0);
    for (GuiVec2 p : {GuiVec2(0, 0), GuiVec2(10, -4), GuiVec2(-33.3, 120)})
        expectNear(inv.map(t.map(p)), p, 1e-9);
    expectNear(t.mapInverse(t.map(GuiVec2(5, 6))), GuiVec2(5, 6), 1e-9);
}

TEST(GuiTransform, PointAtInfinityIsReportedAndReturnedUnchanged)
{
    test::AssertionRecorder asserts;
    // The bottom row makes the divisor x + 1, which is zero for every point with x = -1.
    GuiTransform t(1, 0, 0, 0, 1, 0, 1, 0, 1);
    EXPECT_EQ(t.map(GuiVec2(-1, 5)), GuiVec2(-1, 5));
    EXPECT_TRUE(asserts.saw("false"));
}

TEST(GuiTransform, SingularInverseIsReported)
{
    test::AssertionRecorder asserts;
    // With a zero linear part every point lands on (1, 2), so there is no way back.
    GuiTransform t(0, 0, 0, 0, GuiVec2(1, 2));
    const GuiTransform inv = t.inverted();
    EXPECT_TRUE(asserts.saw("!math::isZero(invTrans(2, 2))"));
    EXPECT_TRUE(std::isfinite(inv(0, 2)));
}

TEST(GuiTransform, ScaleIsTheColumnLengths)
{
    // Turning leaves both columns at length 1, whatever the angle or its sign.
    for (double a : {0.0, 0.3, 1.0, 2.5, -4.0}) {
        GuiTransform t;
        t.rotate(a);
        expectNear(t.scale(), GuiVec2(1, 1), 1e-12);
    }
    GuiTransform s;
    s.preScale(GuiVec2(2, 3));
    EXPECT_EQ(s.scale(), GuiVec2(2, 3));
}

TEST(GuiTransform, TranslateActsAfterAndPostTranslateBeforeTheLinearPart)
{
    // Here p maps to (1, 8). translate adds v as it is, giving (5, 7), while postTranslate sends v
    // through the linear part first, giving (3, 20).
    GuiTransform base(0, -2, 3, 0, GuiVec2(5, 5)); // a rotation with scale
    const GuiVec2 p(1, 2), v(4, -1);

    GuiTransform after = base;
    after.translate(v);
    expectNear(after.map(p), base.map(p) + v);

    GuiTransform before = base;
    before.postTranslate(v);
    // The linear part applied to v: (0*4 + -2*-1, 3*4 + 0*-1).
    expectNear(before.map(p), base.map(p) + GuiVec2(2, 12));
}

TEST(GuiTransform, CompositionOrderAndAliasing)
{
    GuiTransform r;
    r.rotate(std::acos(-1.0) / 2); // quarter turn
    const GuiTransform t = GuiTransform::makeTranslation(GuiVec2(10, 0));
    // (r x t) maps through t first.
    expectNear((r * t).map(GuiVec2(0, 0)), GuiVec2(0, 10), 1e-12);
    expectNear((t * r).map(GuiVec2(1, 0)), GuiVec2(10, 1), 1e-12);

    GuiTransform a = r;
    // a is both an operand and the destination, so no entry may be overwritten while it is still
    // needed.
    GuiTransform::multiply(a, t, a);
    EXPECT_EQ(a, r * t);

    GuiTransform ps;
    ps.postScale(GuiVec2(2, 4));
    ps.postRotate(0.0);
    EXPECT_EQ(ps.map(GuiVec2(1, 1)), GuiVec2(2, 4));
}

} // namespace

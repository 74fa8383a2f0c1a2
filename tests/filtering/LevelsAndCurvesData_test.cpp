/*
 * Checks the mapping from input to output values through end nodes, gamma and a spline, and then
 * the editing of nodes and the signals sent on changes. Small helpers evaluate one point or a
 * whole table, and a counter listens to both signals. The spline is compared with a separate
 * solution in double precision. Signal counts are read straight after each call, so the tests rely
 * on signals being delivered before the call returns.
 */
#include "filtering/LevelsAndCurvesData.h"

#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using oru::filtering::LevelsAndCurvesData;
using P = LevelsAndCurvesData::Point;

namespace {

std::vector<float> table(const LevelsAndCurvesData& d, size_t n)
{
    // Prefilled with a value outside the 0..1 output range, so an entry that was not written
    // stands out.
    std::vector<float> t(n, -7.0f);
    d.createLookupTable(t.data(), n);
    return t;
}

float at(const LevelsAndCurvesData& d, float x)
{
    // evaluate works in place: it reads x and overwrites y.
    std::vector<P> p{P(x, 0.0f)};
    d.evaluate(p);
    return p[0].y;
}

// The handlers capture this, so a counter must not be copied, moved or destroyed while the data it
// is attached to can still emit.
struct Counter
{
    int changed = 0;
    int data = 0;
    void attach(LevelsAndCurvesData& d)
    {
        d.changed().connect(oru::util::Function0<void>([this] { ++changed; }));
        d.dataChanged().connect(
            oru::util::Function1<void, const LevelsAndCurvesData&>([this](const LevelsAndCurvesData&) { ++data; }));
    }
};

} // namespace

TEST(LevelsAndCurvesData, DefaultIsTheIdentity)
{
    LevelsAndCurvesData d;
    auto t = table(d, 256);
    // Multiplying by the step can differ from i / 255 in the last bit, and the comparison below is
    // exact.
    const float step = 1.0f / 255.0f;
    for (size_t i = 0; i < 256; ++i)
        EXPECT_EQ(t[i], static_cast<float>(i) * step) << i;
    // One entry: the input is not a number and lands on the low end; no entries: nothing written.
    EXPECT_EQ(table(d, 1)[0], 0.0f);
    d.createLookupTable(nullptr, 0);
}

TEST(LevelsAndCurvesData, GammaAndLevelsMapping)
{
    LevelsAndCurvesData d;
    d.setGamma(1.0f);
    // Gamma is a power of ten: the input is raised to 10^gamma. So 1 gives 0.5^10, about 0.00098,
    // -1 gives 0.5^0.1, about 0.933, and 0 changes nothing.
    EXPECT_NEAR(at(d, 0.5f), std::pow(0.5f, 10.0f), 1e-7);
    d.setGamma(-1.0f);
    EXPECT_NEAR(at(d, 0.5f), std::pow(0.5f, 0.1f), 1e-6);
    EXPECT_NEAR(d.mapFromCurve(d.mapToCurve(P(0.3f, 0.4f))).x, 0.3f, 1e-6);

    LevelsAndCurvesData lv;
    lv.setLowNode(P(0.2f, 0.1f));
    lv.setHighNode(P(0.8f, 0.9f));
    EXPECT_FLOAT_EQ(at(lv, 0.0f), 0.1f); // below the black point: the low node's output
    EXPECT_FLOAT_EQ(at(lv, 1.0f), 0.9f);
    // (0.5 - 0.2) / 0.6 is 0.5 of the input range, and 0.1 + 0.5 * 0.8 gives 0.5 again.
    EXPECT_FLOAT_EQ(at(lv, 0.5f), 0.5f);

    LevelsAndCurvesData flat;
    flat.setLowNode(P(0.5f, -0.5f)); // output below 0 is clamped
    flat.setHighNode(P(0.5f, 1.0f));
    // Both end nodes share one x, so the input range has no width to divide by; the curve position
    // is then fixed at 0.5.
    EXPECT_EQ(flat.mapToCurve(P(0.9f, 0.0f)).x, 0.5f);
    // Halfway from -0.5 to 1.0 is 0.25. The clamp applies to the result and not to the node, which
    // would have given 0.5.
    EXPECT_FLOAT_EQ(at(flat, 0.9f), 0.25f);
    LevelsAndCurvesData neg;
    neg.setLowNode(P(0.0f, -1.0f));
    // -1 + 0.1 * 2 is -0.8, clamped to 0.
    EXPECT_EQ(at(neg, 0.1f), 0.0f);
}

TEST(LevelsAndCurvesData, SplineThroughNodesMatchesAReference)
{
    // Three knots and five knots against a natural spline solved in double precision.
    const std::vector<std::vector<P>> nodeSets = {{P(0.5f, 0.7f)}, {P(0.25f, 0.1f), P(0.75f, 0.95f), P(0.5f, 0.4f)}};
    for (const auto& nodes : nodeSets) {
        LevelsAndCurvesData d(P(0, 0), P(1, 1), 0.0f, nodes.data(), nodes.size());
        std::vector<P> knots{P(0, 0)};
        knots.insert(knots.end(), nodes.begin(), nodes.end());
        knots.push_back(P(1, 1));
        // The second set lists 0.75 before 0.5, so a match also shows that nodes may be given in
        // any order.
        std::sort(knots.begin(), knots.end(), [](P a, P b) { return a.x < b.x; });
        const size_t n = knots.size();
        // M holds the second derivatives at the knots. Its two ends stay 0, which is what makes
        // the spline natural.
        std::vector<double> M(n, 0.0), c(n, 0.0), dd(n, 0.0), r(n, 0.0);
        // Thomas algorithm on the interior rows.
        for (size_t i = 1; i + 1 < n; ++i) {
            double h0 = knots[i].x - knots[i - 1].x, h1 = knots[i + 1].x - knots[i].x;
            double a = i == 1 ? 0 : h0, b = 2 * (h0 + h1), cc = i + 2 == n ? 0 : h1;
            // For knots (0, 0), (0.5, 0.7), (1, 1) this is 6 * (0.6 - 1.4) = -4.8; with b = 2,
            // M[1] becomes -2.4.
            double rhs = 6 * ((knots[i + 1].y - knots[i].y) / h1 - (knots[i].y - knots[i - 1].y) / h0);
            if (i > 1) {
                b -= a * c[i - 1];
                rhs -= a * r[i - 1];
            }
            c[i] = cc / b;
            r[i] = rhs / b;
        }
        // Back substitution from the last interior knot. The unsigned index stops safely at 0
        // because the test is i >= 1.
        for (size_t i = n - 2; i >= 1; --i)
            M[i] = r[i] - c[i] * M[i + 1];
        // The step is 1/16, exact in binary, so x reaches 1.0 itself.
        for (float x = 0.0f; x <= 1.0f; x += 0.0625f) {
            size_t j = 0;
            // Strict comparison: x on a knot stays in the left segment, so x = 1 does not run past
            // the last knot.
            while (x > knots[j + 1].x)
                ++j;
            double h = knots[j + 1].x - knots[j].x, A = (knots[j + 1].x - x) / h, B = (x - knots[j].x) / h;
            // Linear blend plus cubic correction. With the single node and x = 0.25, A and B are
            // 0.5: 0.35 + 0.0375 = 0.3875.
            double ref = A * knots[j].y + B * knots[j + 1].y + ((A * A * A - A) * M[j] + (B * B * B - B) * M[j + 1]) * h * h / 6;
            ref = std::clamp(ref, 0.0, 1.0);
            EXPECT_NEAR(at(d, x), ref, 2e-6) << nodes.size() << " nodes at " << x;
        }
        for (const P& k : nodes)
            EXPECT_NEAR(at(d, k.x), k.y, 1e-6);
    }
}

TEST(LevelsAndCurvesData, PointsInDescendingOrderStayOnTheFirstSegment)
{
    const P nodes[] = {P(0.5f, 0.8f)};
    LevelsAndCurvesData d(P(0, 0), P(1, 1), 0.0f, nodes, 1);
    std::vector<P> pts{P(0.9f, 0), P(0.1f, 0)};
    // The segment search only moves forward, so callers need ascending x: after 0.9, the point at
    // 0.1 is still evaluated with the segment right of 0.5.
    d.evaluate(pts);
    EXPECT_FLOAT_EQ(pts[0].y, at(d, 0.9f));
    EXPECT_NE(pts[1].y, at(d, 0.1f)); // evaluated on the cubic of the right segment
}

TEST(LevelsAndCurvesData, NodeEditingAndSignals)
{
    oru::test::AssertionRecorder asserts;
    LevelsAndCurvesData d;
    Counter c;
    c.attach(d);
    for (int i = 1; i <= 10; ++i)
        EXPECT_TRUE(d.addNode(P(i / 11.0f, 0.5f)));
    EXPECT_EQ(c.changed, 10);
    EXPECT_FALSE(d.addNode(P(0.99f, 0.5f)));
    EXPECT_EQ(c.changed, 10);
    d.setNode(3, d.getNode(3)); // unchanged
    EXPECT_EQ(c.changed, 10);
    // The second argument is a node index to leave out; 10 is past the last node, so none is
    // skipped. NaN counts as taken, and 2/11 is free once node 1, which sits there, is left out.
    EXPECT_TRUE(d.doesXCoordinateExist(0.0f, 10));
    EXPECT_TRUE(d.doesXCoordinateExist(std::numeric_limits<float>::quiet_NaN(), 10));
    EXPECT_TRUE(d.doesXCoordinateExist(2 / 11.0f, 10));
    EXPECT_FALSE(d.doesXCoordinateExist(2 / 11.0f, 1));

    LevelsAndCurvesData e;
    e.addNode(P(0.2f, 0.1f));
    e.addNode(P(0.4f, 0.2f));
    e.addNode(P(0.6f, 0.3f));
    EXPECT_TRUE(e.removeNode(0));
    // Removal moves the last node into the gap, so order is not kept and indices held by callers
    // can change meaning.
    EXPECT_EQ(e.getNode(0), P(0.6f, 0.3f));
    EXPECT_EQ(e.getNode(1), P(0.4f, 0.2f));
    EXPECT_FALSE(e.removeNode(2));
    EXPECT_EQ(asserts.countOf("\"idx < _nrcps\""), 1u);
    e.clearNodes();
    EXPECT_EQ(e.nodeCount(), 0u);
}

TEST(LevelsAndCurvesData, PendingChangesAndAssignment)
{
    LevelsAndCurvesData a, b;
    EXPECT_TRUE(a == b);
    a.setNotify(false);
    a.setGamma(0.5f);
    EXPECT_TRUE(a.changePending());
    b.setNotify(false);
    b.setGamma(0.5f);
    b.setNotify(true);
    b.notifyChanged(); // clears b's pending flag only
    // Turned off again to match a, whose notify flag is also off.
    b.setNotify(false);
    EXPECT_FALSE(a == b); // differs only in the pending flag

    LevelsAndCurvesData target;
    Counter c;
    c.attach(target);
    target.assignAndNotify(a);
    // One assignment sends changed twice but dataChanged once, and a's pending flag does not stay
    // set in the target.
    EXPECT_EQ(c.changed, 2);
    EXPECT_EQ(c.data, 1);
    EXPECT_FALSE(target.changePending());
    EXPECT_EQ(target.gamma(), 0.5f);

    // Assignment copies the values and flags, never the listeners, and emits nothing.
    LevelsAndCurvesData copy;
    Counter cc;
    cc.attach(copy);
    copy = target;
    EXPECT_EQ(cc.changed, 0);
    copy.setGamma(0.25f);
    EXPECT_EQ(cc.changed, 1);
    EXPECT_EQ(c.changed, 2);
}

TEST(LevelsAndCurvesData, TooManyNodesAreCutToTen)
{
    oru::test::AssertionRecorder asserts;
    std::vector<P> nodes;
    for (int i = 1; i <= 12; ++i)
        nodes.push_back(P(i / 13.0f, i / 13.0f));
    // All twelve points lie on the diagonal, so whichever ten are kept, the spline is a straight
    // line and 0.5 maps to 0.5.
    LevelsAndCurvesData d(P(0, 0), P(1, 1), 0.0f, nodes.data(), nodes.size());
    EXPECT_EQ(asserts.countOf("\"num_points <= MAXIMAL_NODECOUNT\""), 1u);
    EXPECT_EQ(d.nodeCount(), 10u);
    EXPECT_FALSE(d.addNode(P(0.99f, 0.5f)));
    EXPECT_NEAR(at(d, 0.5f), 0.5f, 1e-5);
}

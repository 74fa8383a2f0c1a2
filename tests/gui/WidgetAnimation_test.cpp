/*
 * Feeds start and target widget states to the fade, smooth and acceleration animations and
 * compares the mixed state at chosen times. Most cases call interpolate() directly with a time in
 * seconds, so no widget or clock is needed. The last two cases attach a widget to a fake viewport
 * and tick it, because an acceleration built from a widget reads its starting velocity from the
 * animation running there. Expected numbers are worked out by hand from the duration and the two
 * end states.
 */
#include "gui/WidgetAnimation.h"

#include "gui/Widget.h"
#include "gui/testkit/FakeViewport.h"
#include "gui/testkit/TestApplication.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace oru;
using namespace oru::gui;

namespace {

WidgetState shown(float alpha = 1.0f)
{
    WidgetState s;
    s.colorFactor.a = alpha;
    return s;
}

// Visibility and alpha are set independently, so a hidden state can still carry a non-zero alpha.
WidgetState hidden(float alpha)
{
    WidgetState s;
    s.visible = false;
    s.colorFactor.a = alpha;
    return s;
}

// Fading in ignores the alpha of the hidden state: at 0.5 of 2 seconds the result is 0.25, where
// mixing 0.8 with 1.0 would give 0.85. The output is visible from time 0 on.
TEST(LinearFadeAnimation, FadeInRisesFromZeroWhateverTheHiddenAlpha)
{
    LinearFadeAnimation fade(2.0);
    for (double t : {0.0, 0.5, 1.0, 1.5}) {
        WidgetState out;
        fade.interpolate(out, t, hidden(0.8f), shown(1.0f));
        EXPECT_FLOAT_EQ(out.colorFactor.a, float(t / 2.0));
        EXPECT_TRUE(out.visible);
    }
}

// The target alpha is 1.0, yet the fade heads for 0 because the target is hidden. The output has
// to stay visible on the way, or the fade could not be seen.
TEST(LinearFadeAnimation, FadeOutFallsToZeroAndStaysVisible)
{
    LinearFadeAnimation fade(1.0);
    WidgetState out;
    fade.interpolate(out, 0.75, shown(1.0f), hidden(1.0f));
    EXPECT_FLOAT_EQ(out.colorFactor.a, 0.25f);
    EXPECT_TRUE(out.visible);
}

// One of four seconds is a quarter of the path: x goes 0 to 25, y 10 to 5, width 10 to 15, and red
// falls from the default 1 to 0.75.
TEST(LinearFadeAnimation, TranslationAndSizeMoveLinearly)
{
    WidgetState from, to;
    from.transform = GuiTransform::makeTranslation(GuiVec2(0, 10));
    to.transform = GuiTransform::makeTranslation(GuiVec2(100, -10));
    from.size = GuiVec2(10, 20);
    to.size = GuiVec2(30, 60);
    to.colorFactor = ColorRGBAf(0.0f, 0.5f, 1.0f, 1.0f);
    LinearFadeAnimation fade(4.0);
    WidgetState out;
    fade.interpolate(out, 1.0, from, to);
    EXPECT_EQ(out.transform.translation(), GuiVec2(25, 5));
    EXPECT_EQ(out.transform.scale(), GuiVec2(1, 1));
    EXPECT_EQ(out.size, GuiVec2(15, 30));
    EXPECT_FLOAT_EQ(out.colorFactor.r, 0.75f);
    EXPECT_FLOAT_EQ(out.colorFactor.g, 0.875f);
}

// Scale and translation must advance together. At 0.25 the scale is 1.25 and the offset -2.5, so
// 1.25 * 10 - 2.5 is 10 again.
TEST(LinearFadeAnimation, ScaleAboutAPointKeepsThePointInPlace)
{
    WidgetState from, to;
    // Scale by 2 about (10, 10): x' = 2x - 10.
    to.transform = GuiTransform(2, 0, 0, 2, GuiVec2(-10, -10));
    LinearFadeAnimation fade(1.0);
    for (double t : {0.1, 0.25, 0.5, 0.9}) {
        WidgetState out;
        fade.interpolate(out, t, from, to);
        const GuiVec2 p = out.transform.map(GuiVec2(10, 10));
        EXPECT_NEAR(p.x, 10.0, 1e-9);
        EXPECT_NEAR(p.y, 10.0, 1e-9);
        EXPECT_NEAR(out.transform.scale().x, 1.0 + t, 1e-12);
        EXPECT_NEAR(out.transform.scale().y, 1.0 + t, 1e-12);
    }
}

// Halfway between the identity and a half turn, a plain mean of the matrices has a linear part
// near zero, where dividing by its scale would give NaN or infinity. Just finiteness is required,
// not a particular path.
TEST(LinearFadeAnimation, HalfTurnStaysFinite)
{
    WidgetState from, to;
    to.transform.rotate(std::acos(-1.0));
    LinearFadeAnimation fade(1.0);
    WidgetState out;
    fade.interpolate(out, 0.5, from, to);
    for (int i = 0; i < 9; ++i)
        EXPECT_TRUE(std::isfinite(out.transform[i]));
}

// The smooth fade meets the linear one at half time but lags at a quarter, with a width of about
// 14.64 instead of 25. A cubic 3s^2 - 2s^3 would give 15.625 there and fail. Alpha is a float,
// hence its wider tolerance.
TEST(SmoothFadeAnimation, EasesTheLinearPath)
{
    const double d = 2.0;
    SmoothFadeAnimation smooth(d);
    LinearFadeAnimation linear(d);
    WidgetState from = hidden(0.0f), to = shown(1.0f);
    to.size = GuiVec2(100, 0);

    WidgetState a, b;
    smooth.interpolate(a, d / 2, from, to);
    linear.interpolate(b, d / 2, from, to);
    EXPECT_NEAR(a.size.x, b.size.x, 1e-12);

    smooth.interpolate(a, d / 4, from, to);
    linear.interpolate(b, 0.1464466094067262 * d, from, to);
    EXPECT_NEAR(a.size.x, b.size.x, 1e-9);
    EXPECT_NEAR(a.colorFactor.a, b.colorFactor.a, 1e-6);
}

// Unlike the fade's scaling, each matrix element is expected to be the plain mean of its two ends.
TEST(LinearAccelerationAnimation, ZeroVelocityIsHalfWayAtHalfTime)
{
    WidgetState from, to;
    from.size = GuiVec2(0, 10);
    to.size = GuiVec2(100, 30);
    to.transform = GuiTransform(3, 1, -2, 5, GuiVec2(40, -80));
    to.colorFactor = ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f);
    LinearAccelerationAnimation acc(2.0);
    WidgetState out;
    acc.interpolate(out, 1.0, from, to);
    EXPECT_EQ(out.size, GuiVec2(50, 20));
    for (int i = 0; i < 9; ++i)
        EXPECT_DOUBLE_EQ(out.transform[i], (from.transform[i] + to.transform[i]) / 2) << i;
    EXPECT_FLOAT_EQ(out.colorFactor.r, 0.5f);
    EXPECT_FLOAT_EQ(out.colorFactor.a, 0.5f);
}

// This animation leaves alpha to the colour factors alone; a fade would give 0.5 here.
TEST(LinearAccelerationAnimation, VisibilityAloneDoesNotFade)
{
    LinearAccelerationAnimation acc(1.0);
    WidgetState out;
    acc.interpolate(out, 0.5, hidden(1.0f), shown(1.0f));
    EXPECT_FLOAT_EQ(out.colorFactor.a, 1.0f);
    EXPECT_TRUE(out.visible);
}

TEST(LinearAccelerationAnimation, StartsWithTheGivenVelocityAndArrivesAtRest)
{
    WidgetState from, to;
    to.size = GuiVec2(100, 0);
    LinearAccelerationAnimation acc(1.0, from, to, 3.0); // 300 per second at the start
    EXPECT_DOUBLE_EQ(acc.velocity.size.x, 300.0);
    // The speed is measured as a difference over a tiny step, so it gets a looser tolerance than
    // the arrival position.
    const double h = 1e-6;
    WidgetState a, b;
    acc.interpolate(a, 0.0, from, to);
    acc.interpolate(b, h, from, to);
    EXPECT_NEAR((b.size.x - a.size.x) / h, 300.0, 1e-3);
    acc.interpolate(a, 1.0 - h, from, to);
    acc.interpolate(b, 1.0, from, to);
    EXPECT_NEAR(b.size.x, 100.0, 1e-9);
    EXPECT_NEAR((b.size.x - a.size.x) / h, 0.0, 1e-3);
}

// The application is declared first so that it exists before the viewport and widget and is
// destroyed after them.
struct AccelerationContinuation : ::testing::Test
{
    testkit::ScopedTestApplication app;
    testkit::FakeViewport viewport;
    Widget widget{false, true};
    AccelerationContinuation() { viewport.root()->addChild(&widget); }
};

TEST_F(AccelerationContinuation, TakesTheRunningAccelerationsVelocity)
{
    widget.resize(100, 0, new LinearAccelerationAnimation(1.0));
    viewport.tick(0.25);
    // The time is read back from the widget, so the expected velocity matches whatever time the
    // tick gave the animation.
    const double t = widget.animationTime();
    LinearAccelerationAnimation next(2.0, widget);
    // d/dt of 100 (3 s^2 - 2 s^3) at s = t: 100 (6 t - 6 t^2).
    EXPECT_NEAR(next.velocity.size.x, 100 * (6 * t - 6 * t * t), 1e-9);
    EXPECT_EQ(next.duration(), 2.0);
    std::unique_ptr<WidgetAnimation> copy(next.clone());
    EXPECT_EQ(static_cast<LinearAccelerationAnimation*>(copy.get())->velocity.size.x, next.velocity.size.x);
    EXPECT_EQ(copy->duration(), 2.0);
}

// The linear fade does move the width, but its speed is not passed on; the new acceleration starts
// from rest.
TEST_F(AccelerationContinuation, FadeOrNothingRunningGivesZeroVelocity)
{
    LinearAccelerationAnimation idle(1.0, widget);
    EXPECT_EQ(idle.velocity.size, GuiVec2(0, 0));
    EXPECT_EQ(idle.velocity.transform[0], 0.0);

    widget.resize(100, 0, new LinearFadeAnimation(1.0));
    viewport.tick(0.25);
    // Without a running fade the checks below would merely repeat the idle case.
    ASSERT_TRUE(widget.isAnimating());
    LinearAccelerationAnimation afterFade(1.0, widget);
    EXPECT_EQ(afterFade.velocity.size, GuiVec2(0, 0));
    EXPECT_EQ(afterFade.velocity.colorFactor, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f));
}

} // namespace

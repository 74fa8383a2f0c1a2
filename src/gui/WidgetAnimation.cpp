/*
 * Computes the in-between states of an animated widget from a start state, a target state and an
 * elapsed time. One family blends linearly, optionally over eased time. The other runs each
 * transform entry, colour channel and size component along a cubic with a given starting velocity.
 * That velocity can be taken from the animation a widget is running, so a replacement carries on
 * at the current speed. Interpolation resets the output before it has finished reading the two
 * ends, so the output must be a separate object from both.
 */
#include "gui/WidgetAnimation.h"

#include "gui/Widget.h"

#include <cmath>
#include <numbers>

namespace oru::gui {

namespace {

// Index 0 to 2 select r, g and b; every other index selects alpha, so callers keep to 0 to 3.
float& channel(ColorRGBAf& c, int i)
{
    return i == 0 ? c.r : i == 1 ? c.g : i == 2 ? c.b : c.a;
}
float channel(const ColorRGBAf& c, int i)
{
    return i == 0 ? c.r : i == 1 ? c.g : i == 2 ? c.b : c.a;
}
double& component(GuiVec2& v, int i)
{
    return i == 0 ? v.x : v.y;
}
double component(const GuiVec2& v, int i)
{
    return i == 0 ? v.x : v.y;
}

// Used as a velocity, where an all-zero matrix means no movement. An identity matrix here would
// make the diagonal entries drift.
WidgetState zeroState()
{
    WidgetState z;
    for (int i = 0; i < 9; ++i)
        z.transform[i] = 0.0;
    z.colorFactor = ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f);
    z.size = GuiVec2(0.0, 0.0);
    return z;
}

// The cubic that leaves x0 with slope v and reaches x1 with slope 0 at d.
struct Cubic
{
    double c0, c1, c2, c3;
    Cubic(double x0, double x1, double v, double d)
        : c0(x0), c1(v), c2((3.0 * (x1 - x0) - 2.0 * d * v) / (d * d)),
          c3((d * v - 2.0 * (x1 - x0)) / (d * d * d))
    {
    }
    double at(double t) const { return c0 + c1 * t + c2 * t * t + c3 * t * t * t; }
    double slope(double t) const { return c1 + 2.0 * c2 * t + 3.0 * c3 * t * t; }
};

// The colour channels' cubic, in single precision.
struct CubicF
{
    float c0, c1, c2, c3;
    CubicF(float x0, float x1, float v, double d)
    {
        const float df = float(d);
        const float inv2 = 1.0f / float(d * d);
        const float inv3 = 1.0f / float(d * d * d);
        c0 = x0;
        c1 = v;
        c2 = (3.0f * (x1 - x0) - 2.0f * df * v) * inv2;
        c3 = (df * v - 2.0f * (x1 - x0)) * inv3;
    }
    float at(float t) const { return c0 + c1 * t + c2 * t * t + c3 * t * t * t; }
    float slope(float t) const { return c1 + 2.0f * c2 * t + 3.0f * c3 * t * t; }
};

} // namespace

WidgetAnimation::~WidgetAnimation() = default;

WidgetState& LinearFadeAnimation::interpolate(WidgetState& out, double t, const WidgetState& from,
                                              const WidgetState& to) const
{
    // A zero duration gives the target's values at once. t is not clamped, so times past the
    // duration extrapolate.
    const double s = _duration > 0.0 ? t / _duration : 1.0;
    // A hidden end counts as alpha 0 whatever its colour says: from hidden to visible with alpha
    // 1, a quarter of the way gives 0.25.
    const float a0 = from.visible ? from.colorFactor.a : 0.0f;
    const float a1 = to.visible ? to.colorFactor.a : 0.0f;

    out = WidgetState();
    for (int i = 0; i < 9; ++i)
        out.transform[i] = from.transform[i] + s * (to.transform[i] - from.transform[i]);

    // Entries 0, 1, 3 and 4 are the linear part, 2 and 5 the translation. The shared point p
    // solves (f - g)p = 0, which has a single solution only if the linear parts' difference is
    // invertible. A pure move has determinant 0 and keeps the element-wise blend.
    const GuiTransform& f = from.transform;
    const GuiTransform& g = to.transform;
    const double dl00 = f[0] - g[0], dl01 = f[1] - g[1], dl10 = f[3] - g[3], dl11 = f[4] - g[4];
    const double dtx = f[2] - g[2], dty = f[5] - g[5];
    const double det = dl00 * dl11 - dl01 * dl10;
    if (std::fabs(det) >= 1e-10) {
        // The point both transforms map to the same place stays put while the scale changes linearly.
        const GuiVec2 p(-(dl11 * dtx - dl01 * dty) / det, -(-dl10 * dtx + dl00 * dty) / det);
        // Blending a turn element by element shortens the columns: half-way from 0 to 90 degrees
        // their length is about 0.707. Their directions are kept and their lengths set to the
        // interpolated scale.
        const GuiVec2 fs = f.scale(), gs = g.scale();
        const double sx = fs.x + s * (gs.x - fs.x), sy = fs.y + s * (gs.y - fs.y);
        GuiTransform& o = out.transform;
        const double len0 = std::sqrt(o[0] * o[0] + o[3] * o[3]);
        const double len1 = std::sqrt(o[1] * o[1] + o[4] * o[4]);
        // A column of length 0 (half-way between opposite turns) keeps the element-wise frame.
        if (len0 > 0.0 && len1 > 0.0) {
            const double l00 = o[0] * sx / len0, l10 = o[3] * sx / len0;
            const double l01 = o[1] * sy / len1, l11 = o[4] * sy / len1;
            // The translation is solved so that p still lands on q. From identity to scale 3 with
            // translation (-20, -20), p is (10, 10); half-way the scale is 2 and the translation
            // (-10, -10).
            const GuiVec2 q = f.map(p);
            o = GuiTransform(l00, l01, l10, l11,
                             GuiVec2(q.x - (l00 * p.x + l01 * p.y), q.y - (l10 * p.x + l11 * p.y)));
        }
    }

    const float sf = float(s);
    out.colorFactor.r = from.colorFactor.r + sf * (to.colorFactor.r - from.colorFactor.r);
    out.colorFactor.g = from.colorFactor.g + sf * (to.colorFactor.g - from.colorFactor.g);
    out.colorFactor.b = from.colorFactor.b + sf * (to.colorFactor.b - from.colorFactor.b);
    out.colorFactor.a = a0 + sf * (a1 - a0);
    // A widget fading out stays visible until the hidden target is applied.
    out.visible = from.visible || to.visible;
    out.size =
        GuiVec2(from.size.x + s * (to.size.x - from.size.x), from.size.y + s * (to.size.y - from.size.y));
    return out;
}

// Bends the time and leaves the blending to the linear version. With duration 2, t = 0.5 becomes
// about 0.29, while 0, 1 and 2 stay as they are.
WidgetState& SmoothFadeAnimation::interpolate(WidgetState& out, double t, const WidgetState& from,
                                              const WidgetState& to) const
{
    const double eased =
        _duration > 0.0 ? _duration * (0.5 - 0.5 * std::cos(std::numbers::pi * t / _duration)) : t;
    return LinearFadeAnimation::interpolate(out, eased, from, to);
}

LinearAccelerationAnimation::LinearAccelerationAnimation(double duration)
    : velocity(zeroState()), _duration(duration)
{
}

LinearAccelerationAnimation::LinearAccelerationAnimation(double duration, const WidgetState& v)
    : velocity(v), _duration(duration)
{
}

// The starting velocity is the whole difference times rate: 0 starts from rest, 1 / duration at
// the average speed.
LinearAccelerationAnimation::LinearAccelerationAnimation(double duration, const WidgetState& from,
                                                         const WidgetState& to, double rate)
    : velocity(zeroState()), _duration(duration)
{
    for (int i = 0; i < 9; ++i)
        velocity.transform[i] = (to.transform[i] - from.transform[i]) * rate;
    const float ratef = float(rate);
    for (int i = 0; i < 4; ++i)
        channel(velocity.colorFactor, i) =
            (channel(to.colorFactor, i) - channel(from.colorFactor, i)) * ratef;
    for (int i = 0; i < 2; ++i)
        component(velocity.size, i) = (component(to.size, i) - component(from.size, i)) * rate;
}

// Reads the widget's running animation, so construct this before handing the widget its
// replacement. If nothing runs, or an animation of another type, the start is from rest.
LinearAccelerationAnimation::LinearAccelerationAnimation(double duration, const Widget& widget)
    : velocity(zeroState()), _duration(duration)
{
    const util::SharedPtr<WidgetAnimation> running = widget.animation();
    if (const auto* acc = dynamic_cast<const LinearAccelerationAnimation*>(running.get()))
        velocity = acc->derivative(widget.animationTime(), widget.startState(), widget.targetState());
}

WidgetState& LinearAccelerationAnimation::interpolate(WidgetState& out, double t, const WidgetState& from,
                                                      const WidgetState& to) const
{
    const double d = _duration;
    out = WidgetState();
    for (int i = 0; i < 9; ++i)
        out.transform[i] = Cubic(from.transform[i], to.transform[i], velocity.transform[i], d).at(t);
    // Alpha follows its stored values here; a hidden end is not taken as 0 as in the linear fade.
    for (int i = 0; i < 4; ++i)
        channel(out.colorFactor, i) = CubicF(channel(from.colorFactor, i), channel(to.colorFactor, i),
                                             channel(velocity.colorFactor, i), d)
                                          .at(float(t));
    for (int i = 0; i < 2; ++i)
        component(out.size, i) =
            Cubic(component(from.size, i), component(to.size, i), component(velocity.size, i), d).at(t);
    out.visible = from.visible || to.visible;
    return out;
}

// Slopes of the same cubics that interpolate evaluates, so both must build them from the same
// arguments. At t = 0 this returns the starting velocity, and at the full duration zero apart from
// rounding.
WidgetState LinearAccelerationAnimation::derivative(double t, const WidgetState& from,
                                                    const WidgetState& to) const
{
    const double d = _duration;
    WidgetState v = zeroState();
    for (int i = 0; i < 9; ++i)
        v.transform[i] = Cubic(from.transform[i], to.transform[i], velocity.transform[i], d).slope(t);
    for (int i = 0; i < 4; ++i)
        channel(v.colorFactor, i) = CubicF(channel(from.colorFactor, i), channel(to.colorFactor, i),
                                           channel(velocity.colorFactor, i), d)
                                        .slope(float(t));
    for (int i = 0; i < 2; ++i)
        component(v.size, i) =
            Cubic(component(from.size, i), component(to.size, i), component(velocity.size, i), d).slope(t);
    return v;
}

} // namespace oru::gui

/*
 * Builds, composes, applies and inverts the GUI's 3x3 transforms. The pre- forms change the matrix
 * as if the new step ran after the existing ones, the post- forms as if it ran before them.
 * Translations and rotations go through multiply(), while the scalings edit rows or columns
 * directly. Points pass through map(), which divides by the perspective term; mapRect() and
 * mapInverse() rely on it.
 */
#include "gui/GuiTransform.h"

#include "assert/Assert.h"

#include <algorithm>
#include <cmath>

namespace oru::gui {

namespace {
constexpr double kEpsilon = 2.220446049250313e-16; // 2^-52
}

GuiVec2 GuiTransform::scale() const
{
    return {std::sqrt(m[0] * m[0] + m[3] * m[3]), std::sqrt(m[1] * m[1] + m[4] * m[4])};
}

GuiVec2 GuiTransform::perspectiveDirection() const
{
    const GuiVec2 d(m[6], m[7]);
    const double len = std::sqrt(d.x * d.x + d.y * d.y);
    if (len == 0.0)
        return d;
    return {d.x / len, d.y / len};
}

GuiTransform& GuiTransform::translate(GuiVec2 v)
{
    multiply(makeTranslation(v), *this, *this);
    return *this;
}

GuiTransform& GuiTransform::postTranslate(GuiVec2 v)
{
    multiply(*this, makeTranslation(v), *this);
    return *this;
}

GuiTransform& GuiTransform::rotate(double a)
{
    const double c = std::cos(a), s = std::sin(a);
    multiply(GuiTransform(c, -s, s, c, GuiVec2()), *this, *this);
    return *this;
}

GuiTransform& GuiTransform::postRotate(double a)
{
    const double c = std::cos(a), s = std::sin(a);
    multiply(*this, GuiTransform(c, -s, s, c, GuiVec2()), *this);
    return *this;
}

// Scales the first two rows including their last column, so the existing translation is scaled
// too: translation (10, 0) with s = (2, 2) becomes (20, 0).
GuiTransform& GuiTransform::preScale(GuiVec2 s)
{
    for (int j = 0; j < 3; ++j) {
        m[j] *= s.x;
        m[3 + j] *= s.y;
    }
    return *this;
}

GuiTransform& GuiTransform::preScale(double k)
{
    return preScale(GuiVec2(k, k));
}

// Scales the first two columns in all three rows, so the translation stays as it is but the
// perspective terms are scaled.
GuiTransform& GuiTransform::postScale(GuiVec2 s)
{
    for (int i = 0; i < 3; ++i) {
        m[i * 3] *= s.x;
        m[i * 3 + 1] *= s.y;
    }
    return *this;
}

void GuiTransform::multiply(const GuiTransform& a, const GuiTransform& b, GuiTransform& out)
{
    // The product is collected in a temporary because out may alias a or b, and writing in place
    // would overwrite factors still needed.
    GuiTransform r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i * 3 + j] = a.m[i * 3] * b.m[j] + a.m[i * 3 + 1] * b.m[3 + j] + a.m[i * 3 + 2] * b.m[6 + j];
    out = r;
}

GuiVec2 GuiTransform::map(GuiVec2 p) const
{
    const double w = p.x * m[6] + p.y * m[7] + m[8];
    // The negated comparison also catches a NaN w, which a plain "less than" would let through;
    // the point then comes back unmapped.
    if (!(std::fabs(w) >= kEpsilon)) {
        ::oru::assertionFailed(ORU_ASSERT_TEXT(false));
        return p;
    }
    const double iw = 1.0 / w;
    return {(m[0] * p.x + m[1] * p.y + m[2]) * iw, (m[3] * p.x + m[4] * p.y + m[5]) * iw};
}

GuiRect GuiTransform::mapRect(const GuiRect& r) const
{
    const GuiVec2 c[4] = {map(r.mins), map(GuiVec2(r.maxs.x, r.mins.y)), map(GuiVec2(r.mins.x, r.maxs.y)),
                          map(r.maxs)};
    // Starting from a mapped corner keeps the box tight, and taking minima and maxima keeps mins
    // below maxs even when the transform mirrors or rotates.
    GuiRect out(c[0], c[0]);
    for (int i = 1; i < 4; ++i) {
        out.mins.x = std::min(out.mins.x, c[i].x);
        out.mins.y = std::min(out.mins.y, c[i].y);
        out.maxs.x = std::max(out.maxs.x, c[i].x);
        out.maxs.y = std::max(out.maxs.y, c[i].y);
    }
    return out;
}

GuiTransform GuiTransform::inverted() const
{
    const double m00 = m[0], m01 = m[1], m02 = m[2], m10 = m[3], m11 = m[4], m12 = m[5], m20 = m[6],
                 m21 = m[7], m22 = m[8];
    // For scale 2 and translation (3, 0) the first row is 2, 0, -6 and the last entry 4; dividing
    // gives 0.5, 0, -1.5, which takes x = 5 back to 1.
    GuiTransform adj(m11 * m22 - m12 * m21, m02 * m21 - m01 * m22, m01 * m12 - m02 * m11, //
                     m12 * m20 - m10 * m22, m00 * m22 - m02 * m20, m02 * m10 - m00 * m12, //
                     m10 * m21 - m11 * m20, m01 * m20 - m00 * m21, m00 * m11 - m01 * m10);
    double d = adj.m[8];
    if (std::fabs(d) < kEpsilon)
        ::oru::assertionFailed(ORU_ASSERT_TEXT(!math::isZero(invTrans(2, 2))));
    // Keeps the division below finite when the last entry is zero; the adjugate then comes back
    // with its signs flipped, a factor map() cancels.
    if (d == 0.0)
        d = -1.0;
    for (double& e : adj.m)
        e /= d;
    return adj;
}

} // namespace oru::gui

#pragma once
// The 2-D projective transform of the GUI: nine doubles, row-major, applied to columns (x, y, 1).
// A x B maps a point first through B, then through A.

#include "gui/GuiGeometry.h"

namespace oru::gui {

class GuiTransform
{
public:
    constexpr GuiTransform() = default;
    // [a b t.x; c d t.y; 0 0 1]
    constexpr GuiTransform(double a, double b, double c, double d, GuiVec2 t)
        : m{a, b, t.x, c, d, t.y, 0.0, 0.0, 1.0}
    {
    }
    constexpr GuiTransform(double m00, double m01, double m02, double m10, double m11, double m12, double m20,
                           double m21, double m22)
        : m{m00, m01, m02, m10, m11, m12, m20, m21, m22}
    {
    }

    static GuiTransform makeTranslation(GuiVec2 v) { return GuiTransform(1, 0, 0, 1, v); }

    double operator()(int row, int col) const { return m[row * 3 + col]; }
    double& operator()(int row, int col) { return m[row * 3 + col]; }
    // Row-major element i (0..8).
    double operator[](int i) const { return m[i]; }
    double& operator[](int i) { return m[i]; }
    const double* data() const { return m; }

    GuiVec2 translation() const { return {m[2], m[5]}; }
    void setTranslation(GuiVec2 v)
    {
        m[2] = v.x;
        m[5] = v.y;
    }
    struct LinearPart
    {
        double m00, m01, m10, m11;
    };
    LinearPart linearPart() const { return {m[0], m[1], m[3], m[4]}; }
    // Lengths of the two columns of the linear part.
    GuiVec2 scale() const;
    bool hasPerspective() const { return m[6] != 0.0 || m[7] != 0.0; }
    GuiVec2 perspectiveDirection() const;

    GuiTransform& translate(GuiVec2 v);     // T(v) x M
    GuiTransform& postTranslate(GuiVec2 v); // M x T(v)
    GuiTransform& rotate(double radians);   // R(a) x M
    GuiTransform& postRotate(double radians);
    GuiTransform& preScale(GuiVec2 s); // S x M
    GuiTransform& preScale(double k);
    GuiTransform& postScale(GuiVec2 s); // M x S

    // out = a x b; out may be a or b.
    static void multiply(const GuiTransform& a, const GuiTransform& b, GuiTransform& out);
    friend GuiTransform operator*(const GuiTransform& a, const GuiTransform& b)
    {
        GuiTransform r;
        multiply(a, b, r);
        return r;
    }

    GuiVec2 map(GuiVec2 p) const;
    GuiVec2 mapInverse(GuiVec2 p) const { return inverted().map(p); }
    // Bounding box of the four mapped corners.
    GuiRect mapRect(const GuiRect& r) const;
    // The adjugate scaled so that the (2, 2) entry is 1: exact for affine transforms, a common
    // factor off for projective ones, which map() divides out.
    GuiTransform inverted() const;

    friend bool operator==(const GuiTransform& a, const GuiTransform& b)
    {
        for (int i = 0; i < 9; ++i)
            if (a.m[i] != b.m[i])
                return false;
        return true;
    }

private:
    double m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
};

} // namespace oru::gui

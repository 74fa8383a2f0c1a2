#pragma once
// One tonal transfer curve: black and white points (low and high node), a mid-tone gamma and up to
// ten intermediate nodes laid on a natural cubic spline, with change signals for the editor.

#include "math/Vec.h"
#include "util/Signal.h"

#include <cstddef>
#include <vector>

namespace oru::filtering {

class LevelsAndCurvesData
{
public:
    using Point = math::GenVec<float, 2>;
    static constexpr size_t MAXIMAL_NODECOUNT = 10;

    LevelsAndCurvesData() = default;
    LevelsAndCurvesData(const LevelsAndCurvesData& other);
    LevelsAndCurvesData(const Point& lowNode, const Point& highNode, float gamma, const Point* points,
                        size_t num_points);
    LevelsAndCurvesData& operator=(const LevelsAndCurvesData& other);
    virtual ~LevelsAndCurvesData() = default;

    bool operator==(const LevelsAndCurvesData& other) const;
    bool operator!=(const LevelsAndCurvesData& other) const { return !(*this == other); }

    virtual void reset();
    virtual void createLookupTable(float* table, size_t count) const;
    // Sets the y of every point from its x; points are expected in ascending x.
    virtual void evaluate(std::vector<Point>& points) const;
    virtual void notifyChanged();

    void assignAndNotify(const LevelsAndCurvesData& other);
    // While off, changes are only remembered; assignAndNotify turns notifications back on.
    void setNotify(bool notify) { _notify = notify; }
    bool changePending() const { return _changePending; }

    void setLowNode(const Point& p);
    void setHighNode(const Point& p);
    void setGamma(float g);
    Point lowNode() const { return _lowNode; }
    Point highNode() const { return _highNode; }
    float gamma() const { return _gamma; }
    size_t nodeCount() const { return _nrcps; }

    bool doesXCoordinateExist(float x, size_t idx) const;
    Point getNode(size_t idx) const;
    bool addNode(const Point& n);
    void setNode(size_t idx, const Point& n);
    bool removeNode(size_t idx);
    void clearNodes();

    Point mapToCurve(const Point& p) const;
    Point mapFromCurve(const Point& q) const;

    util::Signal<>& changed() { return _changed; }
    util::Signal<LevelsAndCurvesData>& dataChanged() { return _dataChanged; }

private:
    void copyValues(const LevelsAndCurvesData& other);

    util::Signal<> _changed;
    util::Signal<LevelsAndCurvesData> _dataChanged;
    bool _notify = true;
    bool _changePending = false;
    size_t _nrcps = 0;
    Point _nodes[MAXIMAL_NODECOUNT] = {};
    Point _lowNode{0.0f, 0.0f};
    Point _highNode{1.0f, 1.0f};
    float _gamma = 0.0f;
};

} // namespace oru::filtering

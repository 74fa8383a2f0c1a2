#pragma once
// Orders for the jobs of a tile request: tiles nearest to a point first, or row by row.

#include "math/Vec.h"
#include "thread/JobScoreFunction.h"

namespace oru::imaging {

class DFSCenteredScoreFunction : public thread::DFSOrderScoreFunction {
public:
    explicit DFSCenteredScoreFunction(const math::Vec2i& centre = math::Vec2i(0, 0)) : _centre(centre) {}
    void score(const thread::JobSet& jobs, thread::JobHeap& heap) override;
    const math::Vec2i& centre() const { return _centre; }

private:
    math::Vec2i _centre;
};

class LineOrderScoreFunction : public thread::DFSOrderScoreFunction {
public:
    void score(const thread::JobSet& jobs, thread::JobHeap& heap) override;
};

} // namespace oru::imaging

#pragma once
// The render passes of the gradient fix on the GPU: per time step a horizontal and a vertical sweep,
// each a setup pass, the reduction steps and a final pass, ping-ponging between two targets.

#include <cstdint>
#include <vector>

namespace oru::filtering {

struct GradfixPass
{
    enum Phase : int32_t { Setup = 0, Step = 1, Final = 2 };
    enum Texture : int32_t { Processed = -1, PingA = 0, PingB = 1, Destination = 2 };

    Phase phase = Setup;
    bool horizontal = true;
    int32_t target = PingA; // PingA, PingB (the physical textures) or Destination
    int32_t state = Processed; // what "S2" reads
    float span = 0.0f;

    // 0..5: setup, step, final of the horizontal sweep, then of the vertical one.
    int32_t variant() const { return (horizontal ? 0 : 3) + int32_t(phase); }
};

// The smallest L >= 1 with 2^L >= n.
int32_t gradfixLevels(int32_t n);

// All passes of one patch of w x h pixels with `timesteps` steps; the last one renders into the
// destination. No step: no pass.
std::vector<GradfixPass> gradfixPassPlan(int32_t w, int32_t h, int32_t timesteps);

} // namespace oru::filtering

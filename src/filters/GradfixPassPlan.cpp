#include "filters/GradfixPassPlan.h"

#include <utility>

namespace oru::filtering {

int32_t gradfixLevels(int32_t n)
{
    int32_t l = 1;
    while (l < 31 && (int64_t(1) << l) < n)
        ++l;
    return l;
}

std::vector<GradfixPass> gradfixPassPlan(int32_t w, int32_t h, int32_t timesteps)
{
    std::vector<GradfixPass> plan;
    // The names A and B swap after a sweep with an odd level count, so that every sweep's setup
    // finds the latest state in B; `names` maps them to the two physical targets.
    int32_t names[2] = {GradfixPass::PingA, GradfixPass::PingB};
    for (int32_t t = 0; t < timesteps; ++t)
        for (const bool horizontal : {true, false}) {
            const int32_t levels = gradfixLevels(horizontal ? w : h);
            const int32_t last = levels + 1;
            for (int32_t p = 0; p <= last; ++p) {
                GradfixPass pass;
                pass.horizontal = horizontal;
                pass.phase = p == 0 ? GradfixPass::Setup : (p == last ? GradfixPass::Final : GradfixPass::Step);
                const bool veryLast = t == timesteps - 1 && !horizontal && p == last;
                pass.target = veryLast ? int32_t(GradfixPass::Destination) : names[p % 2];
                pass.state = t == 0 && horizontal && p == 0 ? int32_t(GradfixPass::Processed) : names[1 - p % 2];
                pass.span = p == 0 ? 0.0f : float(int64_t(1) << (p - 1));
                plan.push_back(pass);
            }
            if (levels % 2 == 1)
                std::swap(names[0], names[1]);
        }
    return plan;
}

} // namespace oru::filtering

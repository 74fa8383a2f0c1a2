/*
 * Ranks the jobs of a tile request by a key taken from their tile, either the squared distance to
 * a point or the row. The undispatched jobs are sorted by that key and then numbered depth first,
 * so the dependencies of a better root are reached before those of a worse one.
 */
#include "imaging/TileJobOrder.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "imaging/ImageSource.h"
#include "imaging/ImageSourceJobs.h"

namespace oru::imaging {

namespace {

// Roots (undispatched jobs) sorted by key, then numbered depth first.
template <class KeyFn> void scoreByKey(const thread::JobSet& jobs, thread::JobHeap& heap, KeyFn key)
{
    std::vector<std::pair<std::int32_t, thread::DependentJobPtr>> roots;
    for (const auto& job : jobs)
        if (job->status() == 0)
            roots.emplace_back(key(*job), job);
    std::sort(roots.begin(), roots.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // One walk and one counter serve the whole loop: a root already reached through an earlier
    // root is skipped, and the numbering runs on from root to root.
    const std::uint64_t walk = thread::DependentJob::newWalk();
    std::int32_t counter = 0;
    for (const auto& r : roots)
        if (r.second->reach(walk))
            thread::DFSOrderScoreFunction::visit(r.second, heap, walk, counter);
}

const TileNotifyJob* tileKey(const thread::DependentJob& job) { return dynamic_cast<const TileNotifyJob*>(&job); }

} // namespace

void DFSCenteredScoreFunction::score(const thread::JobSet& jobs, thread::JobHeap& heap)
{
    const math::Vec2i c = _centre;
    scoreByKey(jobs, heap, [c](const thread::DependentJob& job) {
        math::Vec2i p(0, 0);
        if (const TileNotifyJob* t = tileKey(job); t && t->targetImage) {
            // The key is taken at the middle of the tile: with the centre at (0, 0), a tile from
            // (256, 0) to (512, 256) has its middle at (384, 128) and scores 147456 + 16384 =
            // 163840.
            const math::Recti r = t->targetImage->tileLayout().tileRect(t->pos.x, t->pos.y);
            p = math::Vec2i((r.mins.x + r.maxs.x) / 2, (r.mins.y + r.maxs.y) / 2);
        }
        const std::int32_t dx = p.x - c.x, dy = p.y - c.y;
        return dx * dx + dy * dy;
    });
}

void LineOrderScoreFunction::score(const thread::JobSet& jobs, thread::JobHeap& heap)
{
    scoreByKey(jobs, heap, [](const thread::DependentJob& job) {
        const TileNotifyJob* t = tileKey(job);
        // Jobs that carry no tile position sort behind the rows.
        return t ? t->pos.y : std::numeric_limits<std::int32_t>::max();
    });
}

} // namespace oru::imaging

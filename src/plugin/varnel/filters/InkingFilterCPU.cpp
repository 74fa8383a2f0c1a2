/*
 * Computes the inking mask tile by tile on the CPU and holds the set-up that the CPU and GPU twins
 * share. For each tile, Task::computeTiles reads the worker's "handleCount", gathers that many
 * parameter rows into records through readInkingRecords, then calls inkingWeight for each pixel.
 * The count reaches the worker through setWorkerHandleCount, which the twins call when handles
 * change. Control point data itself arrives only as pixels of the second source.
 */
#include "plugin/varnel/filters/InkingFilterCPU.h"

#include "assert/Assert.h"

#include <algorithm>
#include <cmath>

namespace oru::varnel {

using math::Recti;
using math::Vec2i;

namespace {

// A component that is not a number counts as 0.
inline bool flagSet(float v) { return v != 0.0f && !std::isnan(v); }

constexpr float kInv65535 = 1.0f / 65535.0f;

} // namespace

// Four floats make a pixel, so pixel 2 holds the activated flag (float 8) and the inking flag
// (float 9), pixel 3 the centre, scale and offset (12 to 15) and pixel 4 the colour key (16 to
// 18). Null and inactive rows leave no gap in `records`, which needs room for min(rows, 99)
// entries.
int readInkingRecords(const float* const* rowPixels, int rows, InkingRecord* records) {
    int n = 0;
    rows = std::min(rows, kParameterImageHeight);
    for (int i = 0; i < rows; ++i) {
        const float* row = rowPixels[i];
        if (!row || !flagSet(row[2 * 4])) continue;
        InkingRecord& r = records[n++];
        r.inking = flagSet(row[2 * 4 + 1]);
        r.cx = row[3 * 4];
        r.cy = row[3 * 4 + 1];
        r.scale = row[3 * 4 + 2];
        r.offset = row[3 * 4 + 3];
        for (int c = 0; c < 3; ++c) r.key[c] = row[4 * 4 + c];
    }
    return n;
}

// Each point weighs 1 / d³, where d adds colour difference, scaled distance and offset. An inking
// point at d = 1 and a plain one at d = 2 weigh 1 and 0.125, giving 1 / 1.125, about 0.89. The
// offset must be positive: it alone keeps d above zero for a pixel at the centre with exactly the
// key colour.
float inkingWeight(float x, float y, float r, float g, float b, const InkingRecord* records, int n) {
    const float q0 = (1.4691f * r + 0.63115f * g) + 0.3348f * b;
    const float q1 = -0.6856f * g - 4.2318f * b;
    const float q2 = -2.1159f * g - 0.7152f * b;
    // The small start value avoids 0 / 0 without records and fades the mask far from all points: a
    // lone inking point at d = 100 weighs 0.000001 and gives 0.5.
    float den = 0.000001f;
    float num = 0.0f;
    for (int j = 0; j < n; ++j) {
        const InkingRecord& p = records[j];
        const float dx = p.cx - x;
        const float dy = p.cy - y;
        const float d = (((120.0f * std::fabs(q0 - p.key[0]) + 160.0f * std::fabs(q1 - p.key[1])) +
                          160.0f * std::fabs(q2 - p.key[2])) +
                         p.scale * std::sqrt(dx * dx + dy * dy)) +
                        p.offset;
        const float w = 1.0f / ((d * d) * d);
        den = den + w;
        if (p.inking) num = num + w;
    }
    return num / den;
}

// A tile needs just its own area of the picture but all parameter rows: for (256, 0, 512, 256),
// source 1 is still read as (0, 0, 8, 99).
Recti inkingInputRect(int32_t sourceIndex, const Recti& dst) {
    ORU_ASSERT(sourceIndex < 2);
    if (sourceIndex == 0) return dst;
    if (sourceIndex == 1) return Recti(0, 0, kParameterImageWidth, kParameterImageHeight);
    ORU_ASSERT(false);
    return Recti();
}

InkingCpuFilter::InkingCpuFilter(bool cacheTiles) : filtering::CPUFilter(kParameterImageHeight, cacheTiles) {
    addSource("inputImage");
    addSource("cpParameterImage");
    const float def = 0.0f, mn = 0.0f, mx = 99.0f;
    addParameter("handleCount", 1, &def, &mn, &mx, 0);
}

imaging::Image::Ptr InkingCpuFilter::createImageSource(const ImageList& sources) {
    ORU_ASSERT(sources.size() == 2);
    if (sources.size() != 2 || !sources[0] || !sources[1]) return {};
    auto* source = new ImageSource(selfReference(), resultSize(sources), sources, maxTileSize(sources),
                                   static_cast<imaging::PixelFormat>(imaging::PfRGBA16F));
    return imaging::Image::create(source->selfPointer());
}

// The cast is unchecked, so `info` must really be this filter's TaskInfo.
filtering::FilterTask::Ptr InkingCpuFilter::ImageSource::createTask(const filtering::FilterTaskInfo& info) {
    return filtering::FilterTask::Ptr(new Task(this, static_cast<const TaskInfo&>(info)));
}

Recti InkingCpuFilter::ImageSource::sourceRect(const filtering::FilterData&, const std::vector<Vec2i>&, int32_t i,
                                               const Recti& dst) {
    return inkingInputRect(i, dst);
}

void InkingCpuFilter::Task::computeTiles(const imaging::ImageTile::Ptr& destinationTile,
                                         const std::vector<filtering::CPUTileGrid>& sources,
                                         const filtering::FilterData& filterData, const std::vector<Recti>&,
                                         const std::vector<Vec2i>& sourceOffsets) {
    ORU_ASSERT(sources.size() == 2);
    if (!destinationTile || sources.size() != 2) return;

    const float* count = filterData.parameterValues("handleCount");
    // A missing count, NaN or anything below 1 scans no rows. A count of 250 is cut to 99 before
    // the cast, which keeps the two fixed arrays below within bounds.
    const float rowsWanted = count ? count[0] : 0.0f;
    // Truncation: 2.9 scans two rows.
    const int rows = rowsWanted >= 1.0f ? static_cast<int>(std::min(rowsWanted, float(kParameterImageHeight))) : 0;

    InkingRecord records[kParameterImageHeight];
    int n = 0;
    if (rows > 0) {
        auto params = inputIterator<imaging::PfRGBA32F>(1, sources, sourceOffsets);
        const float* rowPixels[kParameterImageHeight];
        for (int i = 0; i < rows; ++i) {
            params.moveTo(0, i);
            rowPixels[i] = params.runLength() >= 5 ? params.pixel() : nullptr; // columns 0 to 4
        }
        n = readInkingRecords(rowPixels, rows, records);
    }

    auto in = inputIterator<imaging::PfRGB16>(0, sources, sourceOffsets);
    auto out = outputIterator<imaging::PfRGBA32F>(destinationTile);
    const Recti& rect = info().rect;
    for (int32_t y = rect.mins.y; y < rect.maxs.y; ++y) {
        // Without activated points the picture is not read at all and the tile becomes opaque
        // black.
        if (n > 0) in.moveTo(rect.mins.x, y);
        out.moveTo(rect.mins.x, y);
        for (int32_t x = rect.mins.x; x < rect.maxs.x; ++x) {
            float* o = out.pixel();
            if (!o) break;
            float v = 0.0f;
            if (n > 0) {
                const uint16_t* p = in.pixel();
                // A missing input pixel leaves the value at 0, yet both iterators still advance,
                // so input and output stay on the same column.
                if (p) v = inkingWeight(float(x), float(y), p[0] * kInv65535, p[1] * kInv65535, p[2] * kInv65535, records, n);
                in.next();
            }
            o[0] = o[1] = o[2] = v;
            o[3] = 1.0f;
            out.next();
        }
    }
}

void setWorkerHandleCount(const filtering::FilterReference& worker, uint64_t count) {
    if (!worker) return;
    auto w = worker->lock();
    w->setParameter("handleCount", static_cast<float>(count));
}

// The indices 0 and 1 refer to the order of the addSource calls, which must match the source order
// that inkingInputRect assumes.
void setUpInkingTwin(filtering::CombinedFilter& twin, const filtering::FilterReference& worker) {
    twin.addSource("inputImage");
    twin.addSource("cpParameterImage");
    twin.connectToInput(worker, "inputImage", 0);
    twin.connectToInput(worker, "cpParameterImage", 1);
    const float def[2] = {0, 0}, mn[2] = {0, 0}, mx[2] = {1, 1};
    twin.addHandleParameter("center", 2, def, mn, mx);
    twin.setOutputFilter(worker);
}

// The worker has to exist before setUpInkingTwin connects it. The caching choice goes to the
// worker, while the combined filter gets a fixed false.
InkingFilterCPU::InkingFilterCPU(bool cacheTiles) : filtering::CombinedFilter(kParameterImageHeight, false) {
    _worker = (new InkingCpuFilter(cacheTiles))->sharedFromThis();
    setUpInkingTwin(*this, _worker);
}

uintptr_t InkingFilterCPU::onHandleAdded(uint64_t id) {
    setWorkerHandleCount(_worker, handleCount());
    return CombinedFilter::onHandleAdded(id);
}

void InkingFilterCPU::onHandleRemoved(uint64_t id, uintptr_t word) {
    setWorkerHandleCount(_worker, handleCount());
    CombinedFilter::onHandleRemoved(id, word);
}

} // namespace oru::varnel

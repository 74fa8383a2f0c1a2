/*
 * Reads curve parameters for one or five channels, rebuilds each curve through LevelsAndCurvesData
 * and samples it into a table. computeChannel does the work for one prefix and reports whether
 * anything differed from the previous result. preprocess and preprocessChannels wrap it and hand
 * back either the previous object itself or a newly allocated one, so a caller has to compare
 * pointers before deleting anything.
 */
#include "filtering/LevelsAndCurvesPreprocess.h"

#include "assert/Assert.h"
#include "filtering/FilterData.h"
#include "filtering/LevelsAndCurvesData.h"

#include <cmath>

namespace oru::filtering {

namespace {

// A missing parameter has been reported by the lookup; it reads as zeros.
const float* valuesOf(const FilterData& data, const text::FastString& name)
{
    static const float zeros[4] = {0, 0, 0, 0};
    const float* v = data.parameterValues(name);
    return v ? v : zeros;
}

} // namespace

bool LevelsAndCurvesPreprocess::computeChannel(const text::FastString& prefix, const FilterData& data,
                                               const PreprocessData* previous, PreprocessData& out)
{
    const float numPointsValue = valuesOf(data, prefix + "numPoints")[0];
    // Values come from snapshots whose setters refuse non-finite input; clamp before the integer conversion anyway.
    const float clamped = std::isfinite(numPointsValue) ? std::fmax(std::fmin(numPointsValue, 1e6f), -1e6f) : 0.0f;
    const int32_t numPoints = static_cast<int32_t>(clamped);
    const float gamma = valuesOf(data, prefix + "gamma")[0];
    float points[POINT_COUNT][2];
    for (int k = 0; k < POINT_COUNT; ++k) {
        const float* v = valuesOf(data, prefix + "point" + text::FastString::fromInt(k));
        points[k][0] = v[0];
        points[k][1] = v[1];
    }

    // All twelve pairs are compared, so a change to a point beyond numPoints also rebuilds the
    // table.
    if (previous && previous->gamma == gamma && previous->numPoints == numPoints) {
        bool same = true;
        for (int k = 0; k < POINT_COUNT && same; ++k)
            same = previous->points[k][0] == points[k][0] && previous->points[k][1] == points[k][1];
        if (same)
            return false;
    }

    out.gamma = gamma;
    out.numPoints = numPoints;
    for (int k = 0; k < POINT_COUNT; ++k) {
        out.points[k][0] = points[k][0];
        out.points[k][1] = points[k][1];
    }

    using P = LevelsAndCurvesData::Point;
    LevelsAndCurvesData curve;
    const P high(points[0][0], points[0][1]);
    const P low(points[1][0], points[1][1]);
    if (!(high == curve.highNode()))
        curve.setHighNode(high);
    if (!(low == curve.lowNode()))
        curve.setLowNode(low);
    // Point 0 is the high node and point 1 the low node, and numPoints counts both: 5 adds points
    // 2, 3 and 4 as inner nodes, while 2 or less adds none.
    const int32_t last = std::min(numPoints, POINT_COUNT);
    for (int32_t k = 2; k < last && curve.nodeCount() < LevelsAndCurvesData::MAXIMAL_NODECOUNT; ++k)
        curve.addNode(P(points[k][0], points[k][1]));
    if (gamma != curve.gamma())
        curve.setGamma(gamma);

    curve.createLookupTable(out.table, NUM_POINTS);
    // Values below 0.000001 become exactly zero; the negated test would catch a NaN as well.
    for (float& t : out.table)
        if (!(static_cast<double>(t) >= 0.000001))
            t = 0.0f;
    return true;
}

FilterPreprocessData* LevelsAndCurvesPreprocess::preprocess(const FilterData& data, const FilterPreprocessData* previous)
{
    const auto* prev = dynamic_cast<const PreprocessData*>(previous);
    PreprocessData fresh;
    // Without a usable previous object computeChannel returns true, so the pointer handed back
    // here is never null.
    if (!computeChannel(text::FastString(), data, prev, fresh))
        return const_cast<FilterPreprocessData*>(previous);
    return new PreprocessData(fresh);
}

FilterPreprocessData* LevelsAndCurvesPreprocess::preprocessChannels(const FilterData& data,
                                                                     const FilterPreprocessData* previous)
{
    const auto* prev = dynamic_cast<const MultiChanPreprocessData*>(previous);
    auto* fresh = new MultiChanPreprocessData;
    bool changed = false;
    for (int c = 0; c < CHANNEL_COUNT; ++c) {
        // The name serves as prefix, so channel 1 reads "RnumPoints". Once one channel changes,
        // the new object must be complete, so unchanged channels are copied from prev.
        if (computeChannel(channelName(c), data, prev ? &prev->channels[c] : nullptr, fresh->channels[c]))
            changed = true;
        else if (prev)
            fresh->channels[c] = prev->channels[c];
    }
    if (!changed) {
        delete fresh;
        return const_cast<FilterPreprocessData*>(previous);
    }
    return fresh;
}

text::FastString LevelsAndCurvesPreprocess::channelName(int channel)
{
    // The order fixes which index in MultiChanPreprocessData::channels belongs to which prefix.
    static const char* const names[CHANNEL_COUNT] = {"RGB", "R", "G", "B", "SmartBrightness"};
    if (channel < 0 || channel >= CHANNEL_COUNT) {
        ORU_ASSERT(false);
        return text::FastString();
    }
    return names[channel];
}

} // namespace oru::filtering

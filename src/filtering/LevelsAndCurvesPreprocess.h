#pragma once
// Turns a filter's levels-and-curves parameters ("numPoints", "gamma", "point0".."point11", each
// name under a channel prefix) into a 256-entry lookup table, recomputed only when they change.

#include "filtering/FilterPreprocessData.h"

#include "text/FastString.h"

#include <cstdint>

namespace oru::filtering {

class FilterData;

class LevelsAndCurvesPreprocess
{
public:
    static constexpr int NUM_POINTS = 256;
    static constexpr int POINT_COUNT = 12;
    static constexpr int CHANNEL_COUNT = 5;

    struct PreprocessData : FilterPreprocessData
    {
        float table[NUM_POINTS] = {};
        float points[POINT_COUNT][2] = {};
        float gamma = 0.0f;
        int32_t numPoints = 0;
    };

    struct MultiChanPreprocessData : FilterPreprocessData
    {
        PreprocessData channels[CHANNEL_COUNT];
    };

    // previous when nothing changed, else a new object owned by the caller.
    static FilterPreprocessData* preprocess(const FilterData& data, const FilterPreprocessData* previous);
    static FilterPreprocessData* preprocessChannels(const FilterData& data, const FilterPreprocessData* previous);
    // "RGB", "R", "G", "B", "SmartBrightness".
    static text::FastString channelName(int channel);

    // One channel into out; false (out untouched) when the values equal previous's.
    static bool computeChannel(const text::FastString& prefix, const FilterData& data, const PreprocessData* previous,
                               PreprocessData& out);
};

} // namespace oru::filtering

#pragma once
// Base of what a filter image source computes once per version before its tiles: immutable once
// published, shared by the tasks of that version.

namespace oru::filtering {

class FilterPreprocessData
{
public:
    virtual ~FilterPreprocessData() = default;
};

} // namespace oru::filtering

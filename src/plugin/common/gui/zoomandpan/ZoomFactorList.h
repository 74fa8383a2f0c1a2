#pragma once
// The zoom stages the editor offers, in strictly descending order of factor (displayed pixels per
// image pixel): the entries of the zoom list and the stops that zooming in and out step through.
// A plain value: copy it freely.

#include "text/FastString.h"

#include <cstddef>
#include <vector>

namespace oru::plugin_common {

class ZoomFactorList
{
public:
    struct ZoomStage
    {
        text::FastString label;
        double factor = 0.0;
    };

    // true: 400 % down to 6.25 % with 100 % as the default stage; false: no stages.
    explicit ZoomFactorList(bool withDefaultStages);
    ZoomFactorList(const ZoomFactorList& other);
    ZoomFactorList& operator=(const ZoomFactorList& other);
    ~ZoomFactorList();

    std::size_t size() const { return _zoomStages.size(); }
    // An index past the end is reported and throws std::out_of_range.
    double factor(std::size_t index) const;
    text::FastString label(std::size_t index) const;
    // The stage with exactly this factor; none is reported ("Bad Zoom Stage") and gives 0.
    std::size_t indexOf(double factor) const;
    // One stage up (zoom in); the first stage stays.
    double nextLargerFactor(double factor) const;
    // One stage down (zoom out); the last stage stays.
    double nextSmallerFactor(double factor) const;
    // Inserts in order; a factor already present keeps its label.
    void addStage(const text::FastString& label, double factor);
    std::size_t defaultStageIndex() const { return _defaultStageIndex; }
    void setDefaultStageIndex(std::size_t index) { _defaultStageIndex = index; }

private:
    std::vector<ZoomStage> _zoomStages;
    std::size_t _defaultStageIndex = 0;
};

} // namespace oru::plugin_common

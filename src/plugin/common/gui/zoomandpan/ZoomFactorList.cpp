/*
 * Keeps the zoom stages sorted and finds the neighbours of a given factor. addStage does the
 * sorting, so the two stepping methods only look up the position of the current factor and move
 * one place, toward the front for a larger one. They are passed a factor, not an index, and it has
 * to equal one of the stages exactly.
 */
#include "plugin/common/gui/zoomandpan/ZoomFactorList.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "i18n/Translate.h"

#include <stdexcept>

namespace oru::plugin_common {

ZoomFactorList::ZoomFactorList(bool withDefaultStages)
{
    if (!withDefaultStages)
        return;
    static const struct
    {
        const char* label;
        double factor;
    } defaults[] = {{i18n::translatable("400 %"), 4.0},    {i18n::translatable("200 %"), 2.0},
                    {i18n::translatable("100 %"), 1.0},    {i18n::translatable("50 %"), 0.5},
                    {i18n::translatable("25 %"), 0.25},    {i18n::translatable("12.5 %"), 0.125},
                    {i18n::translatable("6.25 %"), 0.0625}};
    for (const auto& d : defaults)
        addStage(i18n::translate(text::FastString(d.label)), d.factor);
    // A position, not a factor: 4.0 is at 0, 2.0 at 1 and 1.0 at 2. A change to the table above
    // has to move it too.
    _defaultStageIndex = 2;
}

ZoomFactorList::ZoomFactorList(const ZoomFactorList& other) = default;

ZoomFactorList& ZoomFactorList::operator=(const ZoomFactorList& other)
{
    if (this != &other) {
        _zoomStages = other._zoomStages;
        _defaultStageIndex = other._defaultStageIndex;
    }
    return *this;
}

ZoomFactorList::~ZoomFactorList() = default;

double ZoomFactorList::factor(std::size_t index) const
{
    ORU_ASSERT(index < _zoomStages.size());
    return _zoomStages.at(index).factor;
}

text::FastString ZoomFactorList::label(std::size_t index) const
{
    ORU_ASSERT(index < _zoomStages.size());
    return _zoomStages.at(index).label;
}

std::size_t ZoomFactorList::indexOf(double factor) const
{
    for (std::size_t i = 0; i < _zoomStages.size(); ++i)
        if (_zoomStages[i].factor == factor)
            return i;
    ORU_LOG(debug::LogDebug, "Bad Zoom Stage");
    ORU_ASSERT(false);
    return 0;
}

// With the default stages 0.5 is at index 3, so the result is index 2, which is 1.0.
double ZoomFactorList::nextLargerFactor(double factor) const
{
    std::size_t i = indexOf(factor);
    if (i > 0)
        --i;
    return this->factor(i);
}

double ZoomFactorList::nextSmallerFactor(double factor) const
{
    std::size_t i = indexOf(factor);
    if (i + 1 < _zoomStages.size())
        ++i;
    return this->factor(i);
}

// Stops at the first stage that is not larger: 0.75 passes 4.0, 2.0 and 1.0 and goes in before
// 0.5.
void ZoomFactorList::addStage(const text::FastString& label, double factor)
{
    auto it = _zoomStages.begin();
    while (it != _zoomStages.end() && it->factor > factor)
        ++it;
    // The first stage added with a factor keeps it.
    if (it != _zoomStages.end() && it->factor == factor)
        return;
    _zoomStages.insert(it, ZoomStage{label, factor});
}

} // namespace oru::plugin_common

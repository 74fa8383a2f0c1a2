/*
 * Doubles as a recorder: every creation call appends the source list it was given, and results
 * keeps the pyramids handed back, so a test can match one filter's output against the next
 * filter's input. createResultImagePyramid builds its result through createImageSource, so one
 * pyramid call also adds an entry to imageCalls. Tests create the filter with make and get back to
 * the recorder with fake.
 */
#pragma once
// A small filter for the filter-module tests: chosen sources, a float, an integral and a pair
// parameter, one handle parameter; it records the parameter changes and the source lists it gets.

#include "filtering/Filter.h"
#include "imaging/Image.h"
#include "math/Rect.h"

#include <utility>
#include <vector>

namespace oru::test {

class FakeFilter : public filtering::Filter
{
public:
    explicit FakeFilter(std::vector<const char*> sources = {"inputImage"}, bool withSize = true)
        : filtering::Filter(8, false)
    {
        for (const char* s : sources)
            addSource(text::FastString(s));
        // The arrays are shared and the count picks how many values apply: "pair" starts at 1 and
        // 0.5, "triple" at 1, 0.5 and 0.25.
        const float lo[4] = {0, 0, 0, 0}, hi[4] = {2, 2, 2, 2}, def[4] = {1, 0.5f, 0.25f, 0};
        addParameter(text::FastString("gain"), 1, def, lo, hi);
        const float mlo[1] = {0}, mhi[1] = {3}, mdef[1] = {2};
        // The trailing 1 marks the parameter as integral: whole values 0 to 3, starting at 2.
        addParameter(text::FastString("mode"), 1, mdef, mlo, mhi, 1);
        addParameter(text::FastString("pair"), 2, def, lo, hi);
        addParameter(text::FastString("triple"), 3, def, lo, hi);
        addParameter(text::FastString("flags"), 2, def, lo, hi, 1);
        if (withSize) {
            const float wlo[1] = {0}, whi[1] = {100000}, wdef[1] = {0};
            addParameter(text::FastString("originalWidth"), 1, wdef, wlo, whi);
        }
        addHandleParameter(text::FastString("radius"), 1, def, lo, hi);
    }

    static filtering::FilterReference make(std::vector<const char*> sources = {"inputImage"},
                                           bool withSize = true)
    {
        return (new FakeFilter(std::move(sources), withSize))->sharedFromThis();
    }

    // A sourceless image of the first source's size: identity is all the tests need.
    imaging::Image::Ptr createImageSource(const ImageList& sources) override
    {
        imageCalls.push_back(sources);
        // An empty list or a null first source falls back to 8 by 8, so a result always has a
        // size.
        math::Vec2i size = sources.empty() || !sources[0] ? math::Vec2i(8, 8) : sources[0]->size();
        return util::makeShared<imaging::Image>(imaging::ImageSource::Ptr(), math::Recti(size));
    }

    imaging::ImagePyramid::Ptr createResultImagePyramid(const PyramidList& sources) override
    {
        pyramidCalls.push_back(sources);
        ImageList images;
        // A null pyramid becomes a null image, which keeps the later sources in their slots.
        for (const auto& p : sources)
            images.push_back(p ? p->getLevel(0) : imaging::Image::Ptr());
        results.push_back(imaging::ImagePyramid::fromImage(createImageSource(images)));
        return results.back();
    }

    void onParameterChanged(int32_t i) override
    {
        changes.push_back(i);
        filtering::Filter::onParameterChanged(i);
    }

    std::vector<int32_t> changes;
    std::vector<ImageList> imageCalls;
    std::vector<PyramidList> pyramidCalls;
    std::vector<imaging::ImagePyramid::Ptr> results;
};

inline FakeFilter& fake(const filtering::FilterReference& f)
{
    // The cast is unchecked, so f must refer to a FakeFilter.
    return *static_cast<FakeFilter*>(f->unsafeGet());
}

} // namespace oru::test

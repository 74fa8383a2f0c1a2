#pragma once
// The result image of a combined filter: stands for one level of the inner graph's result and is
// re-pointed at a new result when the graph changes, so holders keep their source and only see its
// version rise. During a pass-through it shows an input and keeps the real result alive.

#include "imaging/Image.h"
#include "imaging/ImagePyramid.h"
#include "imaging/ImageProxy.h"
#include "sync/Mutex.h"

#include <cstdint>
#include <vector>

namespace oru::filtering {

class CombinedFilter;

class CombinedFilterProxy : public imaging::ImageProxy
{
public:
    using PyramidList = std::vector<imaging::ImagePyramid::Ptr>;

    CombinedFilterProxy(const imaging::Image::Ptr& image, bool cacheTiles, const PyramidList& inputs,
                        const imaging::Image::Ptr& result);
    ~CombinedFilterProxy() override;

    imaging::Image::Ptr embeddedImage() const { return image(); }
    // Raises the version and keeps it ahead of the embedded image's by the stored offset.
    void outdateKeepingOffset() { outdate(); }
    // The real result while a pass-through shows an input; empty otherwise.
    imaging::Image::Ptr result() const;

private:
    friend class CombinedFilter;
    void setResult(const imaging::Image::Ptr& result);

    mutable sync::Mutex _resultMutex;
    imaging::Image::Ptr _result;
    PyramidList _inputs; // keeps the inputs of the call alive as long as any proxy lives
};

} // namespace oru::filtering

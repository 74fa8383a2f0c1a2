/*
 * Holds the proxy's extra references, the inputs and the real result, beside the image that the
 * base class shows.
 */
#include "filtering/CombinedFilterProxy.h"

namespace oru::filtering {

using imaging::Image;

CombinedFilterProxy::CombinedFilterProxy(const Image::Ptr& image, bool cacheTiles, const PyramidList& inputs,
                                         const Image::Ptr& result)
    : imaging::ImageProxy(image, cacheTiles), _result(result), _inputs(inputs)
{
}

CombinedFilterProxy::~CombinedFilterProxy()
{
    _inputs.clear();
    _result.reset();
}

Image::Ptr CombinedFilterProxy::result() const
{
    sync::ScopedLock lock(_resultMutex);
    return _result;
}

void CombinedFilterProxy::setResult(const Image::Ptr& result)
{
    // A rebuild may replace the result while another thread copies it in result(), hence the
    // mutex.
    sync::ScopedLock lock(_resultMutex);
    _result = result;
}

} // namespace oru::filtering

#include "filtering/FilterJobSupport.h"

#include "filtering/Filter.h"
#include "imaging/ImageSourceJobs.h"
#include "thread/JobClassMemo.h"

#include <cxxabi.h>
#include <cstdlib>
#include <string>

namespace oru::filtering {

namespace {

bool isImageLayerJob(const std::type_info& t)
{
    thread_local thread::JobClassMemo<bool> memo;
    return memo.get(t, [&t] {
        return t == typeid(imaging::TileComputationJob) || t == typeid(imaging::TileNotifyJob) ||
               t == typeid(imaging::TileCacheJob) || t == typeid(imaging::TerminatorJob);
    });
}

} // namespace

int32_t compareJobClasses(const thread::DependentJob& self, const thread::DependentJob& other)
{
    const std::type_info& mine = typeid(self);
    const std::type_info& theirs = typeid(other);
    if (mine == theirs)
        return 0;
    if (isImageLayerJob(theirs))
        return 1;
    if (isImageLayerJob(mine))
        return -1;
    return mine.before(theirs) ? -1 : 1;
}

text::FastString shortClassName(const std::type_info& type)
{
    int status = 0;
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : type.name();
    std::free(demangled);
    const size_t colon = name.rfind(':');
    return text::FastString(colon == std::string::npos ? name : name.substr(colon + 1));
}

text::FastString filterClassName(const Filter& filter)
{
    return shortClassName(typeid(filter));
}

imaging::TileSupplier createSourceTileJobs(const imaging::Image& image, const math::Vec2i& tile,
                                           thread::JobSet& dependencies, thread::JobQueue::Set& existingJobs)
{
    return image.createInputTileJobs(tile.x, tile.y, dependencies, existingJobs);
}

} // namespace oru::filtering

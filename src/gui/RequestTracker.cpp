#include "gui/RequestTracker.h"

#include "debug/Log.h"
#include "imaging/TileRequestTaskMerger.h"

#include <exception>

namespace oru::gui {

RequestTracker::RequestTracker() = default;

RequestTracker::~RequestTracker()
{
    // A finished request set lets go of its handle, so a live one still runs; cancel ignores the rest.
    for (const util::WeakPtr<imaging::RequestHandle>& weak : _handles) {
        util::SharedPtr<imaging::RequestHandle> handle = weak.lock();
        if (!handle)
            continue;
        try {
            handle->cancel();
        } catch (const std::exception& e) {
            ORU_LOG(debug::LogError, "Exception occured: %*") % e.what();
        }
    }
    _handles.clear();
    _tiles.clear();
}

} // namespace oru::gui

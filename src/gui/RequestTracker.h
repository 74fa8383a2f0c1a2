#pragma once
// What one paint of a widget asked for: the tiles delivered for it and the tile requests started on
// its behalf. Dropping the tracker cancels those requests that are still running.

#include "imaging/ImageTile.h"
#include "imaging/TileLayout.h"
#include "math/Vec.h"
#include "util/SharedPtr.h"

#include <list>
#include <map>

namespace oru::imaging {
class RequestHandle;
}

namespace oru::gui {

class RequestTracker
{
public:
    using TileMap = std::map<math::Vec2i, imaging::ImageTile::Ptr, imaging::TileIndexLess>;
    using HandleList = std::list<util::WeakPtr<imaging::RequestHandle>>;

    RequestTracker();
    RequestTracker(const RequestTracker&) = delete;
    RequestTracker& operator=(const RequestTracker&) = delete;
    ~RequestTracker();

    TileMap& tiles() { return _tiles; }
    HandleList& handles() { return _handles; }

private:
    TileMap _tiles;
    HandleList _handles;
};

} // namespace oru::gui

/*
 * Walks the sources with a work list and a seen set, so a source reached by several paths, or
 * through a cycle, is switched once.
 */
#include "imaging/TileCaching.h"

#include <set>

namespace oru::imaging {

void setTileCachingRecursive(const ImageSource::Ptr& source, bool enable)
{
    std::set<ImageSource*> seen;
    ImageSourceList todo{source};
    while (!todo.empty()) {
        ImageSource::Ptr s = todo.back();
        todo.pop_back();
        if (!s || !seen.insert(s.get()).second)
            continue;
        s->setTileCaching(enable && s->cachesTiles());
        s->collectInputSources(todo);
    }
}

} // namespace oru::imaging

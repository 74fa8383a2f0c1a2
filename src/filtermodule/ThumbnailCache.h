#pragma once
// Small pictures of the textures, kept in memory and as file pairs on disk across runs: "<md5>.jpg"
// with the thumbnail and "<md5>.size" with the texture's full size (two little-endian int32). The
// folder shipped with the program is looked at first; only the cache's own folder is written.
// Images are read and written by the functions given at construction.

#include "imaging/Image.h"
#include "imaging/ImageSource.h"
#include "math/Vec.h"
#include "text/FastString.h"
#include "sync/Mutex.h"
#include "util/Function.h"
#include "util/Md5.h"

#include <cstring>
#include <map>

namespace oru::filtermodule {

struct ThumbnailEntry
{
    imaging::Image::Ptr image;
    math::Vec2i size = math::Vec2i(-1, -1);

    bool empty() const { return !image; }
};

class ThumbnailCache
{
public:
    using Key = util::Md5Digest;
    // Empty on failure.
    using LoadFunction = util::Function1<imaging::ImageSource::Ptr, const text::FastString&>;
    struct SaveRequest
    {
        text::FastString path;
        imaging::Image::Ptr image;
    };
    using SaveFunction = util::Function1<void, const SaveRequest&>;

    // The own folder is `folder` joined with "texture_thumbnail_cache"; the shipped one is
    // `resourceFolder` joined with "textures/texture_thumbnail_cache". Touches no file.
    ThumbnailCache(const text::FastString& folder, LoadFunction load, SaveFunction save,
                   const text::FastString& resourceFolder);
    ThumbnailCache(const ThumbnailCache&) = delete;
    ThumbnailCache& operator=(const ThumbnailCache&) = delete;

    static Key keyOf(const text::FastString& textureName) { return util::stringMd5(textureName); }

    bool contains(const Key& key);
    // The empty entry when there is no usable thumbnail.
    ThumbnailEntry get(const Key& key);
    void put(const Key& key, const ThumbnailEntry& entry);

    const text::FastString& ownFolder() const { return _ownFolder; }
    const text::FastString& shippedFolder() const { return _shippedFolder; }

private:
    struct KeyLess
    {
        bool operator()(const Key& a, const Key& b) const { return std::memcmp(a.bytes, b.bytes, 16) < 0; }
    };

    text::FastString path(const text::FastString& folder, const Key& key, const char* extension) const;
    void ensureOwnFolder() const;

    sync::Mutex _mutex;
    std::map<Key, ThumbnailEntry, KeyLess> _entries;
    text::FastString _ownFolder;
    text::FastString _shippedFolder;
    LoadFunction _load;
    SaveFunction _save;
};

} // namespace oru::filtermodule

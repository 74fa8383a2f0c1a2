/*
 * Stores thumbnails by key in memory, in a shipped folder that is only read, and in an own folder
 * that put writes. On disk each one is a pair of files named after the key: a .jpg with the image
 * and a .size with the two sides. get needs both files, while contains looks for the .jpg alone. A
 * failed get returns a default entry and stores nothing, so the next call tries the disk again.
 * The load and save callbacks run with the mutex held, so a slow one holds up other threads.
 */
#include "filtermodule/ThumbnailCache.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "filesystem/FSOperations.h"
#include "filesystem/RandomAccessFile.h"

namespace oru::filtermodule {

using text::FastString;

namespace {

// Sides beyond this come from a damaged file, not from a texture; they would make the texture
// map build pyramids without end.
constexpr int32_t MaxTextureSide = 1 << 20;

// Writes the lowest byte first whatever the machine's byte order, so size files can move between
// machines: 300 becomes 44, 1, 0, 0.
void packInt32(int32_t v, uint8_t out[4])
{
    const uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<uint8_t>(u >> (8 * i));
}

int32_t unpackInt32(const uint8_t in[4])
{
    uint32_t u = 0;
    // Each byte is widened to unsigned before the shift; as a plain int, a high byte shifted by 24
    // could run into the sign bit.
    for (int i = 0; i < 4; ++i)
        u |= uint32_t(in[i]) << (8 * i);
    return static_cast<int32_t>(u);
}

} // namespace

ThumbnailCache::ThumbnailCache(const FastString& folder, LoadFunction load, SaveFunction save,
                               const FastString& resourceFolder)
    : _ownFolder(filesystem::join(folder, FastString("texture_thumbnail_cache"))),
      _shippedFolder(filesystem::join(filesystem::join(resourceFolder, FastString("textures")),
                                      FastString("texture_thumbnail_cache"))),
      _load(std::move(load)), _save(std::move(save))
{
}

FastString ThumbnailCache::path(const FastString& folder, const Key& key, const char* extension) const
{
    return filesystem::join(folder, FastString((key.toString() + extension).c_str()));
}

// Called by contains and put rather than the constructor, so creating a cache touches no disk. get
// does without it, since a missing folder just means no file.
void ThumbnailCache::ensureOwnFolder() const
{
    if (!filesystem::exists(_ownFolder))
        filesystem::createDirectories(_ownFolder);
}

bool ThumbnailCache::contains(const Key& key)
{
    sync::ScopedLock lock(_mutex);
    if (_entries.count(key))
        return true;
    if (filesystem::exists(path(_shippedFolder, key, ".jpg")))
        return true;
    ensureOwnFolder();
    return filesystem::exists(path(_ownFolder, key, ".jpg"));
}

ThumbnailEntry ThumbnailCache::get(const Key& key)
{
    sync::ScopedLock lock(_mutex);
    auto it = _entries.find(key);
    if (it != _entries.end())
        return it->second;

    FastString folder;
    // A shipped file wins over an own one with the same key, so what put stored for such a key is
    // returned only while it is in the map.
    if (filesystem::exists(path(_shippedFolder, key, ".jpg")))
        folder = _shippedFolder;
    else if (filesystem::exists(path(_ownFolder, key, ".jpg")))
        folder = _ownFolder;
    else
        return ThumbnailEntry();

    const FastString imagePath = path(folder, key, ".jpg");
    // An empty load function is treated like a failed load.
    imaging::ImageSource::Ptr source = _load.empty() ? imaging::ImageSource::Ptr() : _load(imagePath);
    if (!source) {
        ORU_LOG(debug::LogError, "Tried to load '%*' but failed") % imagePath;
        return ThumbnailEntry();
    }
    ThumbnailEntry entry;
    entry.image = imaging::Image::create(source);

    // Read from the folder that supplied the image, so a pair is never mixed from both.
    const FastString sizePath = path(folder, key, ".size");
    filesystem::RandomAccessFileStd file;
    if (!file.open(sizePath, filesystem::RandomAccessFileStd::ReadOnly)) {
        ORU_LOG(debug::LogError, "Could not open %*") % sizePath;
        ORU_ASSERT(false);
        return ThumbnailEntry();
    }
    uint8_t w[4], h[4];
    const bool complete = file.read(4, w) == 4 && file.read(4, h) == 4;
    entry.size = math::Vec2i(unpackInt32(w), unpackInt32(h));
    // Both limits are inclusive: sides from 1 to 1048576 pass, zero and negative ones do not.
    const bool sane = entry.size.x >= 1 && entry.size.y >= 1 && entry.size.x <= MaxTextureSide &&
                      entry.size.y <= MaxTextureSide;
    if (!complete || !sane) {
        ORU_LOG(debug::LogError, "Could not read %*") % sizePath;
        return ThumbnailEntry();
    }
    _entries[key] = entry;
    return entry;
}

void ThumbnailCache::put(const Key& key, const ThumbnailEntry& entry)
{
    sync::ScopedLock lock(_mutex);
    // The map is filled before any file work, so get serves the entry from memory even if writing
    // fails.
    _entries[key] = entry;
    ensureOwnFolder();

    const FastString imagePath = path(_ownFolder, key, ".jpg");
    if (filesystem::exists(imagePath))
        filesystem::removeAll(imagePath);
    if (!_save.empty())
        _save(SaveRequest{imagePath, entry.image});

    const FastString sizePath = path(_ownFolder, key, ".size");
    // The old file goes first because the open below asks for a new one.
    if (filesystem::exists(sizePath))
        filesystem::removeAll(sizePath);
    filesystem::RandomAccessFileStd file;
    if (!file.open(sizePath, filesystem::RandomAccessFileStd::CreateNew)) {
        ORU_LOG(debug::LogError, "Could not open %*") % sizePath;
        ORU_ASSERT(false);
        return;
    }
    uint8_t w[4], h[4];
    // Width, then height, four bytes each, is the layout get reads; change both together.
    packInt32(entry.size.x, w);
    packInt32(entry.size.y, h);
    if (file.write(4, w) != 4 || file.write(4, h) != 4)
        ORU_LOG(debug::LogError, "ThumbnailCache: could not write");
}

} // namespace oru::filtermodule

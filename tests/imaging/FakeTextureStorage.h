#pragma once
// Stand-in for the GPU texture storage: a kind in memory area 2 that holds one pixel format,
// reads back into a raw storage and is made from a raw storage. Counts what the tile asks of it.

#include <atomic>
#include <vector>

#include "WorkerRelease.h"
#include "imaging/ImageData.h"
#include "imaging/ImageFormatRegistry.h"
#include "imaging/ImageStorageManager.h"
#include "imaging/ImageTile.h"
#include "imaging/RawImageStorage.h"

namespace oru::imaging::test {

class FakeTextureStorage : public ImageStorage {
public:
    static inline std::atomic<int> readBacks{0};
    static inline std::atomic<int> createdFromRaw{0};

    FakeTextureStorage(math::Vec2i size, PixelFormat pf, const util::WeakPtr<ImageTile>& parent, std::uint8_t value = 0)
        : ImageStorage(parent), _size(size), _pf(pf), _value(value)
    {
    }

    // Made and recorded with the manager in one step, as the GPU kind does.
    static Ptr make(math::Vec2i size, PixelFormat pf, const util::WeakPtr<ImageTile>& parent, std::uint8_t value = 0)
    {
        Ptr p = (new FakeTextureStorage(size, pf, parent, value))->selfPointer();
        ImageStorageManager::instance()->addStorage(text::FastString(TextureStorageTypeName), p, pf,
                                                    bufferSize(size.x, size.y, pf));
        return p;
    }

    PixelFormat getCurrentPixelFormat() const override { return _pf; }
    std::int32_t width() const override { return _size.x; }
    std::int32_t height() const override { return _size.y; }
    std::uint64_t memoryConsumption() const override { return bufferSize(_size.x, _size.y, _pf); }
    const char* storageTypeName() const override { return TextureStorageTypeName; }

    // Reads back as RGBA8 filled with the storage's value.
    util::SharedPtr<RawImageStorage> readBack(PixelFormat, const util::SharedPtr<RawImageStorage>&) override
    {
        ++readBacks;
        auto raw = util::staticPointerCast<RawImageStorage>((new RawImageStorage(_size.x, _size.y, _parent))->selfPointer());
        auto data = ImageData<std::uint8_t, 4>::createShared(_size.x, _size.y);
        for (int y = 0; y < _size.y; ++y)
            for (int x = 0; x < _size.x * 4; ++x)
                data->line(y)[x] = _value;
        raw->setDataRGBA8(data);
        return raw;
    }

private:
    math::Vec2i _size;
    PixelFormat _pf;
    std::uint8_t _value;
};

class FakeTextureHandler : public ImageStorageHandler {
public:
    bool supportsReadBack() const override { return true; }
    ImageStorage::Ptr createFromRawStorage(const util::SharedPtr<RawImageStorage>& raw, PixelFormat format,
                                           const util::WeakPtr<ImageTile>& parent, const ImageTileParams&) override
    {
        ++FakeTextureStorage::createdFromRaw;
        return FakeTextureStorage::make(math::Vec2i(raw->width(), raw->height()), format, parent);
    }
};

// Registers the fake kind once per registry and manager.
inline void registerFakeTexture()
{
    const text::FastString name(TextureStorageTypeName);
    if (!isImageFormatRegistered(name))
        registerImageFormat(new FakeTextureHandler, name);
    ImageStorageManager::instance()->registerStorageType(name, 2);
}

} // namespace oru::imaging::test

#include <gtest/gtest.h>

namespace oru::imaging::test {

// Each test gets a fresh storage manager with the fake texture kind in area 2.
class StorageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An earlier test's workers may still be letting go of its tiles.
        letWorkersFinishReleasing();
        ImageStorageManager::releaseInstance();
        ImageStorageManager::instance();
        registerFakeTexture();
    }
    void TearDown() override
    {
        ImageStorageManager::setGLThreadQuery(nullptr);
        letWorkersFinishReleasing();
        ImageStorageManager::releaseInstance();
    }
    ImageStorageManager& manager() { return *ImageStorageManager::instance(); }
};

} // namespace oru::imaging::test

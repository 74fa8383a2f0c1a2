#pragma once
// Texture images by name, as pyramids at the texture's own size, at 1024 x 1024 or at the size of
// the image being edited (optionally turned to its orientation). Finished pyramids stay in a small
// weak cache; thumbnails of every texture loaded are kept in memory and on disk, so a lazily scaled
// stand-in of any texture can be made without reading its file. Reading and writing image files
// and the colour handling are left to a subclass.

#include "icc/ColorProfile.h"
#include "imaging/Image.h"
#include "imaging/ImagePyramid.h"
#include "imaging/ImageSource.h"
#include "math/Vec.h"
#include "text/FastString.h"
#include "util/Function.h"
#include "util/SharedPtr.h"

#include <cstdint>
#include <vector>

namespace oru::filtermodule {

enum TextureMode : int32_t
{
    FullSize = 1,
    Square1024 = 2,
    FullSizeOriented = 3,
    TargetSize = 4,
    TargetSizeOriented = 5,
    SingleImage = 6,
};

struct TextureKey
{
    text::FastString name;
    int32_t mode = 0;

    bool operator<(const TextureKey& other) const
    {
        if (name != other.name)
            return name < other.name;
        return mode < other.mode;
    }
};

class DynamicTextureMap
{
public:
    using ProgressFunction = util::Function1<void, double>;
    struct LoadedImage
    {
        imaging::ImageSource::Ptr source; // empty when the file was not read
        icc::ColorProfile::Ptr profile;   // may be empty
    };

    static constexpr int32_t ThumbnailSide = 128;
    static constexpr int32_t SquareSide = 1024;
    static constexpr uint64_t TextureCacheCapacity = 4;

    // Thumbnails go to `cacheFolder` joined with "texture_thumbnail_cache". Touches no file.
    explicit DynamicTextureMap(const text::FastString& cacheFolder);
    DynamicTextureMap(const DynamicTextureMap&) = delete;
    DynamicTextureMap& operator=(const DynamicTextureMap&) = delete;
    virtual ~DynamicTextureMap();

    // Only the first size is used; the oriented and target-size modes need one.
    void setTargetSizes(std::vector<math::Vec2i> sizes);
    std::vector<math::Vec2i> targetSizes() const;
    bool hasThumbnailFolder() const;

    // A bare name is a file of the textures folder; a relative path is taken inside that folder,
    // never the current directory; an absolute path is used as it is. Never empty for a mode from
    // 1 to 6: a texture that cannot be had gives the red missing-texture pyramid with found false.
    // Without thumbnails the call belongs on the GUI thread.
    imaging::ImagePyramid::Ptr getTexture(const text::FastString& name, int32_t mode, bool useThumbnails,
                                          bool colorManaged, bool& found);

    // The path a texture name stands for; empty for a name that would leave the textures folder.
    static text::FastString resolveTexturePath(const text::FastString& name);
    // Size of the stored thumbnail of a texture of the given size.
    static math::Vec2i thumbnailSize(math::Vec2i textureSize);
    // The given size, then halvings rounded up, down to 1 x 1.
    static std::vector<math::Vec2i> pyramidLevelSizes(math::Vec2i size);
    // Width and height swapped, pixel (x, y) from (y, x); RGB8, RGBA8, RGB16, RGBA16, RGB32F and
    // RGBA32F. Other formats are reported and give the image unturned.
    static imaging::Image::Ptr transpose(const imaging::Image::Ptr& image);
    // 256 x 256 RGBA8 of (240, 20, 40, 255), one tile.
    static imaging::Image::Ptr missingTextureImage();

protected:
    virtual LoadedImage loadImage(const ProgressFunction& progress, const text::FastString& path) = 0;
    virtual void saveImage(const text::FastString& path, const imaging::Image::Ptr& image) = 0;
    virtual imaging::Image::Ptr convertToWorkingSpace(const imaging::Image::Ptr& image,
                                                      const icc::ColorProfile::Ptr& profile) = 0;
    virtual float workingGamma() = 0;

private:
    struct Private;
    class LoadProgress;

    imaging::ImagePyramid::Ptr runLoad(const text::FastString& name, const text::FastString& path, int32_t mode,
                                       bool colorManaged, bool thumbnailOnly, bool& found);
    imaging::ImagePyramid::Ptr loadJob(const text::FastString& name, const text::FastString& path, int32_t mode,
                                       bool turn, bool colorManaged, LoadProgress* progress, bool thumbnailOnly,
                                       bool& found);
    imaging::Image::Ptr readTexture(const text::FastString& name, const text::FastString& path, bool colorManaged,
                                    LoadProgress* progress, bool& found);
    imaging::ImagePyramid::Ptr textureFromThumbnail(const text::FastString& name, int32_t mode);
    imaging::ImagePyramid::Ptr fallbackPyramid(int32_t mode) const;
    bool needsTurn(math::Vec2i size) const;

    util::SharedPtr<Private> _d;
};

} // namespace oru::filtermodule

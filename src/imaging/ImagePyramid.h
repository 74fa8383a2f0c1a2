#pragma once
// An ordered list of images, level 0 the largest: a full pyramid halving down to 1 x 1, a single
// image, or an unchecked list. Fixed once made.

#include <cstdint>
#include <vector>

#include "imaging/Image.h"
#include "util/SharedPtr.h"

namespace oru::imaging {

class ImagePyramid {
public:
    using Ptr = util::SharedPtr<ImagePyramid>;
    using ImageList = std::vector<Image::Ptr>;
    enum Kind : int { SingleImage = 0, Pyramid = 1, ImageListKind = 2 };

    static Ptr fromLevels(const ImageList& images);
    static Ptr fromImageList(const ImageList& images);
    static Ptr fromImage(const Image::Ptr& image);

    std::int32_t levelCount() const { return static_cast<std::int32_t>(_levels.size()); }
    // A level beyond the last gives the last (smallest) one.
    Image::Ptr getLevel(std::int32_t i) const;
    int kind() const { return _kind; }
    bool isSingleImage() const { return _kind == SingleImage; }
    bool isPyramid() const { return _kind == Pyramid; }
    bool isImageList() const { return _kind == ImageListKind; }
    PixelFormat pixelFormat() const;
    void cancelAllTileRequests();

private:
    ImagePyramid(const ImageList& levels, int kind) : _levels(levels), _kind(kind) {}

    ImageList _levels;
    int _kind;
};

} // namespace oru::imaging

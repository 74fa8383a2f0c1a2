#pragma once
// Schedules preset thumbnails: renders a preset on the mini image of the current photograph on the
// default pool, one job at a time and only while the preview computes no tiles, crops the thumbnail
// box out of the middle and posts the result to the preset on the GUI thread. Jobs hold the
// calculator's state and the preset weakly.

#include "imaging/Image.h"
#include "imaging/ImagePyramid.h"
#include "math/Vec.h"
#include "plugin/common/stylebrowser/IPresetImageProvider.h"
#include "util/Function.h"
#include "util/SharedPtr.h"
#include "util/Signal.h"

namespace oru::icc {
class ColorProfile;
}

namespace oru::plugin_common {

class Preset;
class ScreenScaledImage;

// What a thumbnail is rendered from: the photograph's preset preview (level 0 is the mini image),
// the pyramid of the same size that feeds the filters, its named extra inputs, and the preview images
// that thumbnails wait for.
struct PresetThumbnailInput
{
    imaging::Image::Ptr miniImage;
    imaging::ImagePyramid::Ptr inputPyramid;
    IPresetImageProvider::PyramidMap imageDataMap;
    util::SharedPtr<const icc::ColorProfile> outputProfile;
    std::vector<util::WeakPtr<ScreenScaledImage>> previewImages;
};

class PresetImageCalculator
{
public:
    // Answers the current photograph's input; empty miniImage without a photograph.
    using InputSource = util::Function0<PresetThumbnailInput>;

    explicit PresetImageCalculator(const util::SharedPtr<IPresetImageProvider>& provider,
                                   double resolutionScale = 1.0);
    PresetImageCalculator(const PresetImageCalculator&) = delete;
    PresetImageCalculator& operator=(const PresetImageCalculator&) = delete;
    ~PresetImageCalculator();

    // Where the mini image comes from; set by the left panel (the image handler) or a test.
    void setInputSource(const InputSource& source);
    void requestImage(const util::WeakPtr<Preset>& preset);
    // Device pixels; (0, 0) before the first image.
    math::GenVec<double, 2> thumbnailSize() const;
    void updateMiniImage();
    void stop();

    // The box in logical pixels.
    util::Signal<math::GenVec<double, 2>> thumbnailSizeChanged;

    // The thumbnail box for a mini image of w x h device pixels at the display scale s.
    static math::GenVec<double, 2> boxSize(double w, double h, double s);
    // The centred crop of an image of the size for the box; the whole image when it is smaller.
    static math::Recti cropRect(const math::Vec2i& imageSize, const math::GenVec<double, 2>& box);

    struct Impl;

private:
    util::SharedPtr<Impl> _impl;
};

} // namespace oru::plugin_common

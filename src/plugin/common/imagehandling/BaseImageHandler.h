#pragma once
// Every image of one editing run: the opened file, the input pyramids the filters read (full,
// screen and preset size, with their alpha split off), the named images the filter graphs may use,
// the result images of the module stack and of the comparison stack, and the two screen-scaled
// images that the preview draws. Built once per opened image while the GUI is blocked; rebuilt
// results on every change of a module list. Everything that changes it runs on the GUI thread.

#include "imaging/Image.h"
#include "imaging/ImagePyramid.h"
#include "math/Vec.h"
#include "plugin/common/io/ImageFileAbstraction.h"
#include "text/FastString.h"
#include "util/Function.h"
#include "util/SharedPtr.h"

#include <map>
#include <memory>
#include <vector>

namespace oru::filtermodule {
class DynamicTextureMap;
class IFilterModule;
} // namespace oru::filtermodule
namespace oru::imgio {
class Metadata;
}

namespace oru::plugin_common {

class ScreenScaledImage;

class BaseImageHandler
{
public:
    using Ptr = util::SharedPtr<BaseImageHandler>;
    using ImageList = std::vector<imaging::Image::Ptr>;
    using PyramidList = std::vector<imaging::ImagePyramid::Ptr>;
    using ModuleList = std::vector<util::SharedPtr<filtermodule::IFilterModule>>;
    struct SizeOrder
    {
        bool operator()(const math::Vec2i& a, const math::Vec2i& b) const
        {
            return a.x != b.x ? a.x < b.x : a.y < b.y;
        }
    };
    using NamedPyramids = std::map<text::FastString, imaging::ImagePyramid::Ptr>;
    using ImageDataMap = std::map<math::Vec2i, NamedPyramids, SizeOrder>;
    using Progress = util::Function1<void, double>;
    // Picking an image for a size: the largest that fits inside it, or the smallest that covers it.
    enum PickMode : int
    {
        LargestInside = 1,
        SmallestCovering = 2,
    };

    BaseImageHandler(const BaseImageHandler&) = delete;
    BaseImageHandler& operator=(const BaseImageHandler&) = delete;
    virtual ~BaseImageHandler();

    // An empty handler.
    static Ptr create();
    // preferredSize and the scale come from computePreferredSize and computeScreenScale.
    static Ptr create(const ImageFileAbstraction::Ptr& file, const math::Vec2i& preferredSize, double scaleX,
                      double scaleY);

    // The level-0 sizes that create() gives the full, screen and preset pyramids of an image of
    // this size, known before it is set up. A set-up that rounds differently makes other sizes:
    // callers check them against getInputPyramids().
    static std::vector<math::Vec2i> inputSizesFor(const math::Vec2i& imageSize, const math::Vec2i& preferredSize,
                                                  double scaleX, double scaleY);

    // Full, screen, preset.
    PyramidList getInputPyramids() const;
    ImageList getAllInputImages() const;
    imaging::Image::Ptr getPresetImage() const;
    imaging::ImagePyramid::Ptr getPresetAlphaPyramid() const;
    math::Vec2i getOriginalImageSize() const;
    // Virtual so that the layers below reach it without linking this one.
    virtual imaging::Image::Ptr getResultImageForSize(double width, double height, int mode) const;
    imaging::Image::Ptr getInputImageForSize(double width, double height, int mode) const;
    // The screen's results first, the largest input image last.
    ImageList getResultImages() const;
    ImageList getComparisonResultImages() const;

    // Created on first use. Virtual so that the layers below reach it without linking this one.
    virtual util::SharedPtr<ScreenScaledImage> getScreenScaledImage();
    virtual util::SharedPtr<ScreenScaledImage> getOtherScreenScaledImage();

    // A snapshot: safe to call from a pool job while the GUI thread replaces the data.
    ImageDataMap getInputImageData() const;
    void setInputImageData(const ImageDataMap& data);
    void addInputImageData(const ImageDataMap& data);

    void setFilterModules(const ModuleList& modules);
    void setComparisonFilterModules(const ModuleList& modules);

    text::FastString getSaveFileName() const;
    void setSaveFileName(const text::FastString& fileName);
    util::SharedPtr<imgio::Metadata> getMetadata() const;
    // The dynamic texture map over the product's per-user folder, sized for the three inputs.
    util::SharedPtr<filtermodule::DynamicTextureMap> getTextureMap() const;
    // Empty without results. Switches the control points' inking off on the live modules.
    ImageFileAbstraction::Ptr createSaveImageFile();

    // The ordered-list helpers the handler is built from.
    static imaging::Image::Ptr pickImageForSize(const ImageList& images, double width, double height, int mode);
    static ImageList mergeLevels(const imaging::ImagePyramid::Ptr& first, const ImageList& second);
    static ImageList mergeLevels(const imaging::ImagePyramid::Ptr& first, const imaging::ImagePyramid::Ptr& second);

protected:
    // Test doubles derive from the handler; everybody else calls create.
    BaseImageHandler();

private:
    struct Impl;

    // Runs the job through the GUI-blocking performer, or here when there is none.
    static void perform(const char* title, const util::Function0<void>& job);
    // The text of the running blocking job; callable from its thread.
    static void showStep(const char* title);
    void setImage(const ImageFileAbstraction::Ptr& file, const math::Vec2i& preferredSize, double scaleX,
                  double scaleY);
    void createPresetImagePyramid(const Progress& progress, double scaleX, double scaleY);
    void splitAlphaAndRegister(imaging::ImagePyramid::Ptr& pyramid, imaging::ImagePyramid::Ptr& alpha);
    ImageList computeResults(const ModuleList& modules) const;
    void rebuildResults();
    void rebuildComparisonResults();
    void setUpScreenScaledImage();
    void setUpOtherScreenScaledImage();
    void clearImages();
    void cancelScreenWork();

    std::unique_ptr<Impl> _impl;
};

} // namespace oru::plugin_common

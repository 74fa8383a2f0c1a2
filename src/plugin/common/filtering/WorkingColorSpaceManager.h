#pragma once
// The one place that knows in which colour space the filters compute and in which one their results
// leave the filter chain, and the gamma under which images are scaled. One per application, found
// through a weak static reference.

#include "icc/ColorProfile.h"
#include "imaging/Image.h"
#include "imaging/ImagePyramid.h"
#include "imaging/PixelFormat.h"
#include "util/SharedPtr.h"

namespace oru::filtering {
class FilterSelfReference;
}

namespace oru::plugin_common {

class WorkingColorSpaceManager
{
public:
    using Ptr = util::SharedPtr<WorkingColorSpaceManager>;

    WorkingColorSpaceManager(const WorkingColorSpaceManager&) = delete;
    WorkingColorSpaceManager& operator=(const WorkingColorSpaceManager&) = delete;
    virtual ~WorkingColorSpaceManager();

    // Makes a manager with empty colour state and registers it.
    static Ptr create();
    // A live pointer other than the registered one replaces it; answers the registered reference.
    static util::WeakPtr<WorkingColorSpaceManager>
    instance(const util::WeakPtr<WorkingColorSpaceManager>& manager = util::WeakPtr<WorkingColorSpaceManager>())
    {
        static util::WeakPtr<WorkingColorSpaceManager> s_instance;
        if (!manager.expired() && manager.lock() != s_instance.lock())
            s_instance = manager;
        return s_instance;
    }
    // Registers a manager made by a subclass.
    static void setInstance(const Ptr& manager) { instance(manager); }

    // An RGBA filter input format is replaced by its RGB form (and reported): alpha is no working
    // colour space.
    void setupWorkingColorSpace(const icc::ColorProfile::Ptr& workingProfile, imaging::PixelFormat inputPixelFormat,
                                const icc::ColorProfile::Ptr& filterOutputProfile,
                                const icc::ColorProfile::Ptr& outputProfile, imaging::PixelFormat outputPixelFormat);
    void setupOutput(const icc::ColorProfile::Ptr& outputProfile, imaging::PixelFormat outputPixelFormat);

    // The texture maps below this layer reach these two through the registered pointer, so they
    // stay virtual.
    virtual imaging::Image::Ptr convertFromInputToWorkingColorSpace(const imaging::Image::Ptr& image,
                                                                    const icc::ColorProfile::Ptr& inputProfile,
                                                                    bool keepAlpha);
    // 1.8 unless set otherwise.
    virtual float gamma() const { return _gamma; }

    imaging::ImagePyramid::Ptr convertFromWorkingColorSpaceToOutput(const imaging::ImagePyramid::Ptr& pyramid);

    void setGamma(float gamma) { _gamma = gamma; }
    bool setupWorkingColorSpaceFromImage() const { return _setupFromImage; }
    void setSetupWorkingColorSpaceFromImage(bool flag) { _setupFromImage = flag; }
    bool setupOutputFromImage() const { return _setupOutputFromImage; }
    void setSetupOutputFromImage(bool flag) { _setupOutputFromImage = flag; }

    icc::ColorProfile::Ptr filterInputColorProfile() const { return _filterInputColorProfile; }
    imaging::PixelFormat filterInputPixelFormat() const { return _filterInputPixelFormat; }
    icc::ColorProfile::Ptr filterOutputColorProfile() const { return _filterOutputColorProfile; }
    icc::ColorProfile::Ptr outputColorProfile() const { return _outputColorProfile; }
    imaging::PixelFormat outputPixelFormat() const { return _outputPixelFormat; }

    // The filter that converts images of format `format` from `from` to `to` ending in `target`;
    // empty when none is needed or it cannot be built.
    static util::SharedPtr<filtering::FilterSelfReference> createConversionFilter(imaging::PixelFormat format,
                                                                                const icc::ColorProfile::Ptr& from,
                                                                                const icc::ColorProfile::Ptr& to,
                                                                                imaging::PixelFormat target);

protected:
    WorkingColorSpaceManager();

private:
    icc::ColorProfile::Ptr _filterInputColorProfile;
    imaging::PixelFormat _filterInputPixelFormat = imaging::PfInvalid;
    icc::ColorProfile::Ptr _filterOutputColorProfile;
    icc::ColorProfile::Ptr _outputColorProfile;
    imaging::PixelFormat _outputPixelFormat = imaging::PfInvalid;
    float _gamma = 1.8f;
    bool _setupFromImage = false;
    bool _setupOutputFromImage = true;
};

} // namespace oru::plugin_common

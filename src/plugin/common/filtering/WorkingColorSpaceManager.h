#pragma once
// Knows the colour space the filters compute in and the gamma under which images are scaled;
// reached through a weak static reference. Declared here as far as the texture maps need it; the
// image-handling subsystem implements it.

#include "icc/ColorProfile.h"
#include "imaging/Image.h"
#include "util/SharedPtr.h"

namespace oru::plugin_common {

class WorkingColorSpaceManager
{
public:
    WorkingColorSpaceManager() = default;
    WorkingColorSpaceManager(const WorkingColorSpaceManager&) = delete;
    WorkingColorSpaceManager& operator=(const WorkingColorSpaceManager&) = delete;
    virtual ~WorkingColorSpaceManager() = default;

    // Empty when none is registered or it is gone.
    static util::WeakPtr<WorkingColorSpaceManager> instance() { return slot(); }
    static void setInstance(const util::SharedPtr<WorkingColorSpaceManager>& manager) { slot() = manager; }

    virtual imaging::Image::Ptr convertFromInputToWorkingColorSpace(const imaging::Image::Ptr& image,
                                                                    const icc::ColorProfile::Ptr& inputProfile,
                                                                    bool keepAlpha) = 0;
    // 1.8 unless set otherwise.
    virtual float gamma() const = 0;

private:
    static util::WeakPtr<WorkingColorSpaceManager>& slot()
    {
        static util::WeakPtr<WorkingColorSpaceManager> s_instance;
        return s_instance;
    }
};

} // namespace oru::plugin_common

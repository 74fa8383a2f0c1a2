#pragma once
// The before/after layout of the edit pane, as far as the application base uses it: its family
// (0 single view, 1 split view, 2 side by side) and a new mode of another family built from it.
// The image-view module implements it and registers the maker of the single-view mode.

#include "util/Function.h"
#include "util/SharedPtr.h"

namespace oru::plugin_common {

class PreviewMode
{
public:
    using Maker = util::Function0<util::SharedPtr<PreviewMode>>;

    virtual ~PreviewMode() = default;

    virtual int family() const = 0;
    // A new mode of the family that keeps this one's orientation; other values give single view.
    virtual util::SharedPtr<PreviewMode> modeOfFamily(int family) const = 0;

    // A new single-view mode; empty until a maker is registered.
    static util::SharedPtr<PreviewMode> makeSinglePreviewMode()
    {
        const Maker& maker = singleModeMaker();
        return maker ? maker() : util::SharedPtr<PreviewMode>();
    }
    static void setSinglePreviewModeMaker(const Maker& maker) { singleModeMaker() = maker; }

private:
    static Maker& singleModeMaker()
    {
        static Maker maker;
        return maker;
    }
};

} // namespace oru::plugin_common

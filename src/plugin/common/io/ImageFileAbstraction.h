#pragma once
// One image file as the editor holds it: where it lives (also where a result is saved), its pixels,
// its metadata and its colour profile (empty when none was found).

#include "icc/ColorProfile.h"
#include "imaging/Image.h"
#include "text/FastString.h"
#include "util/SharedPtr.h"

namespace oru::imgio {
class Metadata;
}

namespace oru::plugin_common {

struct ImageFileAbstraction
{
    using Ptr = util::SharedPtr<ImageFileAbstraction>;

    text::FastString fileName;
    imaging::Image::Ptr image;
    util::SharedPtr<imgio::Metadata> metadata;
    icc::ColorProfile::Ptr colorProfile;
};

} // namespace oru::plugin_common

#pragma once

#include "imgio/ProfileOpener.h"

namespace oru::metadata {
class MetaDataParser;
}

namespace oru::imgio {

// The profile an image's metadata asks for: the embedded one first, then the EXIF
// interoperability index, then the EXIF colour space; empty when nothing applies.
ColorProfilePtr getProfileFromMetadata(const metadata::MetaDataParser& parser);

} // namespace oru::imgio

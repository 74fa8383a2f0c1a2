#pragma once
// PNG output of convert_file: 8 or 16 bits per channel RGB or RGBA, the ICC profile as an iCCP chunk and
// the metadata as the file's XMP packet, written through a temporary twin.

#include <string>

#include "imaging/Image.h"
#include "imgio/ImageLoaderInterface.h"
#include "util/Function.h"

namespace convert_file {

// 0 on success, -1 when the target cannot be written; write errors throw ImageIOException.
int savePng(const oru::imaging::Image::Ptr& image, const oru::imgio::ColorProfilePtr& profile,
            const oru::imgio::MetadataPtr& metadata, const std::string& path, bool sixteenBit,
            bool alpha, oru::util::Function1<void, double> progress);

} // namespace convert_file

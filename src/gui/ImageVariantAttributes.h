#pragma once
// The attributes every image variant of a style element may carry: the image file, the part of it
// to use and the scale it is drawn for.

#include "math/Rect.h"
#include "text/FastString.h"

namespace oru::gui {

struct ImageVariantAttributes
{
    text::FastString img;
    bool hasImg = false;
    math::Recti subrect;
    double factor = 1.0;

    // Takes the attribute when it is one of these three; false for any other key.
    bool take(const text::FastString& key, const text::FastString& value);
};

} // namespace oru::gui

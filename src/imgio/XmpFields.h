#pragma once

// What a photographer wrote, kept when the XMP helper cannot do the whole of a packet or a write:
// title, description, rights, creator, keywords, rating, label, GPS and location, and the properties
// that fill the EXIF and IPTC blocks.

#include "imgio/XmpFrames.h"

#include <string>
#include <vector>

namespace oru::metadata {

// One property of a packet as the property map holds it: a list's items, or one text (an
// alternative's default language).
struct XmpField
{
    std::string name;
    std::vector<std::string> items;
    PropertyCut cut;
};

// The photographer's fields of `packet`, from one pass of a streaming parser that builds no tree and
// keeps no more than the bounds of one property; a packet it cannot read gives what came before the
// fault. Packets never declare a document type: one that does is read no further.
std::vector<XmpField> readPhotographersFields(const std::string& packet);

// Whether a property of the map is one a smaller write keeps: the fields above, and what the EXIF
// and IPTC blocks are made of.
bool isPhotographersProperty(const std::string& name);

} // namespace oru::metadata

#pragma once

// What a photographer wrote, kept when the XMP helper cannot do the whole of a packet or a write:
// title, description, rights, creator, keywords, rating, label, GPS and location, and the properties
// that fill the EXIF and IPTC blocks.

#include "metadata/XmpFrames.h"

#include <string>
#include <vector>

namespace oru::metadata {

// One property of a packet as the property map holds it: a list's items, one text, or the texts of
// an alternative in several languages with their `languages` beside them (the default first, as the
// XMP toolkit orders them); `cut` says what the bounds left out of it.
struct XmpField
{
    std::string name;
    std::vector<std::string> items;
    std::vector<std::string> languages;
    PropertyCut cut;
    // Some of its items (or languages) use an entity of the document type and are not among them.
    bool partial = false;
};

// The photographer's fields of `packet`, from one pass of a streaming parser that builds no tree,
// expands no entity a packet declares in its document type (a text that uses one is not kept) and
// keeps no more than the bounds of one property; a field past them comes with no items and its cut.
// A packet that names a prefix it never declares is read again with the prefixes as written; one it
// cannot read gives what came before the fault.
std::vector<XmpField> readPhotographersFields(const std::string& packet);

// Whether the field is a text in several languages, which the property map holds as the tree that a
// read of the packet gives (XmpFrames.h).
bool isLanguageTree(const XmpField& field);
std::vector<XmpNode> languageTree(const XmpField& field);

// Whether a property of the map is one a smaller write keeps: the fields above, and what the EXIF
// and IPTC blocks are made of.
bool isPhotographersProperty(const std::string& name);

} // namespace oru::metadata

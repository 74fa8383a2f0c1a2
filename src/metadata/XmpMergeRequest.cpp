#include "metadata/MetaDataParser.h"

// The request that writes a map into a file through the XMP helper: each value as the frame of its
// kind, with the namespaces of its prefixes.

#include "metadata/TagTables.h"
#include "metadata/XmpFrames.h"
#include "metadata/XmpNamespaces.h"

#include <set>
#include <string>

namespace oru::metadata {

bool xmpMergeRequest(const PropertyMap& map, std::string& request, PropertyCuts& cuts, DroppedBytes* dropped)
{
    // A JPEG's extended packet's GUID names nothing in another file: the toolkit writes its own
    // where it splits a packet. Sub-seconds without their date have no place in XMP, which holds
    // them only within their date: a saver puts them into the EXIF block.
    static const std::set<std::string> skipped = {
        "exif:ThumbnailLength", "exif:ThumbnailOffset",      "tiff:ImageDescription",   "tiff:Copyright",
        "tiff:Artist",          "tiff:ImageWidth",           "tiff:ImageLength",        "xmpNote:HasExtendedXMP",
        "exif:SubSecTime",      "exif:SubSecTimeOriginal",   "exif:SubSecTimeDigitized"};
    static const std::set<std::string> langAlt = {"dc:rights", "dc:description", "xmpRights:UsageTerms"};
    // Simple texts although their tags hold several bytes ("0230").
    static const std::set<std::string> simple = {"exif:ExifVersion", "exif:FlashpixVersion"};
    static const std::set<std::string> bags = {"dc:subject",
                                               "photoshop:DocumentAncestors",
                                               "xmpMM:Pantry",
                                               "photoshop:SupplementalCategories",
                                               "lr:hierarchicalSubject",
                                               "xmpBJ:JobRef",
                                               "xmpMM:Ingredients",
                                               "xmpDM:contributedMedia",
                                               "xmpDM:markers"};
    static const std::set<std::string> seqs = {
        "dc:creator",           "Iptc4xmpCore:SubjectCode", "Iptc4xmpCore:Scene",
        "photoshop:TextLayers", "xmpMM:Versions",           "xmpMM:History",
        "xmpTPg:Colorants",     "xmpTPg:PlateNames",        "crs:ToneCurve"};
    bool result = true;
    cuts.clear();
    if (dropped)
        dropped->clear();
    std::set<std::string> prefixes;
    // A text from an EXIF or IPTC block that holds a byte XMP cannot carry goes into XMP without
    // it, and the caller names what it lost.
    auto clean = [dropped](const std::string& name, std::string text) {
        if (!holdsBytesXmpCannotCarry(text))
            return text;
        std::string kept;
        for (unsigned char c : text) {
            if (!xmpCannotCarry(c))
                kept += char(c);
            else if (dropped)
                (*dropped)[name].insert(c);
        }
        return kept;
    };
    // The toolkit writes the EXIF digitized date from xmp:CreateDate only.
    auto digitized = map.find("exif:DateTimeDigitized");
    if (digitized != map.end() && digitized->second.kind == ValueKind::Text && !map.count("xmp:CreateDate"))
        frames::append(request, frames::SetText, "xmp:CreateDate",
                       clean("xmp:CreateDate", digitized->second.text));
    for (const auto& [name, value] : map) {
        // The Windows texts have no place in XMP: a saver puts them into the EXIF block.
        if (skipped.count(name) || isWindowsText(name))
            continue;
        const std::string prefix = prefixOf(name);
        if (prefix.empty()) {
            result = false;
            continue;
        }
        prefixes.insert(prefix);
        const size_t slash = name.find('/');
        if (slash != std::string::npos && name.rfind(':') > slash)
            prefixes.insert(prefixOf(name.substr(slash + 1)));
        if (value.kind == ValueKind::Tree) {
            // A structure goes as the tree it was read as; its list keeps its first items whole.
            std::vector<XmpNode> nodes = value.nodes;
            PropertyCut cut;
            if (!keepTreeWithinBounds(nodes, cut))
                cuts[name] = cut;
            for (XmpNode& node : nodes) {
                node.value = clean(name, std::move(node.value));
                for (std::size_t at = node.path.find_first_of("/?"); at != std::string::npos;
                     at = node.path.find_first_of("/?", at + 1)) {
                    const std::size_t colon = node.path.find(':', at);
                    const std::size_t next = node.path.find_first_of("/[?", at + 1);
                    if (colon != std::string::npos && colon < next && colon > at + 1)
                        prefixes.insert(node.path.substr(at + 1, colon - at - 1));
                }
            }
            frames::appendTree(request, name, nodes);
            continue;
        }
        const int kind = kindOfName(name);
        // Only the default language's tag is no text: written, the toolkit would also file it into
        // the EXIF block's description or copyright.
        if (value.kind == ValueKind::Text && value.text == "x-default" &&
            (langAlt.count(name) || name == "dc:title"))
            continue;
        const bool text = simple.count(name) || langAlt.count(name);
        const bool isList = value.kind == ValueKind::List;
        char list = 0;
        if (!text && (bags.count(name) || kind == KindBag))
            list = frames::SetBag;
        else if (!text && (seqs.count(name) || kind == KindSeq || isList))
            list = frames::SetSeq;
        // Past the bounds a list keeps its first items and a text is left out, so that the toolkit's
        // export of a long list cannot hold up the save.
        PropertyCut cut;
        if (list != 0) {
            std::vector<std::string> items = isList ? value.items : std::vector<std::string>{value.text};
            if (!keepWithinBounds(items, cut))
                cuts[name] = cut;
            std::vector<std::string> kept;
            for (std::string& item : items)
                if (std::string cleaned = clean(name, std::move(item)); !cleaned.empty())
                    kept.push_back(std::move(cleaned));
            frames::appendList(request, list, name, kept);
            continue;
        }
        // A text the toolkit takes as one, whatever its items: a version's digits, a description.
        std::string whole = value.text;
        if (isList) {
            whole.clear();
            for (const std::string& item : value.items)
                whole += (whole.empty() || item.empty() ? "" : ", ") + item;
        }
        if (whole.size() > kMaxPropertyBytes)
            cuts[name] = PropertyCut{0, 1, whole.size()};
        else
            frames::append(request, langAlt.count(name) ? frames::SetLangAlt : frames::SetText, name,
                           clean(name, std::move(whole)));
    }
    for (const std::string& prefix : prefixes)
        if (std::string uri; learnedNamespace(prefix, uri))
            frames::append(request, frames::Namespace, prefix, uri);
    return result;
}

} // namespace oru::metadata

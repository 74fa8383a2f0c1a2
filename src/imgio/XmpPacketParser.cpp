#include "imgio/MetaDataParser.h"

// XMP packets, from a file or given as text; a packet the toolkit refuses is repaired where it can be.

#include "debug/Log.h"
#include "imgio/MetadataFormat.h"
#include "imgio/XMPInterface.h"
#include "imgio/XmpRepair.h"

#include <algorithm>
#include <memory>

namespace oru::metadata {

using binary_parse::ByteArrayCursor;

int MetaDataParser::readEmbeddedXmpPacket(const ByteArrayCursor& data, uint64_t position, uint64_t length)
{
    const int r = readXmpPacket(data, position, length);
    if (r != ParseBadXmp)
        return r;
    ORU_LOG(3, "XMP packet skipped: the XMP toolkit could not parse it");
    return 0;
}

namespace {

// A packet the toolkit refuses, rebuilt from what it can read; null when nothing can be kept.
std::unique_ptr<XMPInterface> repairedPacket(const std::string& text, const std::string& complaint)
{
    const XmpRepair repair = repairXmpPacket(text, [](const std::string& candidate) {
        XMPInterface probe;
        return probe.parse(candidate) == 0;
    });
    std::string dropped;
    for (const std::string& d : repair.dropped)
        dropped += (dropped.empty() ? "" : ", ") + d;
    auto xmp = std::make_unique<XMPInterface>();
    if (repair.packet.empty() || xmp->parse(repair.packet) != 0)
    {
        ORU_LOG(3, "XMP packet unreadable (%*), nothing kept (%*)") % complaint % dropped;
        return nullptr;
    }
    // Once per packet, with the toolkit's own words, which are kept off standard error.
    ORU_LOG(3, "XMP packet repaired (it could not be read as it stands: %*); left out: %*") % complaint %
        dropped;
    return xmp;
}

} // namespace

std::string MetaDataParser::leftOut() const
{
    std::string text = describeCuts(_properties.cuts());
    if (!_xmpLeftOut.empty())
        text += (text.empty() ? "" : "; ") + std::string("the XMP packet, as ") + _xmpLeftOut;
    return text;
}

int MetaDataParser::readXmpPacket(const ByteArrayCursor& data, uint64_t position, uint64_t length)
{
    if (length == 0)
        return 0;
    ByteArrayCursor c = data + position;
    uint64_t left = length;
    if (!c.ok())
        return ParseTruncated;
    // The packet starts at the first "<?" or "<x" that begins within `length` bytes (its second
    // byte may lie just past them). Searched in one copy: a cursor step per byte made a large block
    // without a packet cost seconds.
    {
        const uint64_t available = c.bytesLeft();
        const std::string head = c.substring(0, std::min(left + 1, available));
        const uint64_t starts = std::min(left, available);
        uint64_t at = 0;
        for (at = head.find('<'); at != std::string::npos && at < starts; at = head.find('<', at + 1))
            if (at + 1 < head.size() && (head[at + 1] == '?' || head[at + 1] == 'x'))
                break;
        if (at == std::string::npos || at >= starts)
            return left <= available + 1 ? 0 : ParseTruncated;
        c = c + at;
        left -= at;
    }
    std::vector<std::string> fixedNamespaces;
    std::string text = fixMisspeltNamespaces(c.substring(0, left), &fixedNamespaces);
    if (!c.ok())
        return ParseTruncated;
    for (const std::string& uri : fixedNamespaces)
        ORU_LOG(3, "XMP packet: the misspelt namespace '%*' was read as the one it stands for") % uri;

    XMPInterface parsed;
    const XMPInterface* source = &parsed;
    std::unique_ptr<XMPInterface> repaired;
    if (int r = parsed.parse(text))
    {
        // A packet the toolkit could not read without exhausting the stack, the memory or the time
        // is left out as a whole, as if the file had none; nothing of it is repaired.
        if (!parsed.beyondBounds().empty()) {
            ORU_LOG(3, "XMP packet left out: %*") % parsed.beyondBounds();
            _xmpLeftOut = parsed.beyondBounds();
            return 0;
        }
        repaired = repairedPacket(text, parsed.complaint());
        if (!repaired)
            return r;
        source = repaired.get();
    }
    const XMPInterface& xmp = *source;
    // The EXIF block's values are kept over the packet's, and any other value read before gives way
    // only to one that says something.
    auto replaces = [this](const std::string& name) {
        if (!_properties.hasValue(name))
            return true;
        if (name.find("tiff") != std::string::npos || name.find("exif") != std::string::npos)
            return false;
        _properties.removeValue(name);
        return true;
    };
    std::string collectedName;
    std::string lastItem;
    std::vector<std::string> collected;
    auto flush = [&]() -> int {
        bool saysSomething = false;
        for (const std::string& value : collected)
            saysSomething = saysSomething || !value.empty();
        if (saysSomething)
            replaces(collectedName);
        int n = int(collected.size());
        for (int i = 0; i < n; ++i)
            if (int r = _properties.addValue(collectedName, collected[size_t(i)], i, n, true))
                return r;
        collected.clear();
        return 0;
    };
    int result = xmp.visitProperties([&](const std::string& path, const std::string& value) -> int {
        if (path == "exif:Flash")
            return 0;
        size_t bracket = path.find('[');
        if (bracket == std::string::npos)
        {
            // An array's own node and a blank text carry no value.
            if (value.empty() || !replaces(path))
                return 0;
            return _properties.addValue(path, value, 0, 1, true);
        }
        if (path.find("]/?") != std::string::npos)
        {
            // A language alternative whose text is only its language ("x-default") is empty.
            if (!collected.empty() && path == lastItem + "/?xml:lang" && collected.back() == value)
                collected.back().clear();
            return 0;
        }
        std::string arrayName = path.substr(0, bracket);
        if (!collected.empty() && arrayName != collectedName)
            if (int r = flush())
                return r;
        collected.push_back(value);
        collectedName = arrayName;
        lastItem = path;
        return 0;
    });
    if (result)
        return result;
    return flush();
}

} // namespace oru::metadata

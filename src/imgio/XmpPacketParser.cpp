#include "imgio/MetaDataParser.h"

// XMP packets, from a file or given as text, read by the XMP helper; and the metadata written into a
// saved file by it.

#include "debug/Log.h"
#include "filesystem/SaveTarget.h"
#include "imgio/MetadataFormat.h"
#include "imgio/TagTables.h"
#include "imgio/XmpFields.h"
#include "imgio/XmpHelper.h"

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace oru::metadata {

using binary_parse::ByteArrayCursor;

int MetaDataParser::readEmbeddedXmpPacket(const ByteArrayCursor& data, uint64_t position, uint64_t length)
{
    const int r = readXmpPacket(data, position, length);
    if (r != ParseBadXmp)
        return r;
    ORU_LOG(3, "XMP packet skipped: the XMP toolkit could not parse it");
    _lost.push_back("an XMP packet, as the XMP toolkit cannot read it (" + _xmpUnreadable + ")");
    return 0;
}

namespace {

// Namespaces that packets brought in, by prefix, for writing their properties back: the helper that
// read them is gone by then. Bounded: a hostile file names a thousand at most, and many files more.
constexpr std::size_t kMaxLearnedNamespaces = 10000;

std::mutex& learnedMutex()
{
    static std::mutex m;
    return m;
}
std::map<std::string, std::string>& learned()
{
    static std::map<std::string, std::string> namespaces;
    return namespaces;
}

void learnNamespaces(const std::vector<std::pair<std::string, std::string>>& namespaces)
{
    std::lock_guard<std::mutex> lock(learnedMutex());
    for (const auto& [prefix, uri] : namespaces)
        if (!prefix.empty() && !uri.empty() && learned().size() < kMaxLearnedNamespaces)
            learned().emplace(prefix, uri);
}

std::string prefixOf(const std::string& name)
{
    size_t colon = name.find(':');
    return colon == std::string::npos ? name : name.substr(0, colon);
}

// Where a packet begins in `head` before `starts`: "<?" or "<x", in UTF-8 or UTF-16. A UTF-16 packet
// begins at its byte order mark, or (big-endian, without one) at the zero before its first "<".
uint64_t packetStart(const std::string& head, uint64_t starts)
{
    auto is = [&head](uint64_t i, char c) { return i < head.size() && head[i] == c; };
    for (uint64_t at = head.find('<'); at != std::string::npos && at < starts; at = head.find('<', at + 1)) {
        if (is(at + 1, '?') || is(at + 1, 'x'))
            return at;
        if (is(at + 1, 0) && is(at + 2, 0) && is(at + 3, 0) && (is(at + 4, '?') || is(at + 4, 'x'))) {
            // UTF-32: big-endian has three zeros before the "<", and either may begin at its mark.
            if (at >= 3 && is(at - 1, 0) && is(at - 2, 0) && is(at - 3, 0))
                return at >= 7 && head.compare(at - 7, 4, std::string("\0\0\xFE\xFF", 4)) == 0 ? at - 7
                                                                                               : at - 3;
            return at >= 4 && head.compare(at - 4, 4, std::string("\xFF\xFE\0\0", 4)) == 0 ? at - 4 : at;
        }
        if (!is(at + 1, 0) || !(is(at + 2, '?') || is(at + 2, 'x')))
            continue;
        if (at >= 3 && is(at - 3, '\xFE') && is(at - 2, '\xFF') && is(at - 1, 0))
            return at - 3;
        if (at >= 2 && is(at - 2, '\xFF') && is(at - 1, '\xFE'))
            return at - 2;
        // Without a mark the block is UTF-16 from its start: a big-endian "<" sits at an odd place.
        return at % 2 == 1 && is(at - 1, 0) ? at - 1 : at;
    }
    return std::string::npos;
}

// Whether the nodes [from, to) of one property need a tree: a flat text holds a text, a list of texts,
// a text in one language and a structure of texts, nothing more (a list of structures, a text in
// several languages, a qualifier).
bool needsTree(const std::vector<std::pair<std::string_view, std::string_view>>& properties,
               const std::map<std::string, std::uint32_t>& forms, std::size_t from, std::size_t to)
{
    if (to - from < 2)
        return false;
    const std::string top(properties[from].first);
    const auto found = forms.find(top);
    const std::uint32_t form = found == forms.end() ? 0 : found->second;
    const bool alternative = form & (kXmpAlternate | kXmpAltText);
    std::size_t items = 0;
    for (std::size_t k = from + 1; k < to; ++k) {
        const std::string path(properties[k].first);
        if (forms.count(path))
            return true;
        const std::string below = path.substr(top.size());
        if (form & kXmpArray) {
            const std::size_t close = below.find(']');
            if (below[0] != '[' || close == std::string::npos)
                return true;
            if (close + 1 == below.size()) {
                ++items;
                continue;
            }
            // Only a language, and only in a language alternative of one item.
            if (!alternative || below.substr(close + 1) != "/?xml:lang")
                return true;
        } else if (form & kXmpStruct) {
            if (below[0] != '/' || below.find_first_of("/[?", 1) != std::string::npos)
                return true;
        } else
            return true;
    }
    return alternative && items > 1;
}

// A UTF-32 packet from its start (a mark or its "<"), as `packetStart` finds it; 0 when it is none,
// else 1 for little-endian, 2 for big-endian.
int utf32Order(const std::string& text)
{
    auto starts = [&text](const char* bytes) { return text.compare(0, 4, std::string(bytes, 4)) == 0; };
    if (text.size() < 4)
        return 0;
    if (starts("\xFF\xFE\0\0") || starts("<\0\0\0"))
        return 1;
    if (starts("\0\0\xFE\xFF") || starts("\0\0\0<"))
        return 2;
    return 0;
}

// The packet's text as UTF-8, which the toolkit reads (it takes UTF-8 and UTF-16 only); its mark
// is dropped. False with `why` at a unit that is no character. A unit cut short at the end, where a
// block's padding may cut it, is left out.
bool utf32ToUtf8(const std::string& text, bool bigEndian, std::string& out, std::string& why)
{
    out.clear();
    out.reserve(text.size() / 4);
    for (std::size_t at = 0; at + 4 <= text.size(); at += 4) {
        const auto byte = [&text, at](std::size_t i) { return uint32_t(uint8_t(text[at + i])); };
        const uint32_t c = bigEndian ? byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3)
                                     : byte(3) << 24 | byte(2) << 16 | byte(1) << 8 | byte(0);
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "%08X", c);
            why = "holds the unit " + std::string(hex) + ", which is no character, at byte " +
                  std::to_string(at);
            return false;
        }
        if (at == 0 && c == 0xFEFF)
            continue;
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | c >> 6);
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | c >> 12);
            out += char(0x80 | (c >> 6 & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | c >> 18);
            out += char(0x80 | (c >> 12 & 0x3F));
            out += char(0x80 | (c >> 6 & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return true;
}

} // namespace

std::string MetaDataParser::leftOut() const
{
    return describeLeftOut(true);
}

std::string MetaDataParser::leftOutBesidesXmpHelper() const
{
    return describeLeftOut(false);
}

namespace {

// "A, B and C", naming the first few of many and counting the rest.
std::string namesOf(const std::vector<std::string>& names, std::uint64_t total)
{
    constexpr std::size_t kNamed = 8;
    const std::size_t shown = std::min(names.size(), kNamed);
    const std::uint64_t more = std::max<std::uint64_t>(total, names.size()) - shown;
    std::string text;
    for (std::size_t i = 0; i < shown; ++i)
        text += (i == 0 ? "" : i + 1 == shown && more == 0 ? " and " : ", ") + names[i];
    if (more != 0)
        text += (shown == 0 ? "" : " and ") + std::to_string(more) + (shown == 0 ? " properties" : " more");
    return text;
}

} // namespace

std::string MetaDataParser::describeLeftOut(bool withXmpHelperFailure) const
{
    std::string text = describeCuts(_properties.cuts(), _moreCuts);
    if (!_xmpLeftOut.empty() && (withXmpHelperFailure || !_xmpReadHelperFailed)) {
        const std::string kept = namesOf(_xmpFieldsKept, _xmpFieldsKeptNames.size());
        text += (text.empty() ? "" : "; ") +
                (kept.empty() ? std::string("the XMP packet") : "the XMP packet but its " + kept) + ", as " +
                _xmpLeftOut;
    }
    for (const std::string& lost : _lost)
        text += (text.empty() ? "" : "; ") + lost;
    if (!_properties.gpsLost().empty())
        text += (text.empty() ? "" : "; ") + _properties.gpsLost();
    return text;
}

bool MetaDataParser::onlyByBounds(bool withXmpHelperFailure) const
{
    if (!_lost.empty() || !_properties.gpsLost().empty())
        return false;
    const bool xmpLeftOut = !_xmpLeftOut.empty() && (withXmpHelperFailure || !_xmpReadHelperFailed);
    return !xmpLeftOut || _xmpLeftOutByBound;
}

bool MetaDataParser::xmpValueReplaces(const std::string& name)
{
    // The EXIF block's values are kept over the packet's, and any other value read before gives way;
    // a JPEG's extended packet adds to its main packet's values.
    if (_xmpAddsOnly && _namesFromXmp.count(name))
        return false;
    _namesFromXmp.insert(name);
    if (!_properties.hasValue(name))
        return true;
    if (name.find("tiff") != std::string::npos || name.find("exif") != std::string::npos)
        return false;
    _properties.removeValue(name);
    return true;
}

void MetaDataParser::noteFieldsKept(const std::vector<std::string>& names)
{
    constexpr std::size_t kNamed = 8;
    for (const std::string& name : names)
        if (_xmpFieldsKeptNames.insert(name).second && _xmpFieldsKept.size() < kNamed)
            _xmpFieldsKept.push_back(name);
}

int MetaDataParser::keepPhotographersFields(const std::string& packet, std::vector<std::string>* kept,
                                            const std::function<bool(const std::string&)>& wanted,
                                            std::set<std::string>* partial)
{
    for (const XmpField& field : readPhotographersFields(packet)) {
        if (wanted && !wanted(field.name))
            continue;
        if (field.items.empty()) {
            // Past the bounds: named, unless the EXIF block or the IPTC record gave the field.
            if (!_properties.hasValue(field.name))
                _properties.noteCut(field.name, field.cut);
            continue;
        }
        // As a read of the whole packet has it: the packet's values over the IPTC record's.
        if (!xmpValueReplaces(field.name))
            continue;
        const int n = int(field.items.size());
        if (isLanguageTree(field))
            _properties.addTree(field.name, languageTree(field));
        // XMP writes a coordinate in the form the store keeps ("57,16.50000N").
        else if (n == 1 && (field.name == "exif:GPSLatitude" || field.name == "exif:GPSLongitude" ||
                            field.name == "exif:GPSDestLatitude" || field.name == "exif:GPSDestLongitude"))
            _properties.addText(field.name, field.items.front());
        else
            for (int i = 0; i < n; ++i)
                if (int r = _properties.addValue(field.name, field.items[std::size_t(i)], i, n, true))
                    return r;
        if (field.cut.kept < field.cut.items)
            _properties.noteCut(field.name, field.cut);
        if (kept)
            kept->push_back(field.name);
        if (partial && field.partial)
            partial->insert(field.name);
    }
    return 0;
}

int MetaDataParser::keepPhotographersFieldsOfLeftOut(const std::string& packet)
{
    std::vector<std::string> kept;
    const int r = keepPhotographersFields(packet, &kept);
    noteFieldsKept(kept);
    return r;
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
    // byte may lie just past them). Searched in one copy, which becomes the packet: a cursor step per
    // byte made a large block without a packet cost seconds.
    std::string text;
    {
        const uint64_t available = c.bytesLeft();
        text = c.substring(0, std::min(left + 1, available));
        const uint64_t at = packetStart(text, std::min(left, available));
        if (at == std::string::npos)
            return left <= available + 1 ? 0 : ParseTruncated;
        if (left > available)
            return ParseTruncated;
        text.resize(size_t(left));
        text.erase(0, size_t(at));
    }
    if (const int order = utf32Order(text)) {
        std::string utf8, why;
        if (!utf32ToUtf8(text, order == 2, utf8, why)) {
            _lost.push_back("an XMP packet, as its UTF-32 text " + why);
            return 0;
        }
        text = std::move(utf8);
    }
    // Every packet of one file shares one processor time; after a packet the helper could not read
    // within its bounds, the file's other packets give only their photographer's fields with it.
    if (!_xmpLeftOut.empty())
        return keepPhotographersFieldsOfLeftOut(text);
    XmpHelperTime time = wholeXmpHelperTime();
    time.processor -= std::chrono::duration_cast<std::chrono::milliseconds>(_xmpHelperTime);
    time.wall -= std::chrono::duration_cast<std::chrono::milliseconds>(_xmpHelperWall);
    const XmpHelperRun run = runXmpHelper(protocol::kVerbRead, std::string(), text, time);
    _xmpHelperTime += run.processorTime;
    _xmpHelperWall += run.wallTime;
    if (_xmpHelperEndedBy.empty() &&
        (run.result == XmpHelperResult::TimedOut || run.result == XmpHelperResult::Stalled))
        _xmpHelperEndedBy = run.failure;
    if (!run.answered()) {
        ORU_LOG(debug::LogWarning, "XMP packet left out: %*") % run.failure;
        _xmpLeftOut = run.failure;
        _xmpHelperFailure = run.failure;
        _xmpReadHelperFailed = true;
        if (run.result == XmpHelperResult::NotStarted)
            _xmpReadRefused = run.systemError;
        _xmpLeftOutByBound =
            run.result == XmpHelperResult::TimedOut || run.result == XmpHelperResult::Stalled ||
            run.result == XmpHelperResult::OverMemory || run.result == XmpHelperResult::OverAnswer;
        return keepPhotographersFieldsOfLeftOut(text);
    }
    const XmpAnswer& answer = run.answer;
    for (const std::string& note : answer.notes)
        ORU_LOG(3, "%*") % note;
    const std::string thePacket = _xmpAddsOnly ? "the extended XMP packet" : "an XMP packet";
    if (answer.status == frames::kUnreadable) {
        // Nothing of it could be repaired: what the photographer wrote is kept, the rest named.
        ORU_LOG(3, "XMP packet unreadable: %*") % answer.detail;
        _xmpUnreadable = answer.detail;
        std::vector<std::string> kept;
        const int r = keepPhotographersFields(text, &kept);
        _lost.push_back(thePacket + (kept.empty() ? "" : " but its " + namesOf(kept, kept.size())) +
                        ", as the XMP toolkit cannot read it (" + answer.detail + ")");
        return r;
    }
    if (answer.status != frames::kOk) {
        ORU_LOG(3, "XMP packet left out: %*") % answer.detail;
        _xmpLeftOut = answer.detail;
        _xmpLeftOutByBound = answer.status == frames::kBeyond;
        return keepPhotographersFieldsOfLeftOut(text);
    }
    learnNamespaces(answer.namespaces);
    // A packet the toolkit read as holding nothing, where the photographer's fields are found: they
    // are kept, and the loss of the rest named.
    if (answer.properties.empty() && answer.cuts.empty() && answer.moreCuts == 0 && answer.leftOut.empty()) {
        std::vector<std::string> kept;
        const int r = keepPhotographersFields(text, &kept);
        if (!kept.empty())
            _lost.push_back(thePacket + " but its " + namesOf(kept, kept.size()) +
                            ", as the XMP toolkit read none of its properties");
        return r;
    }
    auto replaces = [this](const std::string& name) { return xmpValueReplaces(name); };
    std::string collectedName;
    std::string lastItem;
    std::vector<std::string> collected;
    auto flush = [&]() -> int {
        bool saysSomething = false;
        for (const std::string& value : collected)
            saysSomething = saysSomething || !value.empty();
        if (saysSomething && !replaces(collectedName) && _xmpAddsOnly)
            collected.clear();
        int n = int(collected.size());
        for (int i = 0; i < n; ++i)
            if (int r = _properties.addValue(collectedName, collected[size_t(i)], i, n, true))
                return r;
        collected.clear();
        return 0;
    };
    auto visit = [&](const std::string& path, const std::string& value) -> int {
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
    };
    // The properties in order, for the nodes of one property to be taken together.
    std::vector<std::pair<std::string_view, std::string_view>> all;
    all.reserve(answer.properties.size());
    for (const auto& property : answer.properties)
        all.push_back(property);
    // The nodes of one property from `i`: its own and every one below it.
    auto nodesOf = [&all](std::size_t i, std::string_view& top) {
        top = all[i].first.substr(0, all[i].first.find_first_of("/["));
        std::size_t end = i + 1;
        while (end < all.size() && all[end].first.size() > top.size() &&
               all[end].first.compare(0, top.size(), top) == 0 &&
               (all[end].first[top.size()] == '/' || all[end].first[top.size()] == '['))
            ++end;
        return end;
    };
    // A property whose nodes come out of order (its own node not first, a node before the one it is
    // in, its nodes apart) cannot be put together: it alone is left out, and named.
    // What remains of a text the helper cut to the bounds (its qualifiers) goes with it, named as cut.
    std::set<std::string_view> disordered, remainsOfCut;
    {
        std::set<std::string_view> done;
        for (std::size_t i = 0; i < all.size();) {
            std::string_view top;
            const std::size_t end = nodesOf(i, top);
            if (all[i].first != top && answer.cuts.count(std::string(top)))
                remainsOfCut.insert(top);
            else if (!done.insert(top).second || all[i].first != top)
                disordered.insert(top);
            std::set<std::string_view> seen = {top};
            for (std::size_t k = i + 1; k < end && !disordered.count(top); ++k) {
                const std::string_view path = all[k].first;
                const std::size_t slash = path.rfind('/'), bracket = path.rfind('[');
                const std::size_t step = slash == std::string_view::npos     ? bracket
                                         : bracket == std::string_view::npos ? slash
                                                                             : std::max(slash, bracket);
                const std::string_view parent = path.substr(0, step);
                // A text the helper cut to the bounds is not in the answer; its qualifiers may be.
                if (!seen.count(parent) && !answer.cuts.count(std::string(parent)))
                    disordered.insert(top);
                seen.insert(path);
            }
            i = end;
        }
    }
    std::vector<std::string> outOfOrder, structured;
    for (std::size_t i = 0; i < all.size();) {
        std::string_view top;
        const std::size_t end = nodesOf(i, top);
        if (disordered.count(top) || remainsOfCut.count(top)) {
            if (disordered.count(top) && std::find(outOfOrder.begin(), outOfOrder.end(), top) == outOfOrder.end())
                outOfOrder.emplace_back(top);
            i = end;
            continue;
        }
        // A text in languages that comes as a structure is no text to keep or to write back.
        if (const auto form = answer.forms.find(std::string(top));
            form != answer.forms.end() && (form->second & kXmpStruct) &&
            (top == "dc:title" || top == "dc:description" || top == "dc:rights" || top == "xmpRights:UsageTerms")) {
            structured.emplace_back(top);
            i = end;
            continue;
        }
        if (needsTree(all, answer.forms, i, end)) {
            if (int r = flush())
                return r;
            std::vector<XmpNode> nodes;
            bool saysSomething = false;
            for (std::size_t k = i; k < end; ++k) {
                const auto form = answer.forms.find(std::string(all[k].first));
                nodes.push_back(XmpNode{std::string(all[k].first.substr(top.size())),
                                        form == answer.forms.end() ? 0 : form->second,
                                        std::string(all[k].second)});
                saysSomething = saysSomething ||
                                (!all[k].second.empty() && all[k].first.find("/?") == std::string_view::npos);
            }
            if (saysSomething && replaces(std::string(top))) {
                // An answer past the bounds is cut here as a packet would be, and named.
                PropertyCut cut;
                if (!keepTreeWithinBounds(nodes, cut))
                    _properties.noteCut(std::string(top), cut);
                _properties.addTree(std::string(top), std::move(nodes));
            }
        } else {
            for (std::size_t k = i; k < end; ++k)
                if (int r = visit(std::string(all[k].first), std::string(all[k].second)))
                    return r;
        }
        i = end;
    }
    if (int r = flush())
        return r;
    if (!outOfOrder.empty())
        _lost.push_back(namesOf(outOfOrder, outOfOrder.size()) + " of " + thePacket +
                        ", as the XMP helper gave its nodes out of order");
    if (!structured.empty())
        _lost.push_back(namesOf(structured, structured.size()) + " of " + thePacket + ", as " +
                        (structured.size() == 1 ? "it is a structure" : "they are structures") +
                        " where a text belongs");
    // What the helper cut on the toolkit's tree, for the properties that were kept from this packet
    // (a list inside a structure is named by its path).
    for (const auto& [name, cut] : answer.cuts) {
        const std::string top = name.substr(0, name.find_first_of("/["));
        if (cut.kept == 0 ? !_properties.hasValue(top) : _properties.hasValue(top))
            _properties.noteCut(name, cut);
    }
    _moreCuts += answer.moreCuts;
    if (!answer.detail.empty())
        return keepWhatTheRepairLeftOut(text, answer, all, thePacket);
    return 0;
}

int MetaDataParser::keepWhatTheRepairLeftOut(const std::string& text, const XmpAnswer& answer,
                                             const std::vector<std::pair<std::string_view, std::string_view>>& all,
                                             const std::string& thePacket)
{
    std::uint64_t count = 0;
    const char* end = answer.detail.data() + answer.detail.size();
    const auto [next, ec] = std::from_chars(answer.detail.data(), end, count);
    const std::string complaint = ec == std::errc() && next != end ? std::string(next + 1, end) : answer.detail;
    if (count == 0 && answer.leftOut.empty())
        return 0;
    // What the repair left out is taken from the photographer's fields where they hold it, so that a
    // packet the toolkit refuses keeps at least what a helper killed on it would: the named ones,
    // and any field the answer lacks when some were only counted.
    std::set<std::string> named;
    for (const auto& [name, why] : answer.leftOut)
        named.insert(name);
    std::set<std::string_view> answered;
    for (const auto& [path, value] : all)
        answered.insert(path.substr(0, path.find_first_of("/[")));
    const bool unnamed = count > answer.leftOut.size();
    std::vector<std::string> kept;
    std::set<std::string> partial;
    const int r = keepPhotographersFields(
        text, &kept,
        [&](const std::string& name) { return !answered.count(name) && (unnamed || named.count(name)); },
        &partial);
    const std::set<std::string> whole(kept.begin(), kept.end());
    std::vector<std::string> names;
    std::uint64_t recovered = 0;
    for (const auto& [name, why] : answer.leftOut) {
        if (partial.count(name))
            names.push_back(name + " (its items that use an entity of the document type)");
        else if (whole.count(name))
            ++recovered;
        else
            names.push_back(why.empty() ? name : name + " (" + why + ")");
    }
    // Those only counted that the fields gave whole.
    for (const std::string& name : kept)
        if (!named.count(name) && !partial.count(name))
            ++recovered;
    count = count > recovered ? count - recovered : 0;
    if (count != 0 || !names.empty())
        _lost.push_back(namesOf(names, std::max<std::uint64_t>(count, names.size())) + " of " + thePacket +
                        ", which the XMP toolkit cannot read as it stands" +
                        (complaint.empty() ? "" : " (" + complaint + ")"));
    return r;
}

} // namespace oru::metadata

namespace oru::metadata {

namespace {

} // namespace

bool xmpMergeRequest(const PropertyMap& map, std::string& request, PropertyCuts& cuts, DroppedBytes* dropped)
{
    // A JPEG's extended packet's GUID names nothing in another file: the toolkit writes its own
    // where it splits a packet.
    static const std::set<std::string> skipped = {
        "exif:ThumbnailLength", "exif:ThumbnailOffset", "tiff:ImageDescription", "tiff:Copyright",
        "tiff:Artist",          "tiff:ImageWidth",      "tiff:ImageLength",      "xmpNote:HasExtendedXMP"};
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
        if (skipped.count(name))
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
    std::lock_guard<std::mutex> lock(learnedMutex());
    for (const std::string& prefix : prefixes)
        if (auto it = learned().find(prefix); it != learned().end())
            frames::append(request, frames::Namespace, prefix, it->second);
    return result;
}

namespace {

// A copy of `from` as the new file `to`, with its mode.
bool copyFile(const std::string& from, const std::string& to)
{
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0)
        return false;
    struct stat st
    {
    };
    const int out = ::fstat(in, &st) == 0 && S_ISREG(st.st_mode)
                        ? ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)
                        : -1;
    bool ok = out >= 0 && ::fchmod(out, st.st_mode & 07777) == 0;
    for (off_t left = st.st_size; ok && left > 0;) {
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size_t(left), 0);
        if (n > 0) {
            left -= n;
            continue;
        }
        if (n == 0 || (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)) {
            ok = false;
            break;
        }
        // A file system that cannot copy in the kernel.
        char buffer[65536];
        const ssize_t r = ::read(in, buffer, sizeof buffer);
        ok = r > 0 && ::write(out, buffer, size_t(r)) == r;
        left -= r > 0 ? r : 0;
    }
    ::close(in);
    if (out >= 0 && ::close(out) != 0)
        ok = false;
    if (!ok && out >= 0)
        ::unlink(to.c_str());
    return ok;
}

} // namespace

namespace {

// The bytes of a TIFF that a metadata write may change in place: its head and everything from its
// first directory's values on; the pixels lie before them, and the toolkit puts what it adds at the
// end. Kept instead of a copy of the whole file, so that a failed write can be undone.
struct TiffTail
{
    off_t size = 0;
    off_t from = 0;
    std::string head;
    std::string tail;
};

constexpr off_t kMaxTiffTail = off_t(64) << 20;

bool readAt(int fd, off_t at, std::size_t n, std::string& out)
{
    out.assign(n, 0);
    std::size_t got = 0;
    while (got < n) {
        const ssize_t r = ::pread(fd, out.data() + got, n - got, at + off_t(got));
        if (r <= 0 && !(r < 0 && errno == EINTR))
            return false;
        got += r > 0 ? std::size_t(r) : 0;
    }
    return true;
}

bool writeAt(int fd, off_t at, const std::string& bytes)
{
    std::size_t put = 0;
    while (put < bytes.size()) {
        const ssize_t w = ::pwrite(fd, bytes.data() + put, bytes.size() - put, at + off_t(put));
        if (w <= 0 && !(w < 0 && errno == EINTR))
            return false;
        put += w > 0 ? std::size_t(w) : 0;
    }
    return true;
}

bool readTiffTail(const std::string& path, TiffTail& t)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    struct stat st
    {
    };
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 16 && readAt(fd, 0, 16, t.head);
    const bool big = ok && t.head[0] == 'M';
    auto number = [big](const char* b, int n) {
        std::uint64_t v = 0;
        for (int i = 0; i < n; ++i)
            v |= std::uint64_t(static_cast<unsigned char>(b[big ? n - 1 - i : i])) << (8 * i);
        return v;
    };
    ok = ok && (t.head.compare(0, 2, "II") == 0 || t.head.compare(0, 2, "MM") == 0);
    const std::uint64_t magic = ok ? number(t.head.data() + 2, 2) : 0;
    const bool bigTiff = magic == 43;
    ok = ok && (magic == 42 || bigTiff);
    t.size = st.st_size;
    const std::uint64_t ifd = !ok ? 0 : bigTiff ? number(t.head.data() + 8, 8) : number(t.head.data() + 4, 4);
    std::uint64_t from = ifd;
    std::string count;
    const int countBytes = bigTiff ? 8 : 2, entryBytes = bigTiff ? 20 : 12, inlineBytes = bigTiff ? 8 : 4;
    ok = ok && ifd >= 8 && ifd < std::uint64_t(t.size) &&
         readAt(fd, off_t(ifd), std::size_t(countBytes), count);
    const std::uint64_t entries = ok ? number(count.data(), countBytes) : 0;
    std::string dir;
    ok = ok && entries < 4096 && readAt(fd, off_t(ifd) + countBytes, std::size_t(entries * entryBytes), dir);
    static const unsigned kTypeBytes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4, 0, 0, 8, 8, 8};
    for (std::uint64_t i = 0; ok && i < entries; ++i) {
        const char* e = dir.data() + i * entryBytes;
        const unsigned tag = unsigned(number(e, 2)), type = unsigned(number(e + 2, 2));
        const std::uint64_t n = number(e + 4, bigTiff ? 8 : 4);
        const std::uint64_t value = number(e + (bigTiff ? 12 : 8), inlineBytes);
        const unsigned size = type < std::size(kTypeBytes) ? kTypeBytes[type] : 0;
        ok = size != 0;
        // The values that lie outside their entry, and the directories the entry points at.
        if (ok && (n * size > std::uint64_t(inlineBytes) || tag == 330 || tag == 34665 || tag == 34853))
            from = std::min(from, value);
    }
    ok = ok && from >= 8 && from <= std::uint64_t(t.size) && t.size - off_t(from) <= kMaxTiffTail;
    t.from = off_t(from);
    ok = ok && readAt(fd, t.from, std::size_t(t.size - t.from), t.tail);
    ::close(fd);
    return ok;
}

bool restoreTiffTail(const std::string& path, const TiffTail& t)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    const bool ok = ::ftruncate(fd, t.size) == 0 && writeAt(fd, t.from, t.tail) && writeAt(fd, 0, t.head);
    return ::close(fd) == 0 && ok;
}

struct WriteAttempt
{
    bool written = false;
    // The file is as it was when the write failed.
    bool sound = true;
    bool notStarted = false;
    // Ended from outside: the request is not why.
    bool killed = false;
    // The system refused the helper's start (its error): nothing can be carried.
    int refused = 0;
    // The disk or a file size limit refused the write (an errno value): the save fails as a whole,
    // as it would for its pixels.
    int diskError = 0;
    std::string failure;
    std::string detail;
    // Properties the write left out whole: (name, why).
    std::vector<std::pair<std::string, std::string>> leftOut;
};

bool isDiskError(int error)
{
    return error == ENOSPC || error == EDQUOT || error == EFBIG || error == EIO;
}

// Whether the file system, or the file size limit the program runs under, leaves no room for what
// a write adds: an errno value, 0 when there is room.
int noRoomFor(const std::string& file, std::size_t bytes)
{
    const std::uint64_t needed = std::uint64_t(bytes) * 2 + (std::uint64_t(1) << 20);
    struct statvfs fs
    {
    };
    if (::statvfs(file.c_str(), &fs) == 0 && std::uint64_t(fs.f_bavail) * fs.f_frsize < needed)
        return ENOSPC;
    struct stat st
    {
    };
    rlimit size{};
    if (::stat(file.c_str(), &st) == 0 && ::getrlimit(RLIMIT_FSIZE, &size) == 0 &&
        size.rlim_cur != RLIM_INFINITY && std::uint64_t(size.rlim_cur) < std::uint64_t(st.st_size) + needed)
        return EFBIG;
    return 0;
}

// The folder of one write's own beside the file (FILE "._d_"), which the helper may make files in and
// nothing else shares: the file's folder may hold the person's folders, and Landlock grants a folder
// with all below it. It holds the file's work copy or a link to it, under the file's own name, and
// the toolkit's temporary files beside that; it goes, with what it holds, when the write ends.
class WorkFolder
{
public:
    explicit WorkFolder(const std::string& file)
        : _path(file + filesystem::kTwinWorkFolderSuffix),
          _inside(_path + "/" + file.substr(file.rfind('/') == std::string::npos ? 0 : file.rfind('/') + 1))
    {
        _made = ::mkdir(_path.c_str(), 0700) == 0;
        // One a killed write of this file left behind goes first.
        if (!_made && errno == EEXIST) {
            clear();
            _made = ::mkdir(_path.c_str(), 0700) == 0;
        }
    }
    ~WorkFolder()
    {
        if (_made)
            clear();
    }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;
    bool made() const { return _made; }
    // The name of the file in it.
    const std::string& inside() const { return _inside; }

private:
    void clear()
    {
        for (const char* companion : {"", "._00_", "._01_"})
            ::unlink((_inside + companion).c_str());
        ::rmdir(_path.c_str());
    }

    std::string _path, _inside;
    bool _made = false;
};

// One write of `request` into `file`: a TIFF in place, undone should it fail; any other file through
// a work copy, which the toolkit rewrites whole anyway. The helper writes in a folder of the write's
// own, a TIFF through a link there; where that folder or link cannot be made, beside the file.
WriteAttempt attemptWrite(const std::string& file, const std::string& request, const XmpHelperTime& time)
{
    WriteAttempt a;
    TiffTail tail;
    const bool inPlace = readTiffTail(file, tail);
    WorkFolder folder(file);
    const bool linked = inPlace && folder.made() && ::link(file.c_str(), folder.inside().c_str()) == 0;
    const std::string target = linked || (!inPlace && folder.made()) ? folder.inside()
                               : inPlace                             ? file
                                                                     : file + filesystem::kTwinWorkCopySuffix;
    if (!inPlace && !copyFile(file, target)) {
        a.diskError = isDiskError(errno) ? errno : 0;
        a.failure = std::string("its work copy could not be made (") + std::strerror(errno) + ")";
        return a;
    }
    const XmpHelperRun run = runXmpHelper(protocol::kVerbWrite, target, request, time);
    for (const std::string& note : run.answer.notes)
        ORU_LOG(3, "%*") % note;
    a.notStarted = run.result == XmpHelperResult::Missing || run.result == XmpHelperResult::NotStarted;
    a.killed = run.result == XmpHelperResult::Killed;
    a.refused = run.result == XmpHelperResult::NotStarted ? run.systemError : 0;
    const bool ok = run.answered() && run.answer.status == frames::kOk;
    // A link the toolkit replaced with a file of its own carries the write as a copy does.
    auto sameFile = [&] {
        struct stat there
        {
        }, here{};
        return ::stat(target.c_str(), &there) == 0 && ::stat(file.c_str(), &here) == 0 &&
               there.st_dev == here.st_dev && there.st_ino == here.st_ino;
    };
    if (ok && ((inPlace && (!linked || sameFile())) || ::rename(target.c_str(), file.c_str()) == 0)) {
        a.written = true;
        a.detail = run.answer.detail;
        a.leftOut = run.answer.leftOut;
        return a;
    }
    a.failure = !run.answered() ? run.failure
                : ok            ? std::string("its work copy could not replace it")
                                : run.answer.detail;
    // Whatever ended the write, a disk or a size limit without room for it is what failed.
    a.diskError = noRoomFor(file, request.size());
    if (inPlace)
        a.sound = restoreTiffTail(file, tail);
    for (const char* companion : {"._00_", "._01_"})
        ::unlink((target + companion).c_str());
    if (target != file)
        ::unlink(target.c_str());
    return a;
}

// What a map holds of the three blocks a write puts into a file, as "XMP, EXIF and IPTC".
std::string blocksOf(const PropertyMap& map)
{
    bool exif = false, iptc = false;
    for (const auto& [name, value] : map) {
        const std::string prefix = prefixOf(name);
        exif = exif || prefix == "exif" || prefix == "exifEX" || prefix == "aux" ||
               (prefix == "tiff" && name != "tiff:ImageWidth" && name != "tiff:ImageLength");
        iptc = iptc || prefix == "photoshop" || prefix == "Iptc4xmpCore" ||
               (prefix == "dc" && name != "dc:format");
    }
    std::vector<std::string> blocks = {"XMP"};
    if (exif)
        blocks.push_back("EXIF");
    if (iptc)
        blocks.push_back("IPTC");
    std::string text;
    for (std::size_t i = 0; i < blocks.size(); ++i)
        text += (i == 0 ? "" : i + 1 == blocks.size() ? " and " : ", ") + blocks[i];
    return text;
}

} // namespace

bool MetaDataParser::writeXmpToFile(const PropertyMap& map, const char* path, bool, bool* packetWritten)
{
    if (packetWritten)
        *packetWritten = false;
    _xmpHelperFailure.clear();
    _xmpWriteLoss.clear();
    _xmpWriteLostAll = false;
    _xmpWriteLeftOut.clear();
    _xmpWriteDropped.clear();
    _properties.setProperties(map);
    std::string request(frames::kHead);
    PropertyCuts cuts;
    DroppedBytes bytesDropped;
    const bool merged = xmpMergeRequest(_properties.properties(), request, cuts, &bytesDropped);
    _properties.setCuts(cuts);
    const std::string file = path ? path : "";
    if (file.empty())
        return false;

    // One processor time a photograph: what its reads took in the helper is not given again here.
    const XmpHelperLimits limits = xmpHelperLimits();
    XmpHelperTime time = wholeXmpHelperTime();
    time.processor =
        !_xmpHelperEndedBy.empty()
            ? std::chrono::milliseconds(0)
            : time.processor - std::chrono::duration_cast<std::chrono::milliseconds>(_xmpHelperTime);
    time.wall -= std::chrono::duration_cast<std::chrono::milliseconds>(_xmpHelperWall);
    const auto left = std::min(time.processor, time.wall);
    WriteAttempt first;
    bool triedAgain = false;
    if (left > std::chrono::milliseconds(0)) {
        first = attemptWrite(file, request, time);
        // A kill from outside (the out-of-memory killer, a person) says nothing of the request: the
        // same write once more, in the time the killed one was given.
        if (!first.written && first.killed && first.sound && !first.diskError) {
            ORU_LOG(debug::LogWarning, "XMP metadata not written into %*: %*; written once more") % file %
                first.failure;
            first = attemptWrite(file, request, time);
            triedAgain = true;
        }
        _xmpWriteLeftOut = first.leftOut;
        if (first.written) {
            _xmpWriteDropped = std::move(bytesDropped);
            if (packetWritten)
                *packetWritten = true;
            return first.detail == frames::kMergedIntoPacket && merged;
        }
    } else {
        // What ended the read is why the write has no time: said as it happened.
        first.failure = !_xmpHelperEndedBy.empty() ? _xmpHelperEndedBy
                        : time.wall <= std::chrono::milliseconds(0)
                            ? "the XMP helper went over the photograph's time on the clock (" +
                                  std::to_string(xmpHelperWallTime(limits).count() / 1000) + " s)"
                            : "the XMP helper went over its time (" + std::to_string(limits.seconds) + " s)";
    }
    // A file that cannot be put back as it was is no output; nor is one the disk has no room for,
    // nor one whose metadata the system left no room to write (a process limit refused the
    // helper): that save fails with its cause instead of passing for a success without metadata.
    if (!first.sound || first.diskError || first.refused) {
        errno = first.diskError ? first.diskError : first.refused ? first.refused : EIO;
        return false;
    }
    _xmpHelperFailure = first.failure;
    ORU_LOG(debug::LogWarning, "XMP metadata not written into %*: %*") % file % first.failure;

    // Once more with what a photographer wrote and the EXIF and IPTC blocks only: small and quick,
    // with a short time of its own.
    PropertyMap kept;
    std::vector<std::string> dropped;
    for (const auto& [name, value] : map) {
        if (isPhotographersProperty(name))
            kept.emplace(name, value);
        else if (name != "tiff:ImageWidth" && name != "tiff:ImageLength")
            dropped.push_back(name);
    }
    const bool smaller = !dropped.empty() || left <= std::chrono::milliseconds(0);
    if (!first.notStarted && !triedAgain && smaller && !kept.empty()) {
        std::string second(frames::kHead);
        PropertyCuts secondCuts;
        DroppedBytes secondDropped;
        xmpMergeRequest(kept, second, secondCuts, &secondDropped);
        const std::chrono::milliseconds slice = std::chrono::seconds(std::max(1u, limits.seconds / 5));
        const WriteAttempt retry =
            attemptWrite(file, second, XmpHelperTime{slice, slice, slice * kWallPerProcessorSecond});
        if (!retry.sound || retry.diskError) {
            errno = retry.diskError ? retry.diskError : EIO;
            return false;
        }
        if (retry.written) {
            _xmpWriteLeftOut = retry.leftOut;
            _xmpWriteDropped = std::move(secondDropped);
            std::string names;
            for (std::size_t i = 0; i < dropped.size() && i < 5; ++i)
                names += (i == 0 ? "" : ", ") + dropped[i];
            if (dropped.size() > 5)
                names += " and " + std::to_string(dropped.size() - 5) + " more";
            if (!dropped.empty())
                _xmpWriteLoss =
                    "with only the photographer's fields, EXIF and IPTC of its metadata, without " +
                    std::to_string(dropped.size()) + " other XMP properties (" + names +
                    "): " + first.failure;
            else
                _xmpHelperFailure.clear();
            if (packetWritten)
                *packetWritten = true;
            return false;
        }
    }
    _xmpWriteLoss = "without its metadata (" + blocksOf(map) + " lost): " + first.failure;
    _xmpWriteLostAll = true;
    if (packetWritten)
        *packetWritten = true;
    return false;
}

} // namespace oru::metadata

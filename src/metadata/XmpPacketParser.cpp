#include "metadata/MetaDataParser.h"

// XMP packets, from a file or given as text, read by the XMP helper.

#include "debug/Log.h"
#include "metadata/MetadataFormat.h"
#include "metadata/TagTables.h"
#include "metadata/XmpFields.h"
#include "metadata/XmpHelper.h"
#include "metadata/XmpNamespaces.h"
#include "metadata/XmpNodeIds.h"
#include "metadata/XmpPacketEncoding.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <map>
#include <set>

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
    for (const std::string& value : _properties.unreadable())
        text += (text.empty() ? "" : "; ") + value;
    if (const std::uint64_t more = _properties.moreUnreadable())
        text += "; " + std::to_string(more) + " more values in no form their tags have";
    if (!_properties.gpsLost().empty())
        text += (text.empty() ? "" : "; ") + _properties.gpsLost();
    return text;
}

bool MetaDataParser::onlyByBounds(bool withXmpHelperFailure) const
{
    if (!_lost.empty() || !_properties.gpsLost().empty() || !_properties.unreadable().empty())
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
    XmpPacketStart start;
    {
        const uint64_t available = c.bytesLeft();
        text = c.substring(0, std::min(left + 1, available));
        start = findXmpPacket(text, std::min(left, available));
        if (start.at == std::string::npos)
            return left <= available + 1 ? 0 : ParseTruncated;
        if (left > available)
            return ParseTruncated;
        text.resize(size_t(left));
        text.erase(0, size_t(start.at));
    }
    // The toolkit, its repair and the field reader are given UTF-8 alone.
    if (start.encoding != XmpEncoding::Utf8) {
        std::string utf8, why;
        if (!xmpPacketAsUtf8(text, start.encoding, utf8, why)) {
            _lost.push_back("an XMP packet, as its " + std::string(encodingName(start.encoding)) + " text " +
                            why);
            return 0;
        }
        text = std::move(utf8);
    }
    // A property that refers to a node given elsewhere in the packet gets that node in its place, for
    // the toolkit and the fields alike; a reference that cannot be resolved is named.
    if (NodeIdsResolved nodes = resolveNodeIds(text); !nodes.packet.empty() || !nodes.unresolved.empty()) {
        if (!nodes.packet.empty())
            text = std::move(nodes.packet);
        if (!nodes.unresolved.empty())
            _lost.push_back(namesOf(nodes.unresolved, nodes.unresolved.size()) + " of " +
                            (_xmpAddsOnly ? "the extended XMP packet" : "an XMP packet") +
                            ", as the nodes they refer to cannot be put in their place");
    }
    // Every packet of one file shares one processor time; after a packet the helper could not read
    // within its bounds, the file's other packets give only their photographer's fields with it.
    if (!_xmpLeftOut.empty())
        return keepPhotographersFieldsOfLeftOut(text);
    XmpHelperTime time = wholeXmpHelperTime();
    time.processor -= std::chrono::duration_cast<std::chrono::milliseconds>(_xmpHelperTime);
    time.wall -= std::chrono::duration_cast<std::chrono::milliseconds>(_xmpHelperWall);
    XmpHelperRun run = runXmpHelper(protocol::kVerbRead, std::string(), text, time);
    _xmpHelperTime += run.processorTime;
    // What it waited for its disk is no part of the photograph's time on the clock.
    _xmpHelperWall += run.wallTime - run.diskTime;
    if (_xmpHelperEndedBy.empty() &&
        (run.result == XmpHelperResult::TimedOut || run.result == XmpHelperResult::Stalled))
        _xmpHelperEndedBy = run.failure;
    // A repair cannot leave out more properties than the packet has bytes: an answer that counts
    // more is not one the helper can have meant.
    std::uint64_t repairCount = 0;
    if (run.answered() && run.answer.status == frames::kOk &&
        std::from_chars(run.answer.detail.data(), run.answer.detail.data() + run.answer.detail.size(),
                        repairCount)
                .ec == std::errc() &&
        repairCount > text.size()) {
        run.result = XmpHelperResult::BadAnswer;
        run.failure = "the XMP helper's answer is unreadable (it counts more properties left out than the "
                      "packet can hold)";
    }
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
            if (value.empty())
                return 0;
            if (!replaces(path)) {
                _properties.takeZoneOf(path, value);
                return 0;
            }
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

#include "imgio/MetaDataParser.h"

// XMP packets, from a file or given as text, read by the XMP helper; and the metadata written into a
// saved file by it.

#include "debug/Log.h"
#include "filesystem/SaveTarget.h"
#include "imgio/MetadataFormat.h"
#include "imgio/TagTables.h"
#include "imgio/XmpHelper.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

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
bool needsTree(const XmpAnswer& answer, std::size_t from, std::size_t to)
{
    if (to - from < 2)
        return false;
    const std::string& top = answer.properties[from].first;
    const auto found = answer.forms.find(top);
    const std::uint32_t form = found == answer.forms.end() ? 0 : found->second;
    const bool alternative = form & (kXmpAlternate | kXmpAltText);
    std::size_t items = 0;
    for (std::size_t k = from + 1; k < to; ++k) {
        const std::string& path = answer.properties[k].first;
        if (answer.forms.count(path))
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
    std::string text = describeCuts(_properties.cuts());
    if (!_xmpLeftOut.empty())
        text += (text.empty() ? "" : "; ") + std::string("the XMP packet, as ") + _xmpLeftOut;
    for (const std::string& lost : _lost)
        text += (text.empty() ? "" : "; ") + lost;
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
    // Every packet of one file shares one deadline; after a packet the helper could not read within
    // its bounds, the file's other packets are left out with it.
    if (!_xmpLeftOut.empty())
        return 0;
    if (!_xmpDeadline)
        _xmpDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(xmpHelperLimits().seconds);
    const XmpHelperRun run = runXmpHelper({"read"}, text, *_xmpDeadline);
    if (!run.answered) {
        ORU_LOG(debug::LogWarning, "XMP packet left out: %*") % run.failure;
        _xmpLeftOut = run.failure;
        _xmpHelperFailure = run.failure;
        return 0;
    }
    const XmpAnswer& answer = run.answer;
    for (const std::string& note : answer.notes)
        ORU_LOG(3, "%*") % note;
    if (answer.status == frames::kUnreadable) {
        ORU_LOG(3, "XMP packet unreadable: %*") % answer.detail;
        return ParseBadXmp;
    }
    if (answer.status != frames::kOk) {
        ORU_LOG(3, "XMP packet left out: %*") % answer.detail;
        _xmpLeftOut = answer.detail;
        return 0;
    }
    learnNamespaces(answer.namespaces);

    // The EXIF block's values are kept over the packet's, and any other value read before gives way
    // only to one that says something.
    // A JPEG's extended packet adds to its main packet, whose values win.
    auto replaces = [this](const std::string& name) {
        if (_xmpAddsOnly && _namesFromXmp.count(name))
            return false;
        _namesFromXmp.insert(name);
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
    const auto& all = answer.properties;
    for (std::size_t i = 0; i < all.size();) {
        // The nodes of one property: its own and every one below it.
        const std::string top = all[i].first.substr(0, all[i].first.find_first_of("/["));
        std::size_t end = i + 1;
        while (end < all.size() && all[end].first.size() > top.size() &&
               all[end].first.compare(0, top.size(), top) == 0 &&
               (all[end].first[top.size()] == '/' || all[end].first[top.size()] == '['))
            ++end;
        if (needsTree(answer, i, end)) {
            if (int r = flush())
                return r;
            std::vector<XmpNode> nodes;
            bool saysSomething = false;
            for (std::size_t k = i; k < end; ++k) {
                const auto form = answer.forms.find(all[k].first);
                nodes.push_back(XmpNode{all[k].first.substr(top.size()),
                                        form == answer.forms.end() ? 0 : form->second, all[k].second});
                saysSomething =
                    saysSomething || (!all[k].second.empty() && all[k].first.find("/?") == std::string::npos);
            }
            if (saysSomething && replaces(top))
                _properties.addTree(top, encodeXmpTree(nodes));
        } else {
            for (std::size_t k = i; k < end; ++k)
                if (int r = visit(all[k].first, all[k].second))
                    return r;
        }
        i = end;
    }
    if (int r = flush())
        return r;
    // What the helper cut on the toolkit's tree, for the properties that were kept from this packet
    // (a list inside a structure is named by its path).
    for (const auto& [name, cut] : answer.cuts) {
        const std::string top = name.substr(0, name.find_first_of("/["));
        if (cut.kept == 0 ? !_properties.hasValue(top) : _properties.hasValue(top))
            _properties.noteCut(name, cut);
    }
    return 0;
}

} // namespace oru::metadata

namespace oru::metadata {

namespace {

} // namespace

bool xmpMergeRequest(const PropertyMap& map, std::string& request, PropertyCuts& cuts)
{
    static const std::set<std::string> skipped = {
        "exif:ThumbnailLength", "exif:ThumbnailOffset", "tiff:ImageDescription", "tiff:Copyright",
        "tiff:Artist",          "tiff:ImageWidth",      "tiff:ImageLength"};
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
    std::set<std::string> prefixes;
    // The toolkit writes the EXIF digitized date from xmp:CreateDate only.
    auto digitized = map.find("exif:DateTimeDigitized");
    if (digitized != map.end() && !map.count("xmp:CreateDate"))
        frames::append(request, frames::SetText, "xmp:CreateDate", digitized->second);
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
        if (isXmpTree(value)) {
            // A structure goes as the tree it was read as; its list keeps its first items whole.
            std::vector<XmpNode> nodes;
            if (!decodeXmpTree(value, nodes)) {
                result = false;
                continue;
            }
            PropertyCut cut;
            if (!keepTreeWithinBounds(nodes, cut))
                cuts[name] = cut;
            for (const XmpNode& node : nodes)
                for (std::size_t at = node.path.find_first_of("/?"); at != std::string::npos;
                     at = node.path.find_first_of("/?", at + 1)) {
                    const std::size_t colon = node.path.find(':', at);
                    const std::size_t next = node.path.find_first_of("/[?", at + 1);
                    if (colon != std::string::npos && colon < next && colon > at + 1)
                        prefixes.insert(node.path.substr(at + 1, colon - at - 1));
                }
            frames::append(request, frames::SetTree, name, encodeXmpTree(nodes));
            continue;
        }
        std::list<std::string> pieces = splitValue(value, UnitSeparator);
        const int kind = kindOfName(name);
        // Only the default language's tag is no text: written, the toolkit would also file it into
        // the EXIF block's description or copyright.
        if (value == "x-default" && (langAlt.count(name) || name == "dc:title"))
            continue;
        const bool text = simple.count(name) || langAlt.count(name);
        char list = 0;
        if (!text && (bags.count(name) || kind == KindBag))
            list = frames::SetBag;
        else if (!text && (seqs.count(name) || kind == KindSeq || pieces.size() >= 2))
            list = frames::SetSeq;
        // Past the bounds a list keeps its first items and a text is left out, so that the toolkit's
        // export of a long list cannot hold up the save.
        PropertyCut cut;
        if (list != 0) {
            if (!keepWithinBounds(pieces, cut))
                cuts[name] = cut;
            std::list<std::string> kept;
            for (std::string& piece : pieces)
                if (!piece.empty())
                    kept.push_back(std::move(piece));
            frames::append(request, list, name, joinValues(kept, std::string(1, UnitSeparator)));
        } else if (value.size() > kMaxPropertyBytes)
            cuts[name] = PropertyCut{0, 1, value.size()};
        else
            frames::append(request, langAlt.count(name) ? frames::SetLangAlt : frames::SetText, name, value);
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

bool MetaDataParser::writeXmpToFile(const PropertyMap& map, const char* path, bool, bool* packetWritten)
{
    if (packetWritten)
        *packetWritten = false;
    _xmpHelperFailure.clear();
    _properties.setProperties(map);
    std::string request(frames::kHead);
    PropertyCuts cuts;
    const bool merged = xmpMergeRequest(_properties.properties(), request, cuts);
    _properties.setCuts(cuts);
    // The helper writes a copy beside the file, which replaces the file only once it is whole: a
    // helper killed halfway leaves the file as it was.
    const std::string file = path ? path : "";
    const std::string work = file + filesystem::kTwinWorkCopySuffix;
    if (file.empty() || !copyFile(file, work))
        return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(xmpHelperLimits().seconds);
    const XmpHelperRun run = runXmpHelper({"write", work}, request, deadline);
    const bool written =
        run.answered && run.answer.status == frames::kOk && ::rename(work.c_str(), path) == 0;
    if (!written) {
        for (const char* companion : {"", "._00_", "._01_"})
            ::unlink((work + companion).c_str());
    }
    for (const std::string& note : run.answer.notes)
        ORU_LOG(3, "%*") % note;
    _xmpWriteLeftOut = written ? run.answer.leftOut : decltype(run.answer.leftOut)();
    if (!run.answered) {
        ORU_LOG(debug::LogWarning, "XMP metadata not written into %*: %*") % file % run.failure;
        _xmpHelperFailure = run.failure;
    }
    if (packetWritten)
        *packetWritten = written;
    return run.answer.detail == "1" && merged && written;
}

} // namespace oru::metadata

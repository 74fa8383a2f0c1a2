#include "XmpRequests.h"

#include "XMPInterface.h"
#include "XmpRepair.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <list>
#include <set>
#include <string_view>

namespace oru::metadata {

namespace {

std::string joined(const std::vector<std::string>& items)
{
    std::string text;
    for (const std::string& item : items)
        text += (text.empty() ? "" : ", ") + item;
    return text;
}

// The packet's nodes within the bounds, on the toolkit's own tree. A list keeps its first items (an
// item is a node "list[n]" with every node below it: its fields, its language), a text too long to
// keep is left out; a tree past the bounds on properties or namespaces, or one whose answer would
// pass its own, is refused whole.
constexpr std::uint64_t kMaxListNodes = kMaxXmpListNodes;

class BoundedWalk
{
public:
    BoundedWalk(std::string& out, std::uint64_t namedCuts) : _out(out), _namedCuts(namedCuts) {}

    // A code other than 0 stops the walk: the tree is refused, `_beyond` says why.
    int visit(const std::string& uri, const std::string& path, const std::string& value,
              std::uint32_t options)
    {
        // The schemas' own nodes carry nothing.
        if (path.empty())
            return 0;
        // Every prefix on the path, fields' and qualifiers' too.
        for (std::size_t from = 0; from < path.size();) {
            const std::size_t slash = std::min(path.find('/', from), path.size());
            const std::string step = path.substr(from, slash - from);
            const std::size_t colon = step.find(':');
            if (colon != std::string::npos) {
                const std::string prefix =
                    step.substr(step[0] == '?' ? 1 : 0, colon - (step[0] == '?' ? 1 : 0));
                if (!prefix.empty() && _prefixes.insert(prefix).second) {
                    if (_prefixes.size() > kMaxXmpNamespaces)
                        return refuse("it declares more than " + std::to_string(kMaxXmpNamespaces) +
                                      " namespaces");
                    const std::string known = from == 0 ? uri : namespaceOfPrefix(prefix);
                    if (!known.empty())
                        frames::append(_out, frames::Namespace, prefix, known);
                }
            }
            from = slash + 1;
        }
        const std::uint32_t form = options & kXmpFormBits;
        const std::size_t bracket = path.find('[');
        if (bracket == std::string::npos) {
            endList();
            if (value.size() > kMaxPropertyBytes)
                noteCut(path, PropertyCut{0, 1, value.size()});
            else {
                ++_nodes;
                emit(_out, path, value, form);
            }
        } else {
            const std::string list = path.substr(0, bracket);
            if (list != _list) {
                endList();
                _list = list;
            }
            const std::size_t close = path.find(']', bracket);
            if (close + 1 == path.size()) {
                endItem();
                ++_cut.items;
                _cut.bytes += (_cut.items > 1 ? 1 : 0);
            }
            _cut.bytes += value.size();
            _itemBytes += value.size();
            // An item of more nodes than a list may hold is not kept: its nodes are not held either.
            if (++_itemNodes <= kMaxListNodes)
                emit(_item, path, value, form);
            else
                _item.clear();
        }
        if (_nodes > kMaxXmpProperties)
            return refuse("it holds more than " + std::to_string(kMaxXmpProperties) +
                          " properties within the bounds");
        if (_out.size() + _item.size() > kMaxXmpAnswerBytes - (std::uint64_t(1) << 20))
            return refuse("its properties pass " + std::to_string(kMaxXmpAnswerBytes >> 20) + " MB");
        return 0;
    }

    void finish()
    {
        endList();
        for (const auto& [name, cut] : _cuts)
            frames::append(_out, frames::Cut, name, encodeCut(cut));
        if (_moreCuts != 0)
            frames::append(_out, frames::MoreCuts, std::to_string(_moreCuts), "");
    }

    const std::string& beyond() const { return _beyond; }

private:
    int refuse(const std::string& why)
    {
        _beyond = why;
        return 1;
    }
    // A hostile packet may cut more properties than the caller takes names of: past those named
    // they are only counted.
    void noteCut(const std::string& name, const PropertyCut& cut)
    {
        if (_cuts.size() < _namedCuts)
            _cuts.push_back({name, cut});
        else
            ++_moreCuts;
    }
    static void emit(std::string& to, const std::string& path, const std::string& value, std::uint32_t form)
    {
        if (form != 0)
            frames::append(to, frames::Form, path, std::to_string(form));
        frames::append(to, frames::Property, path, value);
    }
    // The item read so far goes out whole while the list is within its bounds, else none of it.
    void endItem()
    {
        if (_itemNodes != 0) {
            const std::uint64_t next = _listBytes + (_cut.kept ? 1 : 0) + _itemBytes;
            // A list keeps its first items: the bound that stops the first item left out names the cut.
            const bool first = _cut.kept + 1 == _cut.items;
            const bool fits = _cut.kept < kMaxArrayItems && next <= kMaxPropertyBytes &&
                              _listNodes + _itemNodes <= kMaxListNodes && _nodes + _itemNodes <= kMaxXmpProperties;
            if (first && fits) {
                ++_cut.kept;
                _listBytes = next;
                _listNodes += _itemNodes;
                _out += _item;
                _nodes += _itemNodes;
            } else if (first) {
                _cut.bound = _cut.kept >= kMaxArrayItems          ? CutBound::Items
                             : next > kMaxPropertyBytes             ? CutBound::Bytes
                             : _listNodes + _itemNodes > kMaxListNodes ? CutBound::ListNodes
                                                                       : CutBound::PacketNodes;
            }
        }
        _item.clear();
        _itemNodes = 0;
        _itemBytes = 0;
    }
    void endList()
    {
        endItem();
        if (!_list.empty() && _cut.kept < _cut.items)
            noteCut(_list, _cut);
        _list.clear();
        _cut = PropertyCut();
        _listBytes = 0;
        _listNodes = 0;
    }

    std::string& _out;
    const std::uint64_t _namedCuts;
    std::uint64_t _nodes = 0;
    std::set<std::string> _prefixes;
    std::string _list;
    PropertyCut _cut;
    std::uint64_t _listBytes = 0;
    std::uint64_t _listNodes = 0;
    // The frames of the list's item being read, with their count and the bytes of their values.
    std::string _item;
    std::uint64_t _itemNodes = 0;
    std::uint64_t _itemBytes = 0;
    std::vector<std::pair<std::string, PropertyCut>> _cuts;
    std::uint64_t _moreCuts = 0;
    std::string _beyond;
};

} // namespace

std::string answerRead(const std::string& input, std::uint64_t namedCuts)
{
    std::string out(frames::kHead);
    std::vector<std::string> fixed;
    const std::string text = fixMisspeltNamespaces(input, &fixed);
    for (const std::string& uri : fixed)
        frames::append(out, frames::Note,
                       "XMP packet: the misspelt namespace '" + uri + "' was read as the one it stands for",
                       "");
    XMPInterface parsed;
    XMPInterface repaired;
    XMPInterface* source = &parsed;
    XmpRepair repair;
    if (parsed.parse(text) != 0) {
        // One bad or repeated property does not take the whole packet (rating, labels, lens...) with it.
        repair = repairXmpPacket(
            text,
            [](const std::string& candidate) {
                XMPInterface probe;
                return probe.parse(candidate) == 0;
            },
            [](const std::string& prefix) { return namespaceOfPrefix(prefix); });
        if (repair.packet.empty() || repaired.parse(repair.packet) != 0) {
            // The caller keeps what it can read of such a packet itself and names that: the
            // toolkit's complaint is the cause, what the repair tried is for the log.
            if (!repair.dropped.empty())
                frames::append(out, frames::Note,
                               "XMP packet: no part of it could be repaired (" + joined(repair.dropped) + ")",
                               "");
            frames::append(out, frames::End, frames::kUnreadable, parsed.complaint());
            return out;
        }
        frames::append(out, frames::Note,
                       "XMP packet repaired (it could not be read as it stands: " + parsed.complaint() + "); " +
                           (repair.dropped.empty() ? std::string("nothing left out")
                                                   : "left out: " + joined(repair.dropped)) +
                           (repair.assumed.empty() ? std::string()
                                                   : "; read as the namespaces they are known under, the "
                                                     "prefixes it never declares: " +
                                                         joined(repair.assumed)),
                       "");
        source = &repaired;
    }
    const std::size_t head = out.size();
    BoundedWalk walk(out, std::min(namedCuts, kMaxXmpCuts));
    source->visitProperties([&walk](const std::string& uri, const std::string& path, const std::string& value,
                                    std::uint32_t options) { return walk.visit(uri, path, value, options); });
    if (!walk.beyond().empty()) {
        out.resize(head);
        frames::append(out, frames::End, frames::kBeyond, walk.beyond());
        return out;
    }
    walk.finish();
    // What the repair left out, for the caller's note: the first ones by name, all in the count. A
    // property given again keeps its first value, as a reader that took the packet would: that is
    // for the log alone.
    std::string detail;
    if (source == &repaired) {
        const std::uint64_t named = std::min(namedCuts, kMaxXmpCuts);
        std::uint64_t count = 0;
        for (const std::string& d : repair.dropped) {
            const std::size_t open = d.rfind(" (");
            const bool why = open != std::string::npos && d.back() == ')';
            const std::string reason = why ? d.substr(open + 2, d.size() - open - 3) : std::string();
            if (reason == "repeated")
                continue;
            if (count++ < named)
                frames::append(out, frames::LeftOut, why ? d.substr(0, open) : d, reason);
        }
        detail = std::to_string(count) + " " + parsed.complaint();
    }
    frames::append(out, frames::End, frames::kOk, detail);
    return out;
}

void applyMerge(XMPInterface& xmp, const std::vector<frames::Frame>& request,
                std::vector<std::pair<std::string, std::string>>* leftOut)
{
    for (const frames::Frame& f : request) {
        const std::string name(f.first);
        switch (f.kind) {
        case frames::SetTree: {
            std::vector<XmpNode> nodes;
            std::string why = "its structure is unreadable";
            bool set = frames::treeNodes(f.second, nodes);
            if (set) {
                std::vector<XMPInterface::Node> tree;
                tree.reserve(nodes.size());
                for (XmpNode& node : nodes)
                    tree.push_back({std::move(node.path), node.form, std::move(node.value)});
                set = xmp.setTree(name, tree, why) == 0;
            }
            if (!set && leftOut)
                leftOut->emplace_back(name, why);
            break;
        }
        case frames::SetText:
            xmp.setProperty(name, std::string(f.second), 0);
            break;
        case frames::SetBag:
        case frames::SetSeq: {
            std::vector<std::string> items;
            if (frames::listItems(f.second, items))
                xmp.setArray(name, std::list<std::string>(items.begin(), items.end()),
                             f.kind == frames::SetBag ? 0x200 : 0x400);
            else if (leftOut)
                leftOut->emplace_back(name, "its list is unreadable");
            break;
        }
        case frames::SetLangAlt:
            xmp.setLocalizedText(name, std::string(f.second));
            break;
        default:
            break;
        }
    }
}

std::string answerWrite(const char* path, const std::string& input)
{
    std::string out(frames::kHead);
    std::vector<frames::Frame> request;
    std::string error;
    if (!frames::split(input, kMaxXmpAnswerBytes, request, error)) {
        frames::append(out, frames::End, frames::kNotWritten, "the request is unreadable: " + error);
        return out;
    }
    XMPInterface xmp;
    xmp.parse(std::string());
    for (const frames::Frame& f : request)
        if (f.kind == frames::Namespace)
            learnNamespace(std::string(f.first), std::string(f.second));
    const bool read = xmp.readFromFile(path);
    std::vector<std::pair<std::string, std::string>> leftOut;
    applyMerge(xmp, request, &leftOut);
    for (const auto& [name, why] : leftOut)
        frames::append(out, frames::LeftOut, name, why);
    int diskError = 0;
    if (!xmp.writeToFile(path, false, &diskError)) {
        if (diskError != 0)
            frames::append(out, frames::DiskError, std::to_string(diskError), std::strerror(diskError));
        frames::append(out, frames::End, frames::kNotWritten, "the XMP toolkit could not write the file");
        return out;
    }
    for (const auto& [name, why] : xmp.notWrittenInto(path))
        frames::append(out, frames::LeftOut, name, why);
    frames::append(out, frames::End, frames::kOk, read ? frames::kMergedIntoPacket : frames::kNewPacket);
    return out;
}

} // namespace oru::metadata

#include "XMPInterface.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>


#include <exempi/xmp.h>

#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>

namespace oru::metadata {

namespace {

constexpr uint32_t OpenForRead = 0x31;
constexpr uint32_t OpenForUpdate = 0x132;
constexpr uint32_t ArrayUnordered = 0x200;
constexpr uint32_t ArrayOrdered = 0x400;
constexpr uint32_t ArrayIsAltText = 0x1000;
constexpr uint32_t kAltTextForm = 0x1000;
constexpr uint32_t kCompositeForms = 0x300;
// Published namespace of the "lr" schema (hierarchical keywords).
constexpr const char* LrNamespace = "http://ns.adobe.com/lightroom/1.0/";

struct XmpString
{
    XmpStringPtr p = xmp_string_new();
    ~XmpString() { xmp_string_free(p); }
    std::string str() const
    {
        const char* s = xmp_string_cstr(p);
        return s ? std::string(s, xmp_string_len(p)) : std::string();
    }
};

// Namespaces that packets brought in, by prefix. The toolkit forgets what it registered while
// parsing when it is stopped between reading a photograph and saving it; without this the
// properties of a photo manager's own schema could not be written back.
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

} // namespace

void learnNamespace(const std::string& prefix, const std::string& uri)
{
    if (prefix.empty() || uri.empty())
        return;
    std::lock_guard<std::mutex> lock(learnedMutex());
    learned().emplace(prefix, uri);
}

namespace {

std::string namespaceOf(const std::string& prefix)
{
    if (prefix.empty())
        return std::string();
    XmpString uri;
    if (xmp_prefix_namespace_uri(prefix.c_str(), uri.p))
        return uri.str();
    std::string known;
    {
        std::lock_guard<std::mutex> lock(learnedMutex());
        auto it = learned().find(prefix);
        if (it == learned().end())
            return std::string();
        known = it->second;
    }
    XmpString registered;
    if (!xmp_register_namespace(known.c_str(), prefix.c_str(), registered.p) ||
        !xmp_prefix_namespace_uri(prefix.c_str(), uri.p))
        return std::string();
    return uri.str();
}

// The toolkit writes its complaints (a repeated property, say) to std::cerr, where they would hide
// the program's own messages: while it works they are collected for the log instead. Every call
// that may complain holds the lock, so the stream is swapped by one caller at a time.
class ToolkitComplaints
{
public:
    ToolkitComplaints() : _lock(mutex()), _previous(std::cerr.rdbuf(_collected.rdbuf())) {}
    ~ToolkitComplaints() { std::cerr.rdbuf(_previous); }
    ToolkitComplaints(const ToolkitComplaints&) = delete;
    ToolkitComplaints& operator=(const ToolkitComplaints&) = delete;

    // One line: the complaints with their line ends as "; ", each once (a packet parsed twice
    // repeats them).
    std::string text() const
    {
        std::istringstream lines(_collected.str());
        std::string t, line;
        std::set<std::string> said;
        while (std::getline(lines, line)) {
            while (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (!line.empty() && said.insert(line).second)
                t += (t.empty() ? "" : "; ") + line;
        }
        return t;
    }

private:
    static std::mutex& mutex()
    {
        static std::mutex m;
        return m;
    }

    std::lock_guard<std::mutex> _lock;
    std::ostringstream _collected;
    std::streambuf* _previous;
};

std::string prefixOf(const std::string& name)
{
    size_t colon = name.find(':');
    return colon == std::string::npos ? name : name.substr(0, colon);
}

} // namespace

int XMPInterface::start()
{
    if (!xmp_init())
        return -1;
    return 0;
}

void XMPInterface::stop() { xmp_terminate(); }

XMPInterface::XMPInterface() : _meta(xmp_new_empty())
{
    if (namespaceOf("lr").empty())
    {
        XmpString registered;
        xmp_register_namespace(LrNamespace, "lr", registered.p);
    }
}

XMPInterface::~XMPInterface()
{
    if (_meta)
        xmp_free(_meta);
}

namespace {

// The toolkit's parser gives the second item of a language alternative of two (a default and one
// language) the default's text, so "Rotmilan" beside "Red kite" would be lost on every read and
// on every write, which hands it the packet as text. Each alternative is parsed with one more
// item of its own made-up language, taken out again once parsed.
constexpr const char* kPadLanguage = "x-oru-pad";

std::string padLanguageAlternatives(const std::string& text)
{
    static const std::string close = "</rdf:Alt>";
    if (text.find(close) == std::string::npos)
        return text;
    const std::string pad = std::string("<rdf:li xml:lang=\"") + kPadLanguage + "\">-</rdf:li>";
    std::string out;
    out.reserve(text.size() + 64);
    std::size_t from = 0;
    for (std::size_t at = text.find(close); at != std::string::npos; at = text.find(close, from)) {
        out.append(text, from, at - from);
        out += pad;
        from = at;
        out.append(text, from, close.size());
        from += close.size();
    }
    out.append(text, from, std::string::npos);
    return out;
}

void removePads(_Xmp* meta)
{
    std::vector<std::pair<std::string, std::string>> pads;
    XmpIteratorPtr it = xmp_iterator_new(meta, nullptr, nullptr, XMP_ITER_PROPERTIES);
    if (!it)
        return;
    XmpString schema, path, value;
    uint32_t options = 0;
    static const std::string lang = "/?xml:lang";
    while (xmp_iterator_next(it, schema.p, path.p, value.p, &options)) {
        const std::string name = path.str();
        if (name.size() > lang.size() && name.compare(name.size() - lang.size(), lang.size(), lang) == 0 &&
            value.str() == kPadLanguage)
            pads.emplace_back(schema.str(), name.substr(0, name.size() - lang.size()));
    }
    xmp_iterator_free(it);
    // The last first, so the paths of the others still hold.
    for (auto pad = pads.rbegin(); pad != pads.rend(); ++pad)
        xmp_delete_property(meta, pad->first.c_str(), pad->second.c_str());
}

// A copy of `meta` whose language alternatives that are no alt-text lists (made item by item, see
// setTree) hold their default text alone, as alt-text; null when there are none.
_Xmp* defaultsView(_Xmp* meta)
{
    struct Default
    {
        std::string schema, name, text;
    };
    std::vector<Default> defaults;
    std::map<std::string, std::pair<std::string, uint32_t>> alternatives;
    XmpIteratorPtr it = xmp_iterator_new(meta, nullptr, nullptr, XMP_ITER_PROPERTIES);
    if (!it)
        return nullptr;
    XmpString schema, path, value;
    uint32_t options = 0;
    std::string lastItem, lastValue;
    while (xmp_iterator_next(it, schema.p, path.p, value.p, &options)) {
        const std::string name = path.str();
        if (name.find_first_of("/[") == std::string::npos) {
            if ((options & 0x800) && !(options & ArrayIsAltText))
                alternatives[name] = {schema.str(), options};
            continue;
        }
        const std::string top = name.substr(0, name.find('['));
        if (!alternatives.count(top))
            continue;
        if (name.back() == ']' && name.find('/') == std::string::npos) {
            lastItem = name;
            lastValue = value.str();
        } else if (name == lastItem + "/?xml:lang" && value.str() == "x-default")
            defaults.push_back({schema.str(), top, lastValue});
    }
    xmp_iterator_free(it);
    if (defaults.empty())
        return nullptr;
    // A copy of its own (the toolkit's copy shares the tree), through the packet: these lists are
    // written right, being no alt-text.
    XmpString packet;
    _Xmp* view = xmp_serialize(meta, packet.p, 0, 0) ? xmp_new_empty() : nullptr;
    if (view && !xmp_parse(view, xmp_string_cstr(packet.p), xmp_string_len(packet.p))) {
        xmp_free(view);
        return nullptr;
    }
    for (const Default& d : defaults) {
        xmp_delete_property(view, d.schema.c_str(), d.name.c_str());
        xmp_set_localized_text(view, d.schema.c_str(), d.name.c_str(), "", "x-default", d.text.c_str(), 0);
    }
    return view;
}

// The top-level language alternatives of two items, with their items' (text, language).
struct Paired
{
    std::string schema, name;
    std::vector<std::pair<std::string, std::string>> items;
};
std::vector<Paired> pairedAlternatives(_Xmp* meta)
{
    std::vector<Paired> all;
    XmpIteratorPtr it = xmp_iterator_new(meta, nullptr, nullptr, XMP_ITER_PROPERTIES);
    if (!it)
        return all;
    XmpString schema, path, value;
    uint32_t options = 0;
    while (xmp_iterator_next(it, schema.p, path.p, value.p, &options)) {
        const std::string name = path.str();
        if (name.find_first_of("/[") == std::string::npos) {
            if (options & 0x800)
                all.push_back({schema.str(), name, {}});
            continue;
        }
        if (all.empty() || name.compare(0, all.back().name.size() + 1, all.back().name + "[") != 0)
            continue;
        auto& items = all.back().items;
        const std::size_t close = name.find(']');
        if (close + 1 == name.size())
            items.emplace_back(value.str(), std::string());
        else if (!items.empty() && name.compare(close + 1, std::string::npos, "/?xml:lang") == 0)
            items.back().second = value.str();
    }
    xmp_iterator_free(it);
    all.erase(std::remove_if(all.begin(), all.end(), [](const Paired& p) { return p.items.size() != 2; }),
              all.end());
    return all;
}

bool hasPairedAlternative(_Xmp* meta)
{
    return !pairedAlternatives(meta).empty();
}

// Each such alternative made again as a plain alternative of its items with their languages, which
// the toolkit writes as it is.
bool unflagPairs(_Xmp* meta)
{
    for (const Paired& p : pairedAlternatives(meta)) {
        xmp_delete_property(meta, p.schema.c_str(), p.name.c_str());
        int index = 0;
        for (const auto& [text, lang] : p.items) {
            ++index;
            if (!xmp_append_array_item(meta, p.schema.c_str(), p.name.c_str(), 0xE00, text.c_str(), 0))
                return false;
            const std::string qualifier = p.name + "[" + std::to_string(index) + "]/?xml:lang";
            if (!lang.empty() &&
                !xmp_set_property(meta, p.schema.c_str(), qualifier.c_str(), lang.c_str(), 0))
                return false;
        }
    }
    return true;
}

// A parse that failed leaves the toolkit's object inside that packet: a second parse into it
// "succeeds" with an empty tree. The text as it stands is parsed into a fresh one.
bool parsePadded(_Xmp*& meta, const std::string& text)
{
    const std::string padded = padLanguageAlternatives(text);
    if (padded.size() != text.size()) {
        if (xmp_parse(meta, padded.data(), padded.size())) {
            removePads(meta);
            return true;
        }
        _Xmp* fresh = xmp_new_empty();
        if (!fresh)
            return false;
        xmp_free(meta);
        meta = fresh;
    }
    return xmp_parse(meta, text.data(), text.size());
}

} // namespace

int XMPInterface::parse(const std::string& text)
{
    ToolkitComplaints complaints;
    const bool parsed = parsePadded(_meta, text);
    _complaint = complaints.text();
    return parsed ? 0 : 8;
}

namespace {
// The toolkit splits a file name at its last folder separator with arithmetic that goes wrong for a
// relative name in a folder of one letter ("a/r.jpg": "basic_string::erase" out of range, and the
// metadata is not written). It is only ever handed absolute names.
std::string absoluteName(const char* path)
{
    if (!path || !*path || path[0] == '/')
        return path ? std::string(path) : std::string();
    std::error_code error;
    const std::filesystem::path whole = std::filesystem::absolute(path, error);
    return error ? std::string(path) : whole.lexically_normal().string();
}
} // namespace

bool XMPInterface::readFromFile(const char* path)
{
    ToolkitComplaints complaints;
    const std::string name = absoluteName(path);
    XmpFilePtr xf = xmp_files_open_new(name.c_str(), XmpOpenFileOptions(OpenForRead));
    if (!xf)
        return false;
    bool hasXmp = xmp_files_get_xmp(xf, _meta);
    xmp_files_close(xf, XMP_CLOSE_NOOPTION);
    xmp_files_free(xf);
    return hasXmp;
}

namespace {

// What a write's file system refused it with, as the toolkit's failed call left errno: the errors of a
// disk, not those of the toolkit's own probing of names (ENOENT, EEXIST).
int diskErrorOf(int error)
{
    return error == EIO || error == ENOSPC || error == EDQUOT || error == EFBIG || error == EROFS ? error : 0;
}

// Closes a file the toolkit writes, where it writes it: `seen` takes the errno of a failed close
// when nothing before it failed.
bool closeFile(XmpFilePtr xf, int& seen)
{
    errno = 0;
    const bool ok = xmp_files_close(xf, XMP_CLOSE_NOOPTION);
    if (!ok && seen == 0)
        seen = errno;
    return ok;
}

} // namespace

bool XMPInterface::writeToFile(const char* path, bool, int* diskError)
{
    int seen = 0;
    const bool ok = writeFile(path, seen);
    if (diskError)
        *diskError = ok ? 0 : diskErrorOf(seen);
    return ok;
}

bool XMPInterface::writeFile(const char* path, int& seen)
{
    // Each call that touches the file is followed by the errno it left, before anything else runs.
    errno = 0;
    ToolkitComplaints complaints;
    XmpString packet;
    if (!xmp_serialize(_meta, packet.p, 0, 0))
        return false;
    const std::string name = absoluteName(path);
    // A language alternative of two items is written apart (see writePaired); every other packet is
    // handed over as text, as always.
    _Xmp* whole = nullptr;
    if (hasPairedAlternative(_meta)) {
        whole = xmp_new_empty();
        if (!whole || !parsePadded(whole, packet.str()) || !unflagPairs(whole)) {
            if (whole)
                xmp_free(whole);
            return false;
        }
    }
    XmpFilePtr xf = xmp_files_open_new(name.c_str(), XmpOpenFileOptions(OpenForUpdate));
    seen = xf ? 0 : errno;
    if (!xf) {
        if (whole)
            xmp_free(whole);
        return false;
    }
    if (whole ? !xmp_files_can_put_xmp(xf, whole) : !xmp_files_can_put_xmp_xmpstring(xf, packet.p)) {
        // Freeing without closing leaves the file as it was.
        xmp_files_free(xf);
        if (whole)
            xmp_free(whole);
        return false;
    }
    if (!whole) {
        errno = 0;
        bool ok = xmp_files_put_xmp_xmpstring(xf, packet.p);
        seen = ok ? 0 : errno;
        ok = closeFile(xf, seen) && ok;
        xmp_files_free(xf);
        return ok;
    }
    // The toolkit files a text into the EXIF and IPTC blocks from an alt-text list only, and writes
    // an alt-text list of two with the default's text twice. The blocks are filled first, from a
    // view with the default alone; then the file takes the tree with every language, as a tree (as
    // text it would be parsed once more).
    _Xmp* blocks = defaultsView(whole);
    errno = 0;
    bool ok = xmp_files_put_xmp(xf, blocks ? blocks : whole);
    seen = ok ? 0 : errno;
    ok = closeFile(xf, seen) && ok;
    xmp_files_free(xf);
    if (ok && blocks) {
        errno = 0;
        xf = xmp_files_open_new(name.c_str(), XmpOpenFileOptions(OpenForUpdate));
        seen = xf ? 0 : errno;
        ok = xf && xmp_files_put_xmp(xf, whole);
        ok = xf && closeFile(xf, seen) && ok;
        if (xf)
            xmp_files_free(xf);
    }
    xmp_free(whole);
    if (blocks)
        xmp_free(blocks);
    return ok;
}

int XMPInterface::setProperty(const std::string& name, const std::string& value, uint32_t options)
{
    std::string ns = namespaceOf(prefixOf(name));
    if (ns.empty())
        return 16;
    size_t slash = name.find('/');
    if (slash != std::string::npos)
    {
        size_t colon = name.find(':');
        size_t lastColon = name.rfind(':');
        std::string fieldPrefix = lastColon > slash ? name.substr(slash + 1, lastColon - slash - 1) : std::string();
        if (namespaceOf(fieldPrefix).empty() || colon > slash)
            return 16;
        // Setting the field by its path below the structure creates a missing structure on the way
        // (the C binding cannot set a value-less node directly).
        xmp_set_property(_meta, ns.c_str(), name.c_str(), value.c_str(), 0);
        return 0;
    }
    XmpString existing;
    uint32_t bits = 0;
    if (xmp_get_property(_meta, ns.c_str(), name.c_str(), existing.p, &bits) && (bits & ArrayIsAltText))
        xmp_set_array_item(_meta, ns.c_str(), name.c_str(), 1, value.c_str(), 0);
    else
        xmp_set_property(_meta, ns.c_str(), name.c_str(), value.c_str(), options);
    return 0;
}

int XMPInterface::setArray(const std::string& name, const std::list<std::string>& pieces, uint32_t arrayOptions)
{
    std::string ns = namespaceOf(prefixOf(name));
    if (ns.empty())
        return 16;
    xmp_delete_property(_meta, ns.c_str(), name.c_str());
    for (const std::string& piece : pieces)
        if (!piece.empty() && !xmp_append_array_item(_meta, ns.c_str(), name.c_str(), arrayOptions, piece.c_str(), 0))
            break;
    return 0;
}

int XMPInterface::setLocalizedText(const std::string& name, const std::string& value)
{
    std::string ns = namespaceOf(prefixOf(name));
    if (ns.empty())
        return 16;
    xmp_delete_property(_meta, ns.c_str(), name.c_str());
    xmp_set_localized_text(_meta, ns.c_str(), name.c_str(), "", "x-default", value.c_str(), 0);
    return 0;
}

namespace {

// Every prefix a path names, its fields' and qualifiers' too.
std::vector<std::string> prefixesOnPath(const std::string& path)
{
    std::vector<std::string> prefixes;
    for (std::size_t from = 0; from < path.size();) {
        std::size_t end = path.find_first_of("/[", from);
        if (end == std::string::npos)
            end = path.size();
        std::string step = path.substr(from, end - from);
        if (!step.empty() && step[0] == '?')
            step.erase(0, 1);
        const std::size_t colon = step.find(':');
        if (colon != std::string::npos && colon > 0)
            prefixes.push_back(step.substr(0, colon));
        from = path.find('/', end);
        from = from == std::string::npos ? path.size() : from + 1;
    }
    return prefixes;
}

} // namespace

int XMPInterface::setTree(const std::string& name, const std::vector<Node>& nodes, std::string& why)
{
    const std::string ns = namespaceOf(prefixOf(name));
    if (ns.empty()) {
        why = "its namespace is unknown";
        return 16;
    }
    for (const Node& node : nodes)
        for (const std::string& prefix : prefixesOnPath(node.path))
            if (namespaceOf(prefix).empty()) {
                why = "the namespace of '" + prefix + "' is unknown";
                return 16;
            }
    ToolkitComplaints complaints;
    xmp_delete_property(_meta, ns.c_str(), name.c_str());
    std::map<std::string, uint32_t> forms;
    // Lists take their items in turn, a structure or list as an item without value; structures and
    // fields below come with the first field set by its path. A language alternative is made as a
    // plain alternative of items with their languages: on an alt-text list the toolkit gives every
    // item the default's text. The packet written reads as alt-text again.
    for (const Node& node : nodes) {
        const std::string path = name + node.path;
        forms[path] = node.form;
        bool ok = true;
        const bool item = !node.path.empty() && node.path.back() == ']';
        if (item) {
            const std::string parent = path.substr(0, path.rfind('['));
            const uint32_t parentForm = forms[parent] & ~kAltTextForm;
            const uint32_t composite = node.form & kCompositeForms;
            ok = xmp_append_array_item(
                _meta, ns.c_str(), parent.c_str(), parentForm ? parentForm : ArrayOrdered,
                composite ? nullptr : node.value.c_str(), composite ? node.form & ~kAltTextForm : 0);
        } else if (!node.path.empty() && !(node.form & kCompositeForms))
            ok = xmp_set_property(_meta, ns.c_str(), path.c_str(), node.value.c_str(), 0);
        else if (node.path.empty() && !(node.form & kCompositeForms))
            ok = xmp_set_property(_meta, ns.c_str(), name.c_str(), node.value.c_str(), 0);
        if (!ok) {
            why = "the XMP toolkit refused " + path;
            xmp_delete_property(_meta, ns.c_str(), name.c_str());
            return 17;
        }
    }
    return 0;
}

int XMPInterface::visitProperties(const Visitor& visitor) const
{
    XmpIteratorPtr it = xmp_iterator_new(_meta, nullptr, nullptr, XMP_ITER_PROPERTIES);
    if (!it)
        return 0;
    XmpString schema, path, value;
    uint32_t options = 0;
    int result = 0;
    while (xmp_iterator_next(it, schema.p, path.p, value.p, &options))
    {
        const std::string name = path.str();
        const std::string uri = schema.str();
        learnNamespace(prefixOf(name), uri);
        result = visitor(uri, name, value.str(), options);
        if (result != 0)
            break;
    }
    xmp_iterator_free(it);
    return result;
}

std::vector<std::pair<std::string, std::string>> XMPInterface::notWrittenInto(const char* path) const
{
    std::vector<std::pair<std::string, std::string>> missing;
    static const char* const kThumbnails = "xmp:Thumbnails";
    std::string value;
    if (!getProperty(kThumbnails, value))
        return missing;
    // Only a JPEG's segment has a bound of its own (64 KB).
    char head[2] = {};
    if (FILE* f = std::fopen(absoluteName(path).c_str(), "rbe")) {
        if (std::fread(head, 1, 2, f) != 2)
            head[0] = 0;
        std::fclose(f);
    }
    if (head[0] != '\xFF' || head[1] != '\xD8')
        return missing;
    XMPInterface written;
    if (written.readFromFile(path) && !written.getProperty(kThumbnails, value))
        missing.emplace_back(kThumbnails,
                             "a JPEG's XMP segment holds 64 KB, and the XMP toolkit moves no thumbnail "
                             "into extended XMP");
    return missing;
}

std::string namespaceOfPrefix(const std::string& prefix) { return namespaceOf(prefix); }

bool XMPInterface::getProperty(const std::string& name, std::string& value, uint32_t* options) const
{
    std::string ns = namespaceOf(prefixOf(name));
    if (ns.empty())
        return false;
    XmpString v;
    uint32_t bits = 0;
    if (!xmp_get_property(_meta, ns.c_str(), name.c_str(), v.p, &bits))
        return false;
    value = v.str();
    if (options)
        *options = bits;
    return true;
}

std::string XMPInterface::serialize() const
{
    XmpString packet;
    if (!xmp_serialize(_meta, packet.p, XMP_SERIAL_OMITPACKETWRAPPER, 0))
        return std::string();
    return packet.str();
}

} // namespace oru::metadata

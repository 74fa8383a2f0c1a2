#include "XMPInterface.h"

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

    // One line: the complaints with their line ends as "; ".
    std::string text() const
    {
        std::string t = _collected.str();
        while (!t.empty() && (t.back() == '\n' || t.back() == '\r'))
            t.pop_back();
        for (size_t at = t.find('\n'); at != std::string::npos; at = t.find('\n', at))
            t.replace(at, 1, "; ");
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

int XMPInterface::parse(const std::string& text)
{
    ToolkitComplaints complaints;
    const bool parsed = xmp_parse(_meta, text.data(), text.size());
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

bool XMPInterface::writeToFile(const char* path, bool)
{
    ToolkitComplaints complaints;
    XmpString packet;
    if (!xmp_serialize(_meta, packet.p, 0, 0))
        return false;
    const std::string name = absoluteName(path);
    XmpFilePtr xf = xmp_files_open_new(name.c_str(), XmpOpenFileOptions(OpenForUpdate));
    if (!xf)
        return false;
    if (!xmp_files_can_put_xmp_xmpstring(xf, packet.p))
    {
        // Freeing without closing leaves the file as it was.
        xmp_files_free(xf);
        return false;
    }
    bool ok = xmp_files_put_xmp_xmpstring(xf, packet.p);
    ok = xmp_files_close(xf, XMP_CLOSE_NOOPTION) && ok;
    xmp_files_free(xf);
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
        result = visitor(uri, name, value.str());
        if (result != 0)
            break;
    }
    xmp_iterator_free(it);
    return result;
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

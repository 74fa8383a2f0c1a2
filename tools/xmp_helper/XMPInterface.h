#pragma once

// The one place that talks to the XMP toolkit: packet parsing, file reading and writing back. It
// runs only in the XMP helper, behind the limits its caller sets.

#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <utility>
#include <vector>

struct _Xmp;

namespace oru::metadata {

// A namespace a packet or the caller brought in, for the toolkit to know its prefix when writing.
void learnNamespace(const std::string& prefix, const std::string& uri);
// The URI of a prefix the toolkit or a packet registered; empty when none did.
std::string namespaceOfPrefix(const std::string& prefix);

class XMPInterface
{
public:
    static int start();
    static void stop();

    XMPInterface();
    virtual ~XMPInterface();
    XMPInterface(const XMPInterface&) = delete;
    XMPInterface& operator=(const XMPInterface&) = delete;

    int parse(const std::string& text);
    bool readFromFile(const char* path);
    // False when the file could not be written; `diskError` is then the errno value of the file
    // system's refusal (an I/O error, no room, a read-only or full disk) where one was the cause, else 0.
    bool writeToFile(const char* path, bool flag, int* diskError = nullptr);

    int setProperty(const std::string& name, const std::string& value, uint32_t options);
    int setArray(const std::string& name, const std::list<std::string>& pieces, uint32_t arrayOptions);
    int setLocalizedText(const std::string& name, const std::string& value);
    // Replaces the property `name` with the tree of `nodes` (paths below it, metadata/XmpFrames.h): 0,
    // or 16 when a prefix on the way is unknown, 17 when the toolkit refuses a node; the property
    // is then left out whole, `why` says what stopped it.
    struct Node
    {
        std::string path;
        std::uint32_t form = 0;
        std::string value;
    };
    int setTree(const std::string& name, const std::vector<Node>& nodes, std::string& why);

    // Every node of the packet in document order: (namespace URI, path, value, option bits); a code
    // other than 0 from the visitor stops the walk with that code.
    using Visitor = std::function<int(const std::string& uri, const std::string& path,
                                      const std::string& value, std::uint32_t options)>;
    int visitProperties(const Visitor& visitor) const;

    // The properties of this XMP that the file at `path`, just written from it, does not hold though
    // they were within the bounds: (name, why). The toolkit leaves a thumbnail out of a JPEG whose
    // XMP segment cannot hold it, and puts it into no extended XMP.
    std::vector<std::pair<std::string, std::string>> notWrittenInto(const char* path) const;

    // Value of a property by its full name, for tests and callers that inspect a packet.
    bool getProperty(const std::string& name, std::string& value, uint32_t* options = nullptr) const;
    std::string serialize() const;
    // What the toolkit complained of during the last parse (kept off standard error), one line.
    const std::string& complaint() const { return _complaint; }

private:
    bool writeFile(const char* path, int& seen);

    std::string _complaint;
    _Xmp* _meta;
};

} // namespace oru::metadata

#pragma once

// The one place that talks to the XMP toolkit: packet parsing, file reading and writing back.

#include "imgio/MetaData.h"

#include <functional>
#include <list>
#include <string>

struct _Xmp;

namespace oru::metadata {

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
    // Writes the map into the XMP data, each property cut to the metadata's bounds.
    bool mergeProperties(const PropertyMap& map);
    // What the last merge cut to the bounds.
    const PropertyCuts& cuts() const { return _cuts; }
    bool writeToFile(const char* path, bool flag);

    int setProperty(const std::string& name, const std::string& value, uint32_t options);
    int setArray(const std::string& name, const std::list<std::string>& pieces, uint32_t arrayOptions);
    int setLocalizedText(const std::string& name, const std::string& value);

    // Every node of the packet in document order: (path, value); false from the visitor stops with its code.
    using Visitor = std::function<int(const std::string& path, const std::string& value)>;
    int visitProperties(const Visitor& visitor) const;

    // Value of a property by its full name, for tests and callers that inspect a packet.
    bool getProperty(const std::string& name, std::string& value, uint32_t* options = nullptr) const;
    std::string serialize() const;
    // What the toolkit complained of during the last parse (kept off standard error), one line.
    const std::string& complaint() const { return _complaint; }
    // Why the last packet was not handed to the toolkit at all: it would cost the toolkit far more
    // than its size. Empty when it was handed over.
    const std::string& beyondBounds() const { return _beyond; }

private:
    std::string _complaint;
    std::string _beyond;
    PropertyCuts _cuts;
    _Xmp* _meta;
};

} // namespace oru::metadata

#pragma once
// XML configuration of named groups of typed values ("group" elements holding "key" elements with
// "name", "type" and "value"). Declared here as far as the filter-module layer needs it: the stored
// texts, the group form of the document, copying and the document round trip. The application base
// widens it with typed access and the configuration files.

#include "text/FastString.h"
#include "xml/XmlDocument.h"

#include <charconv>
#include <string>
#include <vector>

namespace oru::plugin_common {

class Configuration
{
public:
    struct Key
    {
        text::FastString name;
        text::FastString type;
        text::FastString value;
    };
    struct Group
    {
        text::FastString name;
        std::vector<Key> keys;
    };

    Configuration() = default;
    explicit Configuration(const text::FastString& fileName) : _name(fileName) {}
    Configuration(const Configuration&) = delete;
    Configuration& operator=(const Configuration&) = delete;
    virtual ~Configuration() = default;

    virtual void clear() { _groups.clear(); }
    // An unreadable file leaves the configuration as it was.
    virtual bool load(const text::FastString& path)
    {
        xml::XmlDocument doc = xml::XmlDocument::load(path, false);
        if (doc.empty())
            return false;
        readFromXml(doc.root());
        return true;
    }
    // Written through a temporary twin that replaces the file only when complete.
    virtual void save() const { saveAs(_name); }
    virtual void saveAs(const text::FastString& path) const { toXmlDocument().save(path, false, true); }
    virtual xml::XmlDocument toXmlDocument() const
    {
        xml::XmlDocument doc(rootName());
        writeToXml(doc.root());
        return doc;
    }
    virtual text::FastString xmlText() const { return toXmlDocument().toString(); }
    virtual void copyFrom(const Configuration& other)
    {
        _name = other._name;
        _groups = other._groups;
    }
    virtual void writeToXml(xml::XmlDocument::NodeIterator node) const
    {
        for (const Group& g : _groups) {
            auto group = node.addChild(text::FastString("group"));
            group.addAttribute(text::FastString("name"), g.name);
            for (const Key& k : g.keys) {
                auto key = group.addChild(text::FastString("key"));
                key.addAttribute(text::FastString("name"), k.name);
                key.addAttribute(text::FastString("type"), k.type);
                key.addAttribute(text::FastString("value"), k.value);
            }
        }
    }
    virtual void readFromXml(const xml::XmlDocument::NodeIterator& node)
    {
        for (auto child = node.firstChild(); child.valid(); ++child) {
            if (child.name() != text::FastString("group"))
                continue;
            Group g;
            g.name = attributeText(child, "name");
            for (auto key = child.firstChild(); key.valid(); ++key)
                if (key.name() == text::FastString("key"))
                    g.keys.push_back(Key{attributeText(key, "name"), attributeText(key, "type"),
                                         attributeText(key, "value")});
            _groups.push_back(std::move(g));
        }
    }

    // The int of the key in the group; the default when it is missing or not a number.
    int getInt(const text::FastString& group, const text::FastString& key, int defaultValue) const
    {
        for (const Group& g : _groups) {
            if (g.name != group)
                continue;
            for (const Key& k : g.keys) {
                if (k.name != key)
                    continue;
                const std::string text = k.value.toStdString();
                int value = 0;
                auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
                return ec == std::errc() && end == text.data() + text.size() ? value : defaultValue;
            }
        }
        return defaultValue;
    }

    const text::FastString& name() const { return _name; }
    static text::FastString rootName() { return text::FastString("configuration"); }
    const std::vector<Group>& groups() const { return _groups; }
    std::vector<Group>& groups() { return _groups; }

    // A missing attribute gives an empty text.
    static text::FastString attributeText(const xml::XmlDocument::NodeIterator& node, const char* name)
    {
        auto a = node.attribute(text::FastString(name));
        return a.valid() ? a.value() : text::FastString();
    }

protected:
    text::FastString _name;
    std::vector<Group> _groups;
};

} // namespace oru::plugin_common

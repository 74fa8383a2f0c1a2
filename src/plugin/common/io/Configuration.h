#pragma once
// Settings as named groups of typed values, read from and written to XML files:
//   <configuration>
//       <group name="INTERN">
//           <key name="LogLevel" type="unsigned int" value="0"/>
//           <key name="Weights" type="float_array"><float value="0.5"/></key>
// Groups keep their order of creation. Every typed map is ordered by FastString's byte order.

#include "text/FastString.h"
#include "util/SharedPtr.h"
#include "xml/XmlDocument.h"

#include <cstdint>
#include <vector>

namespace oru::plugin_common {

class Configuration
{
public:
    enum ValueType
    {
        Bool = 0,
        Float = 1,
        FloatArray = 2,
        Int = 3,
        String = 4,
        StringArray = 5,
        UInt = 6,
        None = 7,
    };

    using FastString = text::FastString;
    using FloatList = std::vector<float>;
    using StringList = std::vector<FastString>;

    Configuration();
    // An empty pointer is reported and gives an empty configuration.
    explicit Configuration(const util::SharedPtr<Configuration>& other);
    Configuration(const Configuration&) = delete;
    Configuration& operator=(const Configuration&) = delete;
    virtual ~Configuration();

    virtual void clear();
    // On success the path becomes the name; a missing or broken file leaves everything as it was.
    virtual bool load(const FastString& path);
    // Writes to the file of the name through a twin renamed over it (with or without the flag).
    virtual bool save(bool useTemporaryFile);
    // An empty path saves to the current name; a failed save keeps the previous name.
    virtual bool saveAs(const FastString& path, bool useTemporaryFile);
    virtual xml::XmlDocument toXmlDocument() const;
    virtual FastString toXmlText() const;
    virtual void copyFrom(const Configuration& other);
    virtual void writeGroups(xml::XmlDocument::NodeIterator root) const;
    virtual void readGroups(const xml::XmlDocument::NodeIterator& root);

    // Replace the whole content; an exception while reading restores the previous one.
    bool readFromDocument(const xml::XmlDocument& document);
    // The element's required "name" becomes the name; the root name stays.
    bool readFromNode(const xml::XmlDocument::NodeIterator& element);
    bool fromXmlText(const FastString& text);

    FastString name() const { return _name; }
    FastString rootName() const { return _rootName; }

    // -1 when absent or for an empty name.
    int groupIndex(const FastString& name) const;
    // Appends a new group when absent; -1 (nothing added) for an empty name.
    int findOrAddGroup(const FastString& name);
    FastString groupName(int index) const;
    std::vector<FastString> groupNames() const;
    bool removeGroup(int index);
    bool removeGroup(const FastString& name);

    // Int keys first, then unsigned int, float, float array, bool, string and string array keys.
    std::vector<FastString> keys(int group) const;
    std::vector<FastString> keys(const FastString& group) const;
    bool hasKey(int group, const FastString& key) const;
    bool hasKey(const FastString& group, const FastString& key) const;
    // The first type in the order of keys() that holds the key.
    ValueType valueType(const FastString& group, const FastString& key) const;
    bool removeKey(int group, const FastString& key);
    bool removeKey(const FastString& group, const FastString& key);

    // The default when the group, the key or a value of exactly that type is missing.
    int32_t getInt(int group, const FastString& key, int32_t defaultValue) const;
    int32_t getInt(const FastString& group, const FastString& key, int32_t defaultValue) const;
    uint32_t getUInt(int group, const FastString& key, uint32_t defaultValue) const;
    uint32_t getUInt(const FastString& group, const FastString& key, uint32_t defaultValue) const;
    float getFloat(int group, const FastString& key, float defaultValue) const;
    float getFloat(const FastString& group, const FastString& key, float defaultValue) const;
    bool getBool(int group, const FastString& key, bool defaultValue) const;
    bool getBool(const FastString& group, const FastString& key, bool defaultValue) const;
    FastString getString(int group, const FastString& key, const FastString& defaultValue) const;
    FastString getString(const FastString& group, const FastString& key,
                         const FastString& defaultValue) const;
    FloatList getFloatArray(int group, const FastString& key, const FloatList& defaultValue) const;
    FloatList getFloatArray(const FastString& group, const FastString& key,
                            const FloatList& defaultValue) const;
    StringList getStringArray(int group, const FastString& key, const StringList& defaultValue) const;
    StringList getStringArray(const FastString& group, const FastString& key,
                              const StringList& defaultValue) const;

    // False for an empty key or a missing group (the name form adds it when createGroup is set).
    // A value of another type under the key is removed first.
    bool setInt(int group, const FastString& key, int32_t value);
    bool setInt(const FastString& group, const FastString& key, int32_t value, bool createGroup);
    bool setUInt(int group, const FastString& key, uint32_t value);
    bool setUInt(const FastString& group, const FastString& key, uint32_t value, bool createGroup);
    bool setFloat(int group, const FastString& key, float value);
    bool setFloat(const FastString& group, const FastString& key, float value, bool createGroup);
    bool setBool(int group, const FastString& key, bool value);
    bool setBool(const FastString& group, const FastString& key, bool value, bool createGroup);
    bool setString(int group, const FastString& key, const FastString& value);
    bool setString(const FastString& group, const FastString& key, const FastString& value, bool createGroup);
    bool setFloatArray(int group, const FastString& key, const FloatList& value);
    bool setFloatArray(const FastString& group, const FastString& key, const FloatList& value,
                       bool createGroup);
    bool setStringArray(int group, const FastString& key, const StringList& value);
    bool setStringArray(const FastString& group, const FastString& key, const StringList& value,
                        bool createGroup);

    struct Group;

protected:
    FastString _name;
    FastString _rootName;
    std::vector<Group> _groups;

private:
    const Group* group(int index) const;
    const Group* group(const FastString& name) const;
    int groupForSetting(const FastString& name, bool createGroup);
    template <class T> bool store(int group, const FastString& key, const T& value);
};

// A configuration file that cannot be read is moved aside as "<path>.broken" (".broken.1" and so
// on when that exists) before anything writes over it, so that a damaged or briefly unreadable
// file keeps every setting for the user to recover. The new path; empty when it could not move.
text::FastString setBrokenFileAside(const text::FastString& path);

} // namespace oru::plugin_common

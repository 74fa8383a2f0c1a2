/*
 * Stores settings as a list of named groups, each holding one map per value type, and converts
 * them to and from XML. Getters end in lookup, which falls back to the caller's default, and
 * setters end in store, which refuses an empty key or an unknown group. Methods that take a group
 * name turn it into an index first, with -1 for an unknown group, and then share the code of the
 * index forms. A successful load remembers its path in _name, which save writes to. Reading
 * replaces the whole content, and the old content is put back when an exception interrupts it.
 */
#include "plugin/common/io/Configuration.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "filesystem/FSException.h"
#include "filesystem/FSOperations.h"
#include "text/Format.h"
#include "text/Parse.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <limits>
#include <map>

namespace oru::plugin_common {

using text::FastString;

// One named set of keys. The maps are independent, so a key read from a file may stand in several
// of them at once, with a different type in each.
struct Configuration::Group
{
    FastString name;
    std::map<FastString, int32_t> ints;
    std::map<FastString, uint32_t> uints;
    std::map<FastString, float> floats;
    std::map<FastString, FloatList> floatArrays;
    std::map<FastString, bool> bools;
    std::map<FastString, FastString> strings;
    std::map<FastString, StringList> stringArrays;

    // Visits the seven maps in the file order.
    template <class F> void forEachMap(F&& f)
    {
        // This order also decides the order of the result of keys. A new type has to be added here
        // and in TypeOf, valueType, writeGroups and readGroups, which name the types one by one.
        f(ints);
        f(uints);
        f(floats);
        f(floatArrays);
        f(bools);
        f(strings);
        f(stringArrays);
    }
    template <class F> void forEachMap(F&& f) const
    {
        // The cast only lets this form reuse the one above; the lambda passes each map on as
        // const, so the visitor cannot change it through its argument.
        const_cast<Group*>(this)->forEachMap([&](const auto& map) { f(map); });
    }
};

namespace {

// Each stored type's code and its map in a group.
template <Configuration::ValueType Code, auto Map> struct StoredType
{
    static constexpr Configuration::ValueType value = Code;
    // Map is a pointer to a member, so the map is chosen at compile time from the value type.
    static auto& map(Configuration::Group& g) { return g.*Map; }
};
// Left undefined on purpose: a getter or setter for a type without a specialisation does not
// compile.
template <class T> struct TypeOf;
template <> struct TypeOf<int32_t> : StoredType<Configuration::Int, &Configuration::Group::ints>
{
};
template <> struct TypeOf<uint32_t> : StoredType<Configuration::UInt, &Configuration::Group::uints>
{
};
template <> struct TypeOf<float> : StoredType<Configuration::Float, &Configuration::Group::floats>
{
};
template <>
struct TypeOf<Configuration::FloatList>
    : StoredType<Configuration::FloatArray, &Configuration::Group::floatArrays>
{
};
template <> struct TypeOf<bool> : StoredType<Configuration::Bool, &Configuration::Group::bools>
{
};
template <> struct TypeOf<FastString> : StoredType<Configuration::String, &Configuration::Group::strings>
{
};
template <>
struct TypeOf<Configuration::StringList>
    : StoredType<Configuration::StringArray, &Configuration::Group::stringArrays>
{
};

// Looks only in the map of T and never converts. A key stored as int 5 and asked for as float with
// default 1 gives 1.
template <class T> T lookup(const Configuration::Group* g, const FastString& key, const T& defaultValue)
{
    if (!g)
        return defaultValue;
    // map takes a non-const group; the result is bound as const, so nothing is modified here.
    const auto& map = TypeOf<T>::map(const_cast<Configuration::Group&>(*g));
    auto it = map.find(key);
    return it == map.end() ? defaultValue : it->second;
}

// Decimal integer as atoi reads it: leading blanks, a sign, digits up to the first other character;
// out-of-range numbers (never written by us) are clamped.
int64_t parseDecimal(const FastString& text, int64_t low, int64_t high)
{
    const char* s = text.c_str();
    while (*s == ' ' || (*s >= '\t' && *s <= '\r'))
        ++s;
    bool negative = false;
    if (*s == '+' || *s == '-')
        negative = *s++ == '-';
    int64_t value = 0;
    // Digits beyond 2^40 are skipped, not added, which keeps the value far from int64_t overflow
    // yet above any 32-bit limit. Fourteen nines stop at 9999999999999 and are then clamped to
    // 2147483647 for an int.
    for (; *s >= '0' && *s <= '9'; ++s)
        if (value < (int64_t(1) << 40))
            value = value * 10 + (*s - '0');
    if (negative)
        value = -value;
    // Text without digits gives 0, "12abc" gives 12, and "-5" read with a lower limit of 0 gives
    // 0.
    return value < low ? low : (value > high ? high : value);
}

float parseFloat(const FastString& text)
{
    return static_cast<float>(text::toDouble(text, 0));
}

bool boolFromText(const FastString& text)
{
    // Everything else counts as false, including "yes", "2" and an empty text. writeGroups writes
    // "1" or "0".
    return FastString::compareIgnoreCase(text, FastString("true")) == 0 || text == "1";
}

// "%g" (six significant digits) as long as that reads back as the same float; more digits, up to
// the nine any float needs, only when it does not, so a saved value is the value that was read.
FastString printFloat(float value)
{
    // to_chars writes no terminating zero, so one byte is kept back for it.
    char buffer[48];
    for (int precision = 6;; ++precision) {
        // 0.1f passes at six digits as "0.1". 16777216 gives "1.67772e+07" at six and
        // "1.677722e+07" at seven, which read back as other floats, and only eight digits give
        // "16777216". to_chars does not depend on the locale, so the decimal separator is always a
        // point.
        const auto result = std::to_chars(buffer, buffer + sizeof buffer - 1, static_cast<double>(value),
                                          std::chars_format::general, precision);
        *result.ptr = '\0';
        const float back = parseFloat(FastString(buffer));
        // NaN is unequal to itself and needs its own test. The limit of nine digits ends the loop
        // in any case.
        if (precision >= 9 || back == value || (std::isnan(back) && std::isnan(value)))
            return FastString(buffer);
    }
}

} // namespace

Configuration::Configuration() : _rootName("configuration") {}

Configuration::Configuration(const util::SharedPtr<Configuration>& other) : Configuration()
{
    // A null source asserts and, where the assertion lets the program go on, leaves an empty
    // configuration with the default root name.
    if (!other) {
        ORU_ASSERT(false);
        return;
    }
    copyFrom(*other);
}

// Defined here, where Group is complete, since destroying the groups needs the whole type.
Configuration::~Configuration() = default;

void Configuration::clear()
{
    // The name and the root name stay, so a later save still goes to the same path.
    _groups.clear();
}

bool Configuration::load(const FastString& path)
{
    try {
        xml::XmlDocument document = xml::XmlDocument::load(path, false);
        if (!document.empty() && readFromDocument(document)) {
            // Set only after the content was read, so a failed load leaves both the old path and
            // the old content in force.
            _name = path;
            return true;
        }
        ORU_LOG(debug::LogWarning, "Could not load configuration XML file '%*'!") % path;
    } catch (const std::exception& e) {
        ORU_LOG(debug::LogWarning, "Could not load configuration XML file '%1'! Exception was %2") % path %
            e.what();
    }
    return false;
}

bool Configuration::save(bool useTemporaryFile)
{
    // Exceptions derived from std::exception end here as a log entry and false; callers have to
    // look at the result.
    try {
        xml::XmlDocument document = toXmlDocument();
        if (document.empty())
            return false;
        document.save(_name, true, useTemporaryFile);
        return true;
    } catch (const std::exception& e) {
        ORU_LOG(debug::LogWarning, "Could not save configuration XML file '%1'! Exception was %2") % _name %
            e.what();
    }
    return false;
}

bool Configuration::saveAs(const FastString& path, bool useTemporaryFile)
{
    // An empty path means the current one.
    if (path.empty())
        return save(useTemporaryFile);
    // save writes to _name, so the new path is put there first and taken back on failure. After a
    // success, later calls of save go to the new path.
    const FastString previous = _name;
    _name = path;
    if (save(useTemporaryFile))
        return true;
    _name = previous;
    return false;
}

xml::XmlDocument Configuration::toXmlDocument() const
{
    xml::XmlDocument document(_rootName);
    writeGroups(document.root());
    return document;
}

FastString Configuration::toXmlText() const
{
    xml::XmlDocument document = toXmlDocument();
    return document.empty() ? FastString() : document.toString();
}

void Configuration::copyFrom(const Configuration& other)
{
    if (&other == this)
        return;
    // Groups are held by value, so the two configurations can be changed independently afterwards.
    _name = other._name;
    _rootName = other._rootName;
    _groups = other._groups;
}

// The element names, attribute names and type texts written here are the ones readGroups compares
// with; change both together, or saved values are skipped on the next load.
void Configuration::writeGroups(xml::XmlDocument::NodeIterator root) const
{
    for (const Group& g : _groups) {
        auto groupNode = root.addChild(FastString("group"));
        groupNode.addAttribute(FastString("name"), g.name);
        auto scalar = [&](const FastString& key, const char* type, const FastString& value) {
            auto node = groupNode.addChild(FastString("key"));
            node.addAttribute(FastString("name"), key);
            node.addAttribute(FastString("type"), type);
            node.addAttribute(FastString("value"), value);
        };
        auto array = [&](const FastString& key, const char* type, const char* item) {
            auto node = groupNode.addChild(FastString("key"));
            node.addAttribute(FastString("name"), key);
            node.addAttribute(FastString("type"), type);
            // Returns a function that adds one item to the new node. It holds its own copy of the
            // node iterator, as the local one is gone by then, and is mutable because adding a
            // child works on that copy.
            return [node, item](const FastString& value) mutable {
                node.addChild(FastString(item)).addAttribute(FastString("value"), value);
            };
        };
        for (const auto& [key, value] : g.ints)
            scalar(key, "int", FastString::fromInt(value));
        for (const auto& [key, value] : g.uints)
            scalar(key, "unsigned int", FastString::fromUInt(value));
        for (const auto& [key, value] : g.floats)
            scalar(key, "float", printFloat(value));
        for (const auto& [key, values] : g.floatArrays) {
            // The key's node is created before the loop, so an empty list is written too and reads
            // back as an empty list, not as a missing key.
            auto add = array(key, "float_array", "float");
            for (float v : values)
                add(printFloat(v));
        }
        for (const auto& [key, value] : g.bools)
            scalar(key, "bool", FastString(value ? "1" : "0"));
        for (const auto& [key, value] : g.strings)
            scalar(key, "string", value);
        for (const auto& [key, values] : g.stringArrays) {
            auto add = array(key, "string_array", "string");
            for (const FastString& v : values)
                add(v);
        }
    }
}

// Adds to the groups already present, so callers clear first. Elements it does not recognise are
// skipped without an error.
void Configuration::readGroups(const xml::XmlDocument::NodeIterator& root)
{
    for (auto groupNode = root.firstChild(); groupNode.valid(); ++groupNode) {
        if (groupNode.name() != "group")
            continue;
        auto nameAttribute = groupNode.attribute(FastString("name"));
        if (!nameAttribute.valid())
            continue;
        // Groups of the same name are merged into one; for a key repeated with the same type the
        // last value wins. An empty name gives -1 and the group is skipped.
        const int index = findOrAddGroup(nameAttribute.value());
        if (index < 0)
            continue;
        for (auto entry = groupNode.firstChild(); entry.valid(); ++entry) {
            auto keyAttribute = entry.attribute(FastString("name"));
            auto typeAttribute = entry.attribute(FastString("type"));
            if (!keyAttribute.valid() || !typeAttribute.valid())
                continue;
            const FastString key = keyAttribute.value();
            const FastString type = typeAttribute.value();
            // Reading keeps values of other types under the same key; only the setters replace them.
            Group& g = _groups[index];
            auto valueAttribute = entry.attribute(FastString("value"));
            // A value attribute marks a scalar. With a type not listed here the entry is dropped,
            // and it is never looked at as an array.
            if (valueAttribute.valid()) {
                const FastString value = valueAttribute.value();
                if (type == "int")
                    g.ints[key] = static_cast<int32_t>(parseDecimal(
                        value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
                else if (type == "unsigned int")
                    g.uints[key] =
                        static_cast<uint32_t>(parseDecimal(value, 0, std::numeric_limits<uint32_t>::max()));
                else if (type == "float")
                    g.floats[key] = parseFloat(value);
                else if (type == "bool")
                    g.bools[key] = boolFromText(value);
                else if (type == "string")
                    g.strings[key] = value;
                continue;
            }
            // Only arrays go on from here; a scalar without its value attribute is skipped, so its
            // getter answers the default.
            const bool floats = type == "float_array";
            if (!floats && type != "string_array")
                continue;
            const char* itemName = floats ? "float" : "string";
            // Items are collected first and then replace the stored list as a whole, so a repeated
            // key does not append to the earlier list.
            FloatList floatItems;
            StringList stringItems;
            for (auto item = entry.firstChild(); item.valid(); ++item) {
                if (item.name() != itemName)
                    continue;
                auto itemValue = item.attribute(FastString("value"));
                if (!itemValue.valid())
                    continue;
                if (floats)
                    floatItems.push_back(parseFloat(itemValue.value()));
                else
                    stringItems.push_back(itemValue.value());
            }
            if (floats)
                g.floatArrays[key] = std::move(floatItems);
            else
                g.stringArrays[key] = std::move(stringItems);
        }
    }
}

bool Configuration::readFromDocument(const xml::XmlDocument& document)
{
    if (document.empty())
        return false;
    auto root = document.root();
    if (!root.valid())
        return false;
    // The groups are cleared before reading, so a copy is needed to undo a half-read document. An
    // empty document or one without a root returned earlier and changed nothing.
    Configuration previous;
    previous.copyFrom(*this);
    try {
        clear();
        // Kept so that saving writes the same root element again. _name is left alone here; load
        // sets it afterwards.
        _rootName = root.name();
        readGroups(root);
        return true;
    } catch (const std::exception& e) {
        copyFrom(previous);
        ORU_LOG(debug::LogWarning, "Error while parsing configuration XML document! Error was '%*'.") %
            e.what();
    }
    return false;
}

// Reads a configuration embedded in a larger document. Unlike readFromDocument it takes _name from
// the element's name attribute and keeps the root name.
bool Configuration::readFromNode(const xml::XmlDocument::NodeIterator& element)
{
    Configuration previous;
    previous.copyFrom(*this);
    try {
        clear();
        // clear has already run, so if this throws, the handler below has to restore the content.
        _name = element.requiredAttribute(FastString("name")).value();
        readGroups(element);
        return true;
    } catch (const std::exception& e) {
        copyFrom(previous);
        ORU_LOG(debug::LogWarning, "Error while parsing configuration XML document! Error was '%*'.") %
            e.what();
    }
    return false;
}

bool Configuration::fromXmlText(const FastString& text)
{
    // The text is parsed before readFromDocument's try block is entered, so an exception from
    // fromString reaches the caller.
    return readFromDocument(xml::XmlDocument::fromString(text));
}

// Null for any index out of range, including the -1 of a failed name search. The pointer leads
// into _groups and must not be kept across adding or removing a group.
const Configuration::Group* Configuration::group(int index) const
{
    return index >= 0 && static_cast<size_t>(index) < _groups.size() ? &_groups[index] : nullptr;
}

const Configuration::Group* Configuration::group(const FastString& name) const
{
    return group(groupIndex(name));
}

int Configuration::groupIndex(const FastString& name) const
{
    if (name.empty())
        return -1;
    // A linear search; names are unique because new groups are added only through findOrAddGroup,
    // which searches first.
    for (size_t i = 0; i < _groups.size(); ++i)
        if (_groups[i].name == name)
            return static_cast<int>(i);
    return -1;
}

int Configuration::findOrAddGroup(const FastString& name)
{
    if (name.empty())
        return -1;
    const int index = groupIndex(name);
    if (index >= 0)
        return index;
    // Appended at the end, so the indexes of existing groups stay valid.
    _groups.push_back(Group{});
    _groups.back().name = name;
    return static_cast<int>(_groups.size() - 1);
}

FastString Configuration::groupName(int index) const
{
    const Group* g = group(index);
    return g ? g->name : FastString();
}

std::vector<FastString> Configuration::groupNames() const
{
    std::vector<FastString> names;
    names.reserve(_groups.size());
    for (const Group& g : _groups)
        names.push_back(g.name);
    return names;
}

bool Configuration::removeGroup(int index)
{
    if (!group(index))
        return false;
    // Later groups move down by one, so indexes obtained earlier may now mean another group.
    _groups.erase(_groups.begin() + index);
    return true;
}

bool Configuration::removeGroup(const FastString& name)
{
    return removeGroup(groupIndex(name));
}

std::vector<FastString> Configuration::keys(int index) const
{
    std::vector<FastString> result;
    // Keys come type by type and sorted within each type. A key held under two types is listed
    // twice; an unknown group gives an empty list.
    if (const Group* g = group(index))
        g->forEachMap([&](const auto& map) {
            for (const auto& entry : map)
                result.push_back(entry.first);
        });
    return result;
}

std::vector<FastString> Configuration::keys(const FastString& name) const
{
    return keys(groupIndex(name));
}

bool Configuration::hasKey(int index, const FastString& key) const
{
    bool found = false;
    if (const Group* g = group(index))
        g->forEachMap([&](const auto& map) { found = found || map.count(key) != 0; });
    return found;
}

bool Configuration::hasKey(const FastString& name, const FastString& key) const
{
    return hasKey(groupIndex(name), key);
}

// Answers the first type in the fixed order, so a key read both as int and as string reports Int.
// None stands for a missing key as well as for a missing group.
Configuration::ValueType Configuration::valueType(const FastString& name, const FastString& key) const
{
    const Group* g = group(name);
    if (!g)
        return None;
    if (g->ints.count(key))
        return Int;
    if (g->uints.count(key))
        return UInt;
    if (g->floats.count(key))
        return Float;
    if (g->floatArrays.count(key))
        return FloatArray;
    if (g->bools.count(key))
        return Bool;
    if (g->strings.count(key))
        return String;
    if (g->stringArrays.count(key))
        return StringArray;
    return None;
}

bool Configuration::removeKey(int index, const FastString& key)
{
    if (!group(index))
        return false;
    bool removed = false;
    // The erase stands before the || so that it runs for every map; the other way round, the first
    // hit would keep the key in the remaining maps.
    _groups[index].forEachMap([&](auto& map) { removed = map.erase(key) != 0 || removed; });
    return removed;
}

bool Configuration::removeKey(const FastString& name, const FastString& key)
{
    return removeKey(groupIndex(name), key);
}

template <class T> bool Configuration::store(int index, const FastString& key, const T& value)
{
    if (key.empty() || !group(index))
        return false;
    const ValueType current = valueType(_groups[index].name, key);
    // Setting a float on a key that valueType reports as Int first erases the key from all maps,
    // so the old int is no longer found. With the same type the value is simply overwritten.
    if (current != None && current != TypeOf<T>::value)
        removeKey(index, key);
    TypeOf<T>::map(_groups[index])[key] = value;
    return true;
}

// A missing group is added only when createGroup is set. Otherwise, and for an empty name, the
// result is -1, which store rejects.
int Configuration::groupForSetting(const FastString& name, bool createGroup)
{
    const int index = groupIndex(name);
    return index < 0 && createGroup ? findOrAddGroup(name) : index;
}

// Both forms of every getter and setter.
#define ORU_CONFIGURATION_ACCESS(Name, T, Param)                                                             \
    T Configuration::get##Name(int g, const FastString& key, Param defaultValue) const                       \
    {                                                                                                        \
        return lookup<T>(group(g), key, defaultValue);                                                       \
    }                                                                                                        \
    T Configuration::get##Name(const FastString& g, const FastString& key, Param defaultValue) const         \
    {                                                                                                        \
        return lookup<T>(group(g), key, defaultValue);                                                       \
    }                                                                                                        \
    bool Configuration::set##Name(int g, const FastString& key, Param value)                                 \
    {                                                                                                        \
        return store<T>(g, key, value);                                                                      \
    }                                                                                                        \
    bool Configuration::set##Name(const FastString& g, const FastString& key, Param value, bool createGroup) \
    {                                                                                                        \
        if (key.empty())                                                                                     \
            return false;                                                                                    \
        return store<T>(groupForSetting(g, createGroup), key, value);                                        \
    }

// The setters by name test the key before groupForSetting runs, so an empty key does not leave a
// new, empty group behind. The setters by index never create a group.
ORU_CONFIGURATION_ACCESS(Int, int32_t, int32_t)
ORU_CONFIGURATION_ACCESS(UInt, uint32_t, uint32_t)
ORU_CONFIGURATION_ACCESS(Float, float, float)
ORU_CONFIGURATION_ACCESS(Bool, bool, bool)
ORU_CONFIGURATION_ACCESS(String, FastString, const FastString&)
ORU_CONFIGURATION_ACCESS(FloatArray, Configuration::FloatList, const FloatList&)
ORU_CONFIGURATION_ACCESS(StringArray, Configuration::StringList, const StringList&)

#undef ORU_CONFIGURATION_ACCESS

FastString setBrokenFileAside(const FastString& path)
{
    // For "a.xml" the names tried are "a.xml.broken", then "a.xml.broken.1" up to
    // "a.xml.broken.99". When all hundred exist, the file stays where it is and the result is
    // empty.
    for (int n = 0; n < 100; ++n) {
        const FastString candidate =
            path + ".broken" + (n ? FastString(".") + FastString::fromInt(n) : FastString());
        // Files set aside earlier are kept by moving on to the next number.
        if (filesystem::exists(candidate))
            continue;
        try {
            filesystem::rename(path, candidate);
            return candidate;
        } catch (const filesystem::FSException& e) {
            // A failed rename ends the search at once; the empty result tells the caller that the
            // file was not moved.
            ORU_LOG(debug::LogError, "Could not move '%*' aside: %*") % path % e.what();
            return FastString();
        }
    }
    return FastString();
}

} // namespace oru::plugin_common

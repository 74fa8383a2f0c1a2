// XML form of control points and sets, clipboard text, and mementos.

#include "guiext/zonepin/ControlPointSet.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "exception/Exception.h"
#include "text/Format.h"
#include "text/Parse.h"
#include "xml/XmlException.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <string>

namespace oru::guiext {

using Node = xml::XmlDocument::NodeIterator;
using text::FastString;

namespace {

// Written by serializeMemento and looked up again by deserializeMemento, so changing a name makes
// mementos stored earlier unreadable.
const char* const MEMENTO_POINTS = "points";
const char* const MEMENTO_POINT = "point";
const char* const MEMENTO_PARAMSITEM = "paramsitem";
const char* const MEMENTO_GROUPCP = "groupcp";
const char* const MEMENTO_GROUPCPITEM = "groupcpitem";

FastString number(double v) { return text::toString(v, 0); }

// Stored values feed the filter that the workers compute with: nothing that is not a number.
float finiteValue(const xml::AttributeIterator& attribute)
{
    // The value is tested again after narrowing: 1e39 is finite as a double but lies beyond the
    // largest float, about 3.4e38.
    double v = attribute.toDouble();
    if (!std::isfinite(v) || !std::isfinite(float(v)))
        throw xml::XmlException("Control point value is not finite: " + attribute.name().toStdString());
    return float(v);
}

// Applies the same two tests as finiteValue to one half of the centre text, which has no attribute
// of its own to name in the message.
float readCenterPart(const std::string& text)
{
    double v = text::toDouble(FastString(text), 0);
    if (!std::isfinite(v) || !std::isfinite(float(v)))
        throw xml::XmlException("Control point centre is not finite");
    return float(v);
}

// Throws rather than returning an invalid node, so callers can go straight on to firstChild. Of
// several children with the same name, the first is used.
Node findChild(const Node& node, const char* name)
{
    for (Node child = node.firstChild(); child.valid(); ++child)
        if (child.name() == name)
            return child;
    throw xml::XmlException(std::string("unnamednamespace::ControlPointSet Cannot find node ") + name);
}

// Exact comparison without tolerance. With a NaN on either side both tests are false, so the
// values count as equal.
bool differs(float a, float b) { return a < b || a > b; }

} // namespace

// ---------------------------------------------------------------------------------------------
// Points

void ControlPoint::serialize(Node node) const
{
    // The filter is read directly, without a lock of its own: toXmlText and
    // ControlPointSet::serialize hold the read lock around this call. The point must still belong
    // to a set.
    float center[4] = {0, 0, 0, 0};
    _set->_filter->getHandleParameter(_handle, FastString("center"), center);
    node.addAttribute(FastString("group-id"), int(_groupId));
    node.addAttribute(FastString("id"), int(_id));
    // Both coordinates share one attribute, separated by a semicolon, which deserialize splits
    // again.
    node.addAttribute(FastString("center"), number(center[0]) + FastString(";") + number(center[1]));
    // Writes the values the set lists as parameters. The centre is stored separately above,
    // because that list holds single-component values only.
    for (const ControlPointParameter& p : _set->_parameters) {
        float v[4] = {0, 0, 0, 0};
        _set->_filter->getHandleParameter(_handle, p.declaration.name, v);
        Node param = node.addChild(FastString("param"));
        param.addAttribute(FastString("name"), p.declaration.name);
        param.addAttribute(FastString("value"), double(v[0]));
    }
}

// Works on the entry alone and throws on malformed input, so callers can read and check everything
// before they change the filter.
void ControlPoint::deserialize(PointMementoData& entry, int32_t& id, const Node& node)
{
    entry._cp.reset();
    entry.groupId = node.requiredAttribute(FastString("group-id")).toInt();
    auto idAttribute = node.attribute(FastString("id"));
    // A missing id is reported as 0, the invalid id; ControlPointSet::deserialize then assigns a
    // new one.
    id = idAttribute.valid() ? idAttribute.toInt() : 0;
    std::string center = node.requiredAttribute(FastString("center")).value().toStdString();
    size_t semicolon = center.find(';');
    if (semicolon == std::string::npos)
        throw xml::XmlException("ControlPoint::deserialize: Missing semicolon");
    // For "0.25;0.5" the semicolon is at index 4, so the parts are the first four characters,
    // "0.25", and everything from index 5, "0.5".
    entry.centerX = readCenterPart(center.substr(0, semicolon));
    entry.centerY = readCenterPart(center.substr(semicolon + 1));
    entry.values.clear();
    for (Node child = node.firstChild(); child.valid(); ++child) {
        if (child.name() != "param")
            throw xml::XmlException("ControlPoint::deserialize: Unexpected handle subnode");
        FastString name = child.requiredAttribute(FastString("name")).value();
        // If a name occurs twice, the later value replaces the earlier one.
        entry.values[name] = finiteValue(child.requiredAttribute(FastString("value")));
    }
}

// A removed point has no filter to read from and gives empty text.
FastString ControlPoint::toXmlText() const
{
    ORU_ASSERT(_set);
    if (!_set)
        return FastString();
    FilterLocker::ReadLock lock(_set->_filterLocker);
    xml::XmlDocument doc(FastString("cp"));
    serialize(doc.root());
    // Marks the text with the identity of its set, which pasteControlPoint compares before
    // accepting it.
    doc.root().addAttribute(FastString("cpset"), _set->identityText());
    return doc.toString();
}

// ---------------------------------------------------------------------------------------------
// Restoring state

FastString ControlPointSet::identityText() const
{
    // The object's address serves as identity, so it has a meaning only within the running
    // process. Digits are turned to upper case while the prefix stays lower case, as in "0x7F3A".
    std::string hex = FastString::fromUInt(reinterpret_cast<uintptr_t>(this), 16).toStdString();
    std::transform(hex.begin(), hex.end(), hex.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return FastString("0x" + hex);
}

// Pulls values into their ranges: with a range of 0 to 1, a stored 1.7 becomes 1. A name that is
// not declared passes through unchanged, and restoreState deals with it later.
void ControlPointSet::clampToDeclarations(PointMemento& entry) const
{
    for (auto& [name, value] : entry.values)
        for (const ControlPointParameter& p : _parameters)
            if (p.declaration.name == name) {
                value = std::clamp(value, p.declaration.minValue[0], p.declaration.maxValue[0]);
                break;
            }
    // The centre is not among _parameters, so its range comes from the filter's own declarations.
    // Each axis has a range of its own, at index 0 and 1.
    for (const HandleParameterDeclaration& d : _filter->handleParameters())
        if (d.name == "center" && d.components == 2) {
            entry.centerX = std::clamp(entry.centerX, d.minValue[0], d.maxValue[0]);
            entry.centerY = std::clamp(entry.centerY, d.minValue[1], d.maxValue[1]);
        }
}

// Writes only what differs from the filter's present state, so unchanged values cause neither a
// write nor a signal. Callers that announce the point as added pass null, since the added signal
// already covers its values.
void ControlPointSet::restoreState(ControlPoint& cp, const PointMemento& entry, Pending* pending)
{
    FilterLocker::WriteLock lock(_filterLocker);
    Filter* filter = lock.filter();
    ControlPointPtr self = cp.selfRef();
    // Only the id on the point is changed; keeping _groupParents in agreement is up to the caller.
    if (entry.groupId != cp._groupId) {
        cp._groupId = entry.groupId;
        if (pending)
            pending->structureChanged = true;
    }
    float center[4] = {0, 0, 0, 0};
    filter->getHandleParameter(cp._handle, FastString("center"), center);
    if (differs(center[0], entry.centerX) || differs(center[1], entry.centerY)) {
        float c[2] = {entry.centerX, entry.centerY};
        filter->setHandleParameter(cp._handle, FastString("center"), 2, c);
        // The lambda keeps the point alive through its shared pointer until the signals are sent.
        // As elsewhere, the point's own signal precedes the set's.
        if (pending)
            pending->calls.push_back([this, self] {
                self->positionChanged.emit();
                positionChanged.emit(self);
            });
    }
    for (const auto& [name, value] : entry.values) {
        float current[4] = {0, 0, 0, 0};
        // A stored value that this filter can't read is logged and skipped, and the remaining
        // values are still restored.
        if (!filter->getHandleParameter(cp._handle, name, current)) {
            ORU_LOG(debug::LogWarning,
                    "Restoring handle parameter '%*' failed: The filter has no such handle parameter.") % name;
            continue;
        }
        if (!differs(current[0], value))
            continue;
        filter->setHandleParameter(cp._handle, name, 1, &value);
        // The name is copied into the lambda because the call runs later, when the entry it came
        // from may be gone.
        if (pending)
            pending->calls.push_back([this, self, name = name] {
                self->paramChanged.emit(name);
                paramChanged.emit(std::make_pair(self, name));
            });
    }
}

// ---------------------------------------------------------------------------------------------
// Paste

ControlPointPtr ControlPointSet::pasteControlPoint(const FastString& text, bool keepGroup)
{
    xml::XmlDocument doc = xml::XmlDocument::fromString(text);
    if (doc.empty())
        throw xml::XmlException("Error parsing data");
    Node root = doc.root();
    // Text copied from another set is refused with null, while text without the attribute makes
    // requiredAttribute throw. Both happen before the lock is taken or anything is changed.
    if (root.requiredAttribute(FastString("cpset")).value() != identityText())
        return ControlPointPtr();

    FilterLocker::WriteLock lock(_filterLocker);
    Filter* filter = lock.filter();
    if (filter->handleCount() >= filter->maxHandleCount())
        return ControlPointPtr();
    PointMemento entry;
    int32_t readId = 0;
    // The entry is read and clamped before a handle is requested, so malformed text throws without
    // leaving an unused handle in the filter.
    ControlPoint::deserialize(entry, readId, root);
    clampToDeclarations(entry);
    Handle h = filter->addHandle();
    if (h == InvalidHandle)
        throw Exception("Invalid Handle");
    // The id found in the text is ignored: the point it was copied from may still be in the set,
    // and ids must be unique.
    auto cp = util::makeShared<ControlPoint>(this, entry.groupId, _newID++, h);
    cp->setSelfRef(cp);
    // Null suppresses the separate signals for values and position; the added signal queued below
    // is sent once the point is complete.
    restoreState(*cp, entry, nullptr);
    _cpFromIdMap[cp->_id] = cp;
    // The group is kept only if it still has a parent entry. Text copied from group 3 and pasted
    // after that group was dissolved gives an ungrouped point.
    if (!keepGroup || !_groupParents.count(cp->_groupId))
        cp->_groupId = 0;
    _points.push_back(cp);
    queue([this, cp] { controlPointAdded.emit(cp); });
    return cp;
}

// ---------------------------------------------------------------------------------------------
// Whole set

void ControlPointSet::serialize(Node node) const
{
    if (!_filterLocker) {
        ORU_LOG(debug::LogError, "Can not serialize Controlpoint set!");
        return;
    }
    FilterLocker::ReadLock lock(_filterLocker);
    node.addAttribute(FastString("version"), FastString("1.0"));
    // Both counters are stored along with the points, so that ids issued after loading don't
    // collide with those in use.
    node.addAttribute(FastString("new-group-id"), int(_newGroupID));
    node.addAttribute(FastString("new-id"), int(_newID));
    for (const ControlPointPtr& p : _points) {
        Node cp = node.addChild(FastString("cp"));
        // The parent is stored as a flag on the point itself, and deserialize rebuilds the map of
        // parents from these flags.
        bool parent = p->_groupId != 0 && p->isGroupParent();
        cp.addAttribute(FastString("parent"), FastString(parent ? "1" : "0"));
        p->serialize(cp);
    }
}

void ControlPointSet::deserialize(const Node& node)
{
    if (node.requiredAttribute(FastString("version")).value() != "1.0")
        throw xml::XmlException("ControlPointSet::deserialize: Unsupported version");
    int32_t newGroupId = node.requiredAttribute(FastString("new-group-id")).toInt();
    auto newIdAttribute = node.attribute(FastString("new-id"));
    int32_t newId = newIdAttribute.valid() ? newIdAttribute.toInt() : 0;

    FilterLocker::WriteLock lock(_filterLocker);
    Filter* filter = lock.filter();

    struct ReadPoint
    {
        ControlPointPtr cp;
        PointMemento entry;
    };
    // First phase: all points are read and checked into this list. Malformed XML throws here,
    // while the present points and their handles are still in place.
    std::vector<ReadPoint> read;
    std::map<int32_t, ControlPointPtr> parents;
    // Nodes beyond the filter's capacity are ignored, not treated as an error: with room for 8
    // handles and 10 stored points, the first 8 are loaded.
    uint64_t limit = filter->maxHandleCount();
    int32_t largestId = 0;
    for (Node child = node.firstChild(); child.valid() && read.size() < limit; ++child) {
        if (child.name() != "cp")
            throw xml::XmlException("ControlPointSet::deserialize: Unexpected subnode type");
        ReadPoint r;
        int32_t id = 0;
        ControlPoint::deserialize(r.entry, id, child);
        clampToDeclarations(r.entry);
        if (id == 0)
            id = _newID++;
        largestId = std::max(largestId, id);
        // The point has no handle yet; the second phase gives it one after the old handles have
        // been removed.
        r.cp = util::makeShared<ControlPoint>(this, r.entry.groupId, id, InvalidHandle);
        r.cp->setSelfRef(r.cp);
        if (child.requiredAttribute(FastString("parent")).value() == "1")
            parents[r.entry.groupId] = r.cp;
        read.push_back(std::move(r));
    }

    // Second phase: old handles are freed before new ones are requested, because the filter's
    // handle count is limited.
    for (const ControlPointPtr& p : _points) {
        filter->removeHandle(p->_handle);
        p->_handle = InvalidHandle;
        queue([this, p] { controlPointRemoved.emit(p); });
    }
    _points.clear();
    _cpFromIdMap.clear();
    _selectedPoints.clear();
    _activePoint.reset();

    for (ReadPoint& r : read) {
        _points.push_back(r.cp);
        _cpFromIdMap[r.cp->_id] = r.cp;
        r.cp->_handle = filter->addHandle();
        ORU_ASSERT(r.cp->_handle != InvalidHandle);
        // The point was created with the stored group id, so just the centre and values remain to
        // be written, without signals of their own.
        restoreState(*r.cp, r.entry, nullptr);
        ControlPointPtr cp = r.cp;
        queue([this, cp] { controlPointAdded.emit(cp); });
    }
    _newGroupID = newGroupId;
    // With no stored counter the current one is kept. A stored 3 with a largest id of 7 gives 8,
    // while a stored 12 stays 12.
    if (newId != 0)
        _newID = newId;
    // A stored counter at or below an id read would issue that id twice.
    _newID = std::max(_newID, largestId + 1);
    _groupParents = parents;
}

// ---------------------------------------------------------------------------------------------
// Mementos

util::SharedPtr<ControlPointSet::Memento> ControlPointSet::createMemento() const
{
    // The memento refers to the point objects themselves, not to copies, so restoring it brings
    // back the same objects that other code may be holding. Values and centres are copied.
    auto m = util::makeShared<Memento>();
    FilterLocker::ReadLock lock(_filterLocker);
    // The counter for point ids is not saved. It keeps rising across undo, so the id of an undone
    // point is not given to another.
    m->newGroupID = _newGroupID;
    for (const ControlPointPtr& p : _points) {
        PointMemento e;
        e._cp = p;
        e.groupId = p->_groupId;
        float c[4] = {0, 0, 0, 0};
        lock.filter()->getHandleParameter(p->_handle, FastString("center"), c);
        e.centerX = c[0];
        e.centerY = c[1];
        for (const ControlPointParameter& param : _parameters) {
            float v[4] = {0, 0, 0, 0};
            lock.filter()->getHandleParameter(p->_handle, param.declaration.name, v);
            e.values[param.declaration.name] = v[0];
        }
        m->_points.push_back(std::move(e));
    }
    m->groupParents = _groupParents;
    return m;
}

void ControlPointSet::restoreMemento(const util::SharedPtr<Memento>& memento)
{
    FilterLocker::WriteLock lock(_filterLocker);
    Filter* filter = lock.filter();
    _newGroupID = memento->newGroupID;
    // Compared first, so that restoring a memento with the same groups raises no structureChanged
    // on this account.
    if (_groupParents != memento->groupParents) {
        _groupParents = memento->groupParents;
        _pending->structureChanged = true;
    }
    // After step i, the first i + 1 points match the memento in order. From [A, B, C] to [C, A],
    // step 0 swaps to [C, B, A] and step 1 to [C, A, B], which leaves B at the tail for removal.
    for (size_t i = 0; i < memento->_points.size(); ++i) {
        const PointMemento& entry = memento->_points[i];
        const ControlPointPtr& cp = entry._cp;
        int k = indexOf(cp);
        if (k >= 0) {
            if (size_t(k) != i) {
                std::swap(_points[i], _points[size_t(k)]);
                _pending->structureChanged = true;
            }
            // The outer write lock keeps restoreState's own lock from being the last one to end,
            // so the pending list it is given stays in place while it works.
            restoreState(*cp, entry, _pending.get());
        } else {
            // A removed point or a placeholder from controlPointById joins the set again here,
            // with a new handle because it has none of its own in the filter now.
            cp->_set = this;
            cp->_handle = filter->addHandle();
            _points.insert(_points.begin() + std::min(i, _points.size()), cp);
            queue([this, cp] { controlPointAdded.emit(cp); });
            // The signal queued above is not sent before the outer lock ends, so observers see the
            // point with its restored values.
            restoreState(*cp, entry, nullptr);
        }
        ORU_ASSERT(_cpFromIdMap[memento->_points[i]._cp->id()] == memento->_points[i]._cp);
    }
    // What the loop left behind the memento's points is not part of the restored state. These
    // points get the invalid handle and a null set, but keep their id, so a later redo can find
    // them again.
    while (_points.size() > memento->_points.size()) {
        ControlPointPtr last = _points.back();
        // Taken out of the list before its handle is removed, so that a handlesChanged signal
        // finds no listed point without a handle.
        _points.pop_back();
        filter->removeHandle(last->_handle);
        last->_handle = InvalidHandle;
        last->_set = nullptr;
        _selectedPoints.erase(last);
        if (_activePoint == last)
            _activePoint.reset();
        queue([this, last] { controlPointRemoved.emit(last); });
    }
}

void ControlPointSet::serializeMemento(const util::SharedPtr<Memento>& memento, Node node) const
{
    Node points = node.addChild(FastString(MEMENTO_POINTS));
    for (const PointMemento& e : memento->_points) {
        Node point = points.addChild(FastString(MEMENTO_POINT));
        point.addAttribute(FastString("groupID"), int(e.groupId));
        point.addAttribute(FastString("centerX"), double(e.centerX));
        point.addAttribute(FastString("centerY"), double(e.centerY));
        // A pointer can't be stored, so the point is written by id, and controlPointById turns it
        // back into an object on reading.
        point.addAttribute(FastString("id"), int(e._cp->id()));
        for (const auto& [name, value] : e.values) {
            Node item = point.addChild(FastString(MEMENTO_PARAMSITEM));
            item.addAttribute(FastString("key"), name);
            item.addAttribute(FastString("val"), double(value));
        }
    }
    Node groups = node.addChild(FastString(MEMENTO_GROUPCP));
    // Each item maps a group id to the id of its parent point.
    for (const auto& [group, parent] : memento->groupParents) {
        Node item = groups.addChild(FastString(MEMENTO_GROUPCPITEM));
        item.addAttribute(FastString("key"), int(group));
        item.addAttribute(FastString("val"), int(parent->id()));
    }
    node.addAttribute(FastString("newgid"), int(memento->newGroupID));
}

// Builds a memento without touching the filter or the list of points; restoreMemento applies it.
// Ids unknown to the set do add placeholders to the id map.
util::SharedPtr<ControlPointSet::Memento> ControlPointSet::deserializeMemento(const Node& node)
{
    auto m = util::makeShared<Memento>();
    m->newGroupID = node.requiredAttribute(FastString("newgid")).toInt();
    for (Node item = findChild(node, MEMENTO_GROUPCP).firstChild(); item.valid(); ++item) {
        ORU_ASSERT(item.name() == MEMENTO_GROUPCPITEM);
        int32_t key = item.requiredAttribute(FastString("key")).toInt();
        int32_t val = item.requiredAttribute(FastString("val")).toInt();
        // Groups are read before points. The order does not matter, because the first lookup of an
        // id registers the object that later lookups return.
        m->groupParents[key] = controlPointById(val);
    }
    for (Node subnode = findChild(node, MEMENTO_POINTS).firstChild(); subnode.valid(); ++subnode) {
        ORU_ASSERT(subnode.name() == MEMENTO_POINT);
        PointMemento e;
        e.groupId = subnode.requiredAttribute(FastString("groupID")).toInt();
        // Non-finite numbers are rejected with an exception, while finite ones outside their range
        // are accepted and clamped below.
        e.centerX = finiteValue(subnode.requiredAttribute(FastString("centerX")));
        e.centerY = finiteValue(subnode.requiredAttribute(FastString("centerY")));
        e._cp = controlPointById(subnode.requiredAttribute(FastString("id")).toInt());
        for (Node item = subnode.firstChild(); item.valid(); ++item) {
            ORU_ASSERT(item.name() == MEMENTO_PARAMSITEM);
            e.values[item.requiredAttribute(FastString("key")).value()] =
                finiteValue(item.requiredAttribute(FastString("val")));
        }
        // Done once all values are in the entry, so restoreMemento can write them to the filter
        // without checking ranges again.
        clampToDeclarations(e);
        m->_points.push_back(std::move(e));
    }
    return m;
}

} // namespace oru::guiext

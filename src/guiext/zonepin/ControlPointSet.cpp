/*
 * Keeps a list of point objects in step with the handles of a filter, and manages their selection,
 * active point, groups and parameter descriptions. An edit takes a write lock, changes the filter
 * or the set's own state, and queues signal calls in _pending. When the locker reports the end of
 * writing through writeUnlocked, the queued calls run against the finished state. A second path
 * starts in the filter: its handlesChanged signal makes the set drop a point whose handle has
 * vanished. Binding a filter comes first; it fills the parameter list but creates no points, which
 * rebuildFromFilter does for handles that already exist.
 */
#include "guiext/zonepin/ControlPointSet.h"

#include "assert/Assert.h"
#include "math/Vec.h"

#include <algorithm>
#include <cctype>

namespace oru::guiext {

namespace {
const text::FastString& diameterName()
{
    static const text::FastString name("diameter");
    return name;
}
const text::FastString& centerName()
{
    static const text::FastString name("center");
    return name;
}
} // namespace

text::FastString controlPointPercentText(double value)
{
    // The cast to an integer truncates towards zero, so half a unit is added in the direction of
    // the sign first: 2.4 becomes 2.9 and prints "2%", -2.5 becomes -3.0 and prints "-3%".
    double rounded = value >= 0 ? value + 0.5 : value - 0.5;
    return text::FastString::fromInt(static_cast<int64_t>(rounded)) + text::FastString("%");
}

// ---------------------------------------------------------------------------------------------
// ControlPoint

ControlPoint::ControlPoint(ControlPointSet* set, int32_t groupId, int32_t id, Handle handle)
    : _set(set), _groupId(groupId), _handle(handle), _id(id)
{
}

bool ControlPoint::isGrouped() const
{
    ORU_ASSERT(_set);
    return _groupId != 0;
}

// The parent is not marked in the point itself; it is whichever point _groupParents holds for the
// group id, so that map must be updated whenever a parent leaves its group.
bool ControlPoint::isGroupParent() const
{
    ORU_ASSERT(_set);
    if (!_set || _groupId == 0)
        return false;
    auto it = _set->_groupParents.find(_groupId);
    return it != _set->_groupParents.end() && it->second.get() == this;
}

// An ungrouped point counts as its own only member, while a removed point has none. For a grouped
// point the result includes the point itself, because it is found in the set's list like the
// others.
std::set<util::SharedPtr<ControlPoint>> ControlPoint::groupMembers() const
{
    ORU_ASSERT(_set);
    std::set<util::SharedPtr<ControlPoint>> members;
    if (!_set)
        return members;
    if (_groupId == 0) {
        members.insert(selfRef());
        return members;
    }
    for (const ControlPointPtr& p : _set->_points)
        if (p->_groupId == _groupId)
            members.insert(p);
    return members;
}

// Compares raw pointers in a linear walk, since a const method has only this and not the shared
// pointer the selection is keyed by.
bool ControlPoint::isSelected() const
{
    if (!_set)
        return false;
    for (const ControlPointPtr& p : _set->_selectedPoints)
        if (p.get() == this)
            return true;
    return false;
}

bool ControlPoint::isActive() const { return _set && _set->_activePoint.get() == this; }

float ControlPoint::getParam(const text::FastString& name) const
{
    if (!_set)
        return 0.0f;
    return _set->readValue(*this, name);
}

void ControlPoint::setParam(const text::FastString& name, float value)
{
    ORU_ASSERT(_set);
    if (!_set)
        return;
    ControlPointSet& set = *_set;
    // Held over the whole group loop. The locks that setValue takes nest inside it, so observers
    // are told only after every member has its new value.
    FilterLocker::WriteLock lock(set._filterLocker);
    // Diameter belongs to the single point even inside a group, so it is written here without
    // touching the other members or asking who the parent is.
    if (_groupId == 0 || name == diameterName()) {
        set.setValue(*this, name, value);
        set.queueParamChanged(selfRef(), name);
        return;
    }
    if (!isGroupParent())
        return; // group members follow their parent, except in size
    // The parent is in this list too, so its own value is written and announced by the same loop.
    for (const ControlPointPtr& p : set._points)
        if (p->_groupId == _groupId) {
            set.setValue(*p, name, value);
            set.queueParamChanged(p, name);
        }
}

math::GenVec<double, 2> ControlPoint::getPosition() const
{
    if (!_set)
        return {0.0, 0.0};
    FilterLocker::ReadLock lock(_set->_filterLocker);
    float v[4] = {0, 0, 0, 0};
    // A handle can disappear from the filter before its point is detached, so its presence is
    // tested before reading. A position that can't be read is reported as (0, 0).
    if (!lock.filter()->hasHandle(_handle) || !lock.filter()->getHandleParameter(_handle, centerName(), v))
        return {0.0, 0.0};
    return {double(v[0]), double(v[1])};
}

// Moves this point only: unlike setParam, it neither passes the change on to a group nor refuses
// members that are not the parent. The value is not clamped here.
void ControlPoint::setPosition(const math::GenVec<double, 2>& p)
{
    ORU_ASSERT(_set);
    if (!_set)
        return;
    FilterLocker::WriteLock lock(_set->_filterLocker);
    float v[2] = {float(p.x), float(p.y)};
    lock.filter()->setHandleParameter(_handle, centerName(), 2, v);
    _set->queuePositionChanged(selfRef());
}

// ---------------------------------------------------------------------------------------------
// ControlPointSet: binding

ControlPointSet::ControlPointSet() : _pending(std::make_unique<Pending>()) {}

// Delegates to the default constructor so that _pending exists before any signal is connected;
// queue and onWriteUnlocked use it without a null test.
ControlPointSet::ControlPointSet(util::SharedPtr<Filter> filter) : ControlPointSet()
{
    setFilter(std::move(filter));
}

ControlPointSet::~ControlPointSet()
{
    // The connected callbacks capture this, so they are cut before the members they use go away.
    for (auto& c : _connections)
        c.reset();
    releasePoints();
}

void ControlPointSet::releasePoints()
{
    // Callers may still hold these points. Clearing the back pointer makes such a point report
    // itself as removed instead of reaching into a set that has let go of it.
    for (const ControlPointPtr& p : _points)
        p->_set = nullptr;
    _points.clear();
}

void ControlPointSet::setFilter(util::SharedPtr<Filter> filter)
{
    setFilterLocker(util::makeShared<FilterLocker>(std::move(filter)));
}

void ControlPointSet::setFilters(const std::vector<util::SharedPtr<Filter>>& filters)
{
    // Exactly one filter is expected. Given several, the first is used; given none, the present
    // binding stays.
    ORU_ASSERT(filters.size() == 1);
    if (!filters.empty())
        setFilter(filters.front());
}

void ControlPointSet::setFilterLocker(util::SharedPtr<FilterLocker> locker)
{
    releasePoints();
    // The id map can hold points that are no longer in the list, so it is walked separately before
    // being emptied.
    for (auto& [id, p] : _cpFromIdMap)
        p->_set = nullptr;
    _cpFromIdMap.clear();
    _groupParents.clear();
    _selectedPoints.clear();
    _activePoint.reset();
    // Connections to the former locker and filter go before the members are replaced, so a late
    // signal from them can't act on the new binding.
    for (auto& c : _connections)
        c.reset();

    _filterLocker = std::move(locker);
    _filter = _filterLocker ? _filterLocker->filter() : util::SharedPtr<Filter>();
    if (!_filterLocker)
        return;
    // The end of writing triggers delivery of the queued notifications; without this connection
    // they would pile up in _pending.
    _connections[0] = util::ScopedConnection(_filterLocker->writeUnlocked.connect([this] { onWriteUnlocked(); }));
    _connections[1] = util::ScopedConnection(_filter->handlesChanged().connect([this] { onHandlesChanged(); }));

    FilterLocker::ReadLock lock(_filterLocker);
    _parameters.clear();
    int32_t displayIndex = 0;
    for (const HandleParameterDeclaration& d : lock.filter()->handleParameters()) {
        // Only single values become parameters. A two-component value such as the centre is
        // reached through getPosition and setPosition instead.
        if (d.components != 1)
            continue;
        // Hidden entries take -1 and use up no index. Declarations "diameter", "inking",
        // "contrast" get 0, -1 and 1, so the visible ones stay numbered without gaps.
        bool hidden = d.name == text::FastString("activated") || d.name == text::FastString("inking");
        _parameters.push_back(defaultParameter(d, hidden ? -1 : displayIndex++));
    }
    rebuildDisplayedParameters();
}

// Wraps each handle the filter already has in a new ungrouped point. No added or removed signals
// are queued, and ids continue from _newID, so earlier ids are not issued again.
void ControlPointSet::rebuildFromFilter()
{
    releasePoints();
    _cpFromIdMap.clear();
    FilterLocker::WriteLock lock(_filterLocker);
    for (Handle h : lock.filter()->handles()) {
        auto cp = util::makeShared<ControlPoint>(this, 0, _newID++, h);
        // The self reference must be in place before the point is used: setParam and setPosition
        // pass selfRef() to the notifications they queue.
        cp->setSelfRef(cp);
        _cpFromIdMap[cp->_id] = cp;
        _points.push_back(cp);
    }
}

// ---------------------------------------------------------------------------------------------
// Queries

int ControlPointSet::maxControlPoints() const
{
    if (!_filterLocker)
        return 0;
    FilterLocker::ReadLock lock(_filterLocker);
    return static_cast<int>(lock.filter()->maxHandleCount());
}

ControlPointPtr ControlPointSet::controlPoint(int i) const
{
    ORU_ASSERT(i >= 0 && i < numControlPoints());
    if (i < 0 || i >= numControlPoints())
        return ControlPointPtr();
    return _points[size_t(i)];
}

// Returns -1 for a point that is not in the list, which removeControlPoint and restoreMemento use
// as their membership test.
int ControlPointSet::indexOf(const ControlPointPtr& cp) const
{
    auto it = std::find(_points.begin(), _points.end(), cp);
    return it == _points.end() ? -1 : static_cast<int>(it - _points.begin());
}

ControlPointPtr ControlPointSet::controlPointById(int32_t id)
{
    ORU_ASSERT(id != ControlPoint::INVALID_ID);
    ORU_ASSERT(id < _newID);
    auto it = _cpFromIdMap.find(id);
    if (it != _cpFromIdMap.end())
        return it->second;
    // Mementos may name a point this set has not made yet: a detached placeholder.
    auto cp = util::makeShared<ControlPoint>(nullptr, 0, id, InvalidHandle);
    cp->setSelfRef(cp);
    // Registering the placeholder makes later lookups of the same id return the same object, so a
    // group's parent and its point entry agree. restoreMemento later gives it a set and a handle.
    _cpFromIdMap[id] = cp;
    return cp;
}

// ---------------------------------------------------------------------------------------------
// Parameters

ControlPointParameter ControlPointSet::defaultParameter(const HandleParameterDeclaration& d, int32_t displayIndex) const
{
    ControlPointParameter p;
    p.declaration = d;
    text::FastString label = d.name;
    if (!label.empty()) {
        std::string s(label.c_str());
        // The cast matters because toupper is undefined for negative values, which a plain char
        // above 127 can have.
        s[0] = char(std::toupper(static_cast<unsigned char>(s[0])));
        label = text::FastString(s);
    }
    p.info.label = label;
    p.info.shortLabel = label.empty() ? label : text::FastString(std::string(1, label.c_str()[0]));
    // Steps scale with the declared range. For -100 to 100 the range is 200, giving a large step
    // of 25, a small one of about 2 and a medium one of about 20.
    float range = d.maxValue[0] - d.minValue[0];
    p.info.largeStep = range * 0.125f;
    p.info.smallStep = range * 0.01f;
    p.info.mediumStep = p.info.smallStep * 10.0f;
    p.info.displayIndex = displayIndex;
    p.info.flag = false;
    p.info.formatter = util::Function1<text::FastString, double>(&controlPointPercentText);
    return p;
}

// _displayedParameters holds sorted copies, so this must run after every change to _parameters or
// the two lists drift apart. Entries with equal indices keep their order in _parameters.
void ControlPointSet::rebuildDisplayedParameters()
{
    _displayedParameters.clear();
    for (const ControlPointParameter& p : _parameters)
        if (p.info.displayIndex != -1)
            _displayedParameters.push_back(p);
    std::stable_sort(_displayedParameters.begin(), _displayedParameters.end(),
                     [](const ControlPointParameter& a, const ControlPointParameter& b) {
                         return a.info.displayIndex < b.info.displayIndex;
                     });
}

// On false, out is left as the caller passed it.
bool ControlPointSet::findParameter(const text::FastString& name, ControlPointParameter& out) const
{
    for (const ControlPointParameter& p : _parameters)
        if (p.declaration.name == name) {
            out = p;
            return true;
        }
    return false;
}

void ControlPointSet::setParameterInfo(const text::FastString& name, const ControlPointParameterInfo& info)
{
    for (ControlPointParameter& p : _parameters)
        if (p.declaration.name == name) {
            // The caller may pass a reference obtained from parameters(), in which case source and
            // target are the same object and no copy is needed. An unknown name changes nothing.
            if (&p.info != &info)
                p.info = info;
            rebuildDisplayedParameters();
            return;
        }
}

void ControlPointSet::addParameter(const HandleParameterDeclaration& declaration)
{
    // Index -1 keeps the new entry out of the displayed list until setParameterInfo gives it
    // another. Grouping, mementos and XML include it at once, since they walk _parameters.
    _parameters.push_back(defaultParameter(declaration, -1));
    rebuildDisplayedParameters();
}

// Writes without queuing a notification; callers queue one themselves. They hold a write lock of
// their own around both steps, so this lock is a nested one.
void ControlPointSet::setValue(ControlPoint& cp, const text::FastString& name, float value)
{
    FilterLocker::WriteLock lock(_filterLocker);
    lock.filter()->setHandleParameter(cp._handle, name, 1, &value);
}

// Gives 0 both for a lost handle and for a name the filter can't read, so a caller can't tell
// either from a stored zero.
float ControlPointSet::readValue(const ControlPoint& cp, const text::FastString& name) const
{
    FilterLocker::ReadLock lock(_filterLocker);
    float v[4] = {0, 0, 0, 0};
    if (!lock.filter()->hasHandle(cp._handle) || !lock.filter()->getHandleParameter(cp._handle, name, v))
        return 0.0f;
    return v[0];
}

// ---------------------------------------------------------------------------------------------
// Notifications

void ControlPointSet::queueSelectionChanged(const ControlPointPtr& cp)
{
    // The point's own signal first, then the set's observers.
    queue([this, cp] {
        // The lambda holds the shared pointer by value, so the point outlives its removal from the
        // set until the signal has been sent.
        cp->selectionChanged.emit();
        selectionChanged.emit(cp);
    });
}

void ControlPointSet::queueParamChanged(const ControlPointPtr& cp, const text::FastString& name)
{
    queue([this, cp, name] {
        cp->paramChanged.emit(name);
        paramChanged.emit(std::make_pair(cp, name));
    });
}

void ControlPointSet::queuePositionChanged(const ControlPointPtr& cp)
{
    queue([this, cp] {
        cp->positionChanged.emit();
        positionChanged.emit(cp);
    });
}

// Takes ownership of a list already moved out of _pending, so calls queued by an observer never
// change the vector being walked here. However many edits set the flag, structureChanged goes out
// once per list.
void ControlPointSet::deliver(std::unique_ptr<Pending> pending)
{
    for (const auto& call : pending->calls)
        call();
    if (pending->structureChanged)
        structureChanged.emit();
}

void ControlPointSet::onWriteUnlocked()
{
    // A fresh list is installed before delivery. An observer that edits the set queues into that
    // one and gets its own delivery when its write lock ends.
    std::unique_ptr<Pending> old = std::move(_pending);
    _pending = std::make_unique<Pending>();
    deliver(std::move(old));
}

void ControlPointSet::onHandlesChanged()
{
    for (auto it = _points.rbegin(); it != _points.rend(); ++it) {
        // A copy of the pointer is needed because detachPoint erases the element that the iterator
        // refers to. For the same reason the loop returns afterwards rather than going on.
        ControlPointPtr cp = *it;
        bool present;
        {
            // The reader lives in a block of its own, so the shared lock is gone before observers
            // run.
            auto reader = _filter->lockShared();
            present = reader->hasHandle(cp->_handle);
        }
        if (present)
            continue;
        // One point per signal, delivered at once with a list of its own.
        std::unique_ptr<Pending> outer = std::move(_pending);
        // Notifications already queued by a surrounding edit are set aside and put back before
        // delivery, so they still wait for the end of that edit.
        _pending = std::make_unique<Pending>();
        detachPoint(cp);
        std::unique_ptr<Pending> mine = std::move(_pending);
        _pending = std::move(outer);
        deliver(std::move(mine));
        return;
    }
}

// ---------------------------------------------------------------------------------------------
// Adding and removing

ControlPointPtr ControlPointSet::addControlPoint()
{
    FilterLocker::WriteLock lock(_filterLocker);
    Filter* filter = lock.filter();
    // A full filter and a refused handle both yield null, and neither leaves a point or a
    // notification behind.
    if (filter->handleCount() >= filter->maxHandleCount())
        return ControlPointPtr();
    Handle h = filter->addHandle();
    if (h == InvalidHandle)
        return ControlPointPtr();
    auto cp = util::makeShared<ControlPoint>(this, 0, _newID++, h);
    cp->setSelfRef(cp);
    _cpFromIdMap[cp->_id] = cp;
    _points.push_back(cp);
    queue([this, cp] { controlPointAdded.emit(cp); });
    return cp;
}

// The point must be in _points, since erasing the end iterator is undefined; both callers make
// sure of it. The id map keeps the point, so restoring a memento can bring the same object back.
void ControlPointSet::detachPoint(const ControlPointPtr& cp)
{
    _points.erase(std::find(_points.begin(), _points.end(), cp));
    cp->_set = nullptr;
    _selectedPoints.erase(cp);
    if (_activePoint == cp)
        _activePoint.reset();
    queue([this, cp] { controlPointRemoved.emit(cp); });

    int32_t g = cp->_groupId;
    if (g == 0)
        return;
    std::vector<ControlPointPtr> members;
    for (const ControlPointPtr& p : _points)
        if (p->_groupId == g)
            members.push_back(p);
    // The departing point has already left the list and is not counted. From a group of three, two
    // remain and the group lives on, with the first in list order as parent if the old one left.
    // From a group of two, one remains and the group is dissolved.
    if (members.size() >= 2) {
        auto parent = _groupParents.find(g);
        if (parent != _groupParents.end() && parent->second == cp) {
            parent->second = members.front();
            _pending->structureChanged = true;
        }
        return;
    }
    for (const ControlPointPtr& p : members)
        p->_groupId = 0;
    _groupParents.erase(g);
    _pending->structureChanged = true;
}

void ControlPointSet::removeControlPoint(const ControlPointPtr& cp)
{
    FilterLocker::WriteLock lock(_filterLocker);
    if (indexOf(cp) < 0)
        return;
    // Detached before the handle is removed: if the filter then signals handlesChanged, the point
    // is no longer listed and can't be detached a second time.
    detachPoint(cp);
    lock.filter()->removeHandle(cp->_handle);
}

// ---------------------------------------------------------------------------------------------
// Selection

void ControlPointSet::setSelected(const ControlPointPtr& cp, bool on)
{
    ORU_ASSERT(cp->_set == this);
    // Works on a copy because setSelection finds out what changed by comparing the new set with
    // _selectedPoints.
    ControlPointSelection copy = _selectedPoints;
    if (on)
        copy.insert(cp);
    else
        copy.erase(cp);
    setSelection(copy);
}

void ControlPointSet::selectOnly(const ControlPointPtr& cp)
{
    ORU_ASSERT(cp);
    if (!cp)
        return;
    setSelection(ControlPointSelection{cp});
}

void ControlPointSet::setSelection(const ControlPointSelection& cps)
{
    for (auto it = cps.begin(); it != cps.end(); ++it)
        ORU_ASSERT((*it)->_set == this);
    ControlPointSelection changed;
    // Finds the points in exactly one of the two selections: from {A, B} to {B, C} it yields A and
    // C. Both inputs must be sorted alike, which the sets guarantee.
    std::set_symmetric_difference(_selectedPoints.begin(), _selectedPoints.end(), cps.begin(), cps.end(),
                                  std::inserter(changed, changed.end()));
    _selectedPoints = cps;
    // An active point that is still selected stays active. Otherwise the first eligible point in
    // set order takes over, and if only dependent group members are selected, none is active.
    if (!_activePoint || !cps.count(_activePoint)) {
        _activePoint.reset();
        for (const ControlPointPtr& p : cps)
            if (p->_groupId == 0 || p->isGroupParent()) {
                _activePoint = p;
                // The new active point is announced even if it was selected before. Going from {A,
                // B} with A active to {B} reports both A and B.
                changed.insert(p);
                break;
            }
    }
    // Nothing is written to the filter; the lock is here so that its end sends the queued signals,
    // after selection and active point are both final.
    FilterLocker::WriteLock lock(_filterLocker);
    for (const ControlPointPtr& p : changed)
        queueSelectionChanged(p);
}

void ControlPointSet::setActiveControlPoint(const ControlPointPtr& cp)
{
    ORU_ASSERT(!cp || cp->_set == this);
    if (cp == _activePoint)
        return;
    if (cp && cp->_groupId != 0 && !cp->isGroupParent())
        return; // of a group only its parent can be active
    // An active point is also a selected one. Passing null only clears the active point and leaves
    // the selection alone.
    if (cp)
        _selectedPoints.insert(cp);
    ControlPointPtr old = _activePoint;
    _activePoint = cp;
    FilterLocker::WriteLock lock(_filterLocker);
    // The former active point stays selected, but its isActive result has changed, so it is
    // announced through the same signal.
    if (old)
        queueSelectionChanged(old);
    if (cp)
        queueSelectionChanged(cp);
}

// ---------------------------------------------------------------------------------------------
// Groups

bool ControlPointSet::canGroup(const ControlPointSelection& cps) const
{
    if (cps.size() < 2)
        return false;
    bool anyUngrouped = false;
    for (const ControlPointPtr& p : cps)
        anyUngrouped = anyUngrouped || p->_groupId == 0;
    // At least one point must be new to the group and at most one group may be involved. Group ids
    // {0, 0} and {0, 3, 3} pass; {3, 3} and {0, 3, 4} do not.
    return anyUngrouped && commonGroup(cps, nullptr);
}

// Ungrouped points are ignored, so a selection without groups succeeds with 0. On failure out is
// not written.
bool ControlPointSet::commonGroup(const ControlPointSelection& cps, int32_t* out) const
{
    int32_t found = 0;
    for (const ControlPointPtr& p : cps) {
        if (p->_groupId == 0)
            continue;
        if (found != 0 && found != p->_groupId)
            return false;
        found = p->_groupId;
    }
    if (out)
        *out = found;
    return true;
}

void ControlPointSet::group(ControlPointPtr parent, const ControlPointSelection& cps)
{
    ORU_ASSERT(canGroup(cps));
    ORU_ASSERT(!parent || cps.count(parent));
    for (const ControlPointPtr& cp : cps)
        ORU_ASSERT(cp->_set == this);

    int32_t target = 0;
    bool rval = commonGroup(cps, &target);
    ORU_ASSERT(rval);
    if (!rval)
        target = 0;
    // Without a chosen parent, an existing group keeps its own, and a new group takes the first
    // point in set order.
    if (!parent) {
        auto it = target ? _groupParents.find(target) : _groupParents.end();
        parent = it != _groupParents.end() ? it->second : *cps.begin();
    }
    // Joining an existing group reuses its id; the counter advances only when all points were
    // ungrouped.
    int32_t g = target ? target : _newGroupID++;

    FilterLocker::WriteLock lock(_filterLocker);
    for (const ControlPointPtr& p : cps)
        if (p->_groupId == 0)
            p->_groupId = g;
    // Walks the whole list, not just the selection: members that were in the group already must
    // also take the parent's values when the parent changes. Diameters and positions stay as they
    // are.
    for (const ControlPointPtr& p : _points) {
        if (p->_groupId != g || p == parent)
            continue;
        for (const ControlPointParameter& param : _parameters) {
            if (param.declaration.name == diameterName())
                continue;
            setValue(*p, param.declaration.name, readValue(*parent, param.declaration.name));
            queueParamChanged(p, param.declaration.name);
        }
    }
    _groupParents[g] = parent;
    // Inside a group only the parent may be active, so a point that has just become a dependent
    // member loses that role.
    if (_activePoint && cps.count(_activePoint) && _activePoint != parent)
        _activePoint.reset();
    _pending->structureChanged = true;
}

void ControlPointSet::ungroup(const ControlPointSelection& cps)
{
    FilterLocker::WriteLock lock(_filterLocker);
    // The ids are collected first because the loops below reset them on the points.
    std::set<int32_t> groups;
    for (const ControlPointPtr& cp : cps) {
        ORU_ASSERT(cp->_set == this);
        if (cp->_groupId != 0)
            groups.insert(cp->_groupId);
    }
    for (int32_t g : groups) {
        int remaining = 0;
        for (const ControlPointPtr& p : _points)
            if (p->_groupId == g && !cps.count(p))
                ++remaining;
        // A group needs two members. Taking one from a group of four leaves three and the group
        // stays; taking three leaves one, so that last point is released too.
        if (remaining < 2) {
            for (const ControlPointPtr& p : _points)
                if (p->_groupId == g)
                    p->_groupId = 0;
            _groupParents.erase(g);
            continue;
        }
        bool parentLeaves = false;
        auto parentIt = _groupParents.find(g);
        for (const ControlPointPtr& p : cps)
            if (p->_groupId == g) {
                if (parentIt != _groupParents.end() && parentIt->second == p)
                    parentLeaves = true;
                p->_groupId = 0;
            }
        if (parentLeaves) {
            ControlPointPtr newParent;
            for (const ControlPointPtr& p : _points)
                if (p->_groupId == g) {
                    newParent = p;
                    break;
                }
            ORU_ASSERT(newParent);
            // Replaces the departing parent with the first remaining member in list order. At
            // least two members remain here, so one is always found.
            parentIt->second = newParent;
        }
    }
    _pending->structureChanged = true;
}

} // namespace oru::guiext

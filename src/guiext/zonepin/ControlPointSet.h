#pragma once
// The control points of one filter module. The set keeps no values: every point owns one handle of
// the filter, and all reads and writes go through the set's filter locker. Notifications are queued
// during an edit and delivered when the outermost write lock ends, structureChanged last.

#include "guiext/zonepin/FilterLocker.h"
#include "guiext/zonepin/IControlPointFilter.h"
#include "text/FastString.h"
#include "util/Function.h"
#include "util/SharedPtr.h"
#include "util/Signal.h"
#include "xml/XmlDocument.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace oru::math {
template <class T, int N>
struct GenVec;
}


namespace oru::guiext {

class ControlPointSet;
struct PointMementoData;

class ControlPoint : public util::SelfReferenced<ControlPoint>
{
public:
    static constexpr int32_t INVALID_ID = 0;

    ControlPoint(ControlPointSet* set, int32_t groupId, int32_t id, Handle handle);

    int32_t id() const { return _id; }
    int32_t groupId() const { return _groupId; }
    Handle handle() const { return _handle; }
    bool isGrouped() const;
    bool isGroupParent() const;
    std::set<util::SharedPtr<ControlPoint>> groupMembers() const;
    bool isRemoved() const { return _set == nullptr; }
    bool isSelected() const;
    bool isActive() const;

    // XML form (under the caller's read lock) and clipboard text of the point.
    void serialize(xml::XmlDocument::NodeIterator node) const;
    // Reads a point's group, centre and values into an entry; touches no filter.
    static void deserialize(PointMementoData& entry, int32_t& id, const xml::XmlDocument::NodeIterator& node);
    text::FastString toXmlText() const;

    float getParam(const text::FastString& name) const;
    void setParam(const text::FastString& name, float value);
    // Relative image position, (0, 0) top-left.
    math::GenVec<double, 2> getPosition() const;
    void setPosition(const math::GenVec<double, 2>& p);

    util::Signal<> selectionChanged;
    util::Signal<text::FastString> paramChanged;
    util::Signal<> positionChanged;

private:
    friend class ControlPointSet;

    ControlPointSet* _set;
    int32_t _groupId;
    Handle _handle;
    int32_t _id;
};

using ControlPointPtr = util::SharedPtr<ControlPoint>;

// One point of a memento: its group, centre and values as the filter held them.
struct PointMementoData
{
    ControlPointPtr _cp;
    int32_t groupId = 0;
    float centerX = 0.0f;
    float centerY = 0.0f;
    std::map<text::FastString, float> values;
};
using ControlPointSelection = std::set<ControlPointPtr>;

struct ControlPointParameterInfo
{
    text::FastString label;
    // The label before translation: a script names the value by it in every language.
    text::FastString englishLabel;
    text::FastString shortLabel;
    text::FastString unit;
    float largeStep = 0.0f;
    float smallStep = 0.0f;
    float mediumStep = 0.0f;
    int32_t displayIndex = -1;
    bool flag = false;
    util::Function1<text::FastString, double> formatter;
};

struct ControlPointParameter
{
    HandleParameterDeclaration declaration;
    ControlPointParameterInfo info;
};

// Rounds halves away from zero: 35.5 -> "36%".
text::FastString controlPointPercentText(double value);

class ControlPointSet
{
public:
    using Filter = IControlPointFilter;
    using PointMemento = PointMementoData;

    // Snapshot of the points, groups, centres and values for undo; selection is not part of it.
    struct Memento
    {
        int32_t newGroupID = 1;
        std::vector<PointMemento> _points;
        std::map<int32_t, ControlPointPtr> groupParents;
    };

    ControlPointSet();
    explicit ControlPointSet(util::SharedPtr<Filter> filter);
    ControlPointSet(const ControlPointSet&) = delete;
    ControlPointSet& operator=(const ControlPointSet&) = delete;
    ~ControlPointSet();

    // Binding. Rebinding releases every point (without notification); the id counters survive.
    void setFilter(util::SharedPtr<Filter> filter);
    void setFilters(const std::vector<util::SharedPtr<Filter>>& filters);
    void setFilterLocker(util::SharedPtr<FilterLocker> locker);
    util::SharedPtr<FilterLocker> filterLocker() const { return _filterLocker; }
    void rebuildFromFilter();

    int numControlPoints() const { return static_cast<int>(_points.size()); }
    int maxControlPoints() const;
    ControlPointPtr controlPoint(int i) const;
    int indexOf(const ControlPointPtr& cp) const;
    ControlPointPtr controlPointById(int32_t id);
    ControlPointSelection selection() const { return _selectedPoints; }
    bool isSelected(const ControlPointPtr& cp) const { return _selectedPoints.count(cp) != 0; }
    ControlPointPtr activeControlPoint() const { return _activePoint; }

    const std::vector<ControlPointParameter>& parameters() const { return _parameters; }
    std::vector<ControlPointParameter> displayedParameters() const { return _displayedParameters; }
    bool findParameter(const text::FastString& name, ControlPointParameter& out) const;
    void setParameterInfo(const text::FastString& name, const ControlPointParameterInfo& info);
    void addParameter(const HandleParameterDeclaration& declaration);

    ControlPointPtr addControlPoint();
    // Accepts only clipboard text of this very set; null when refused or full.
    ControlPointPtr pasteControlPoint(const text::FastString& text, bool keepGroup);
    void removeControlPoint(const ControlPointPtr& cp);

    void setSelected(const ControlPointPtr& cp, bool on);
    void selectOnly(const ControlPointPtr& cp);
    void setSelection(const ControlPointSelection& cps);
    void setActiveControlPoint(const ControlPointPtr& cp);

    bool canGroup(const ControlPointSelection& cps) const;
    bool commonGroup(const ControlPointSelection& cps, int32_t* out) const;
    void group(ControlPointPtr parent, const ControlPointSelection& cps);
    void ungroup(const ControlPointSelection& cps);

    void serialize(xml::XmlDocument::NodeIterator node) const;
    void deserialize(const xml::XmlDocument::NodeIterator& node);
    util::SharedPtr<Memento> createMemento() const;
    void restoreMemento(const util::SharedPtr<Memento>& memento);
    void serializeMemento(const util::SharedPtr<Memento>& memento, xml::XmlDocument::NodeIterator node) const;
    util::SharedPtr<Memento> deserializeMemento(const xml::XmlDocument::NodeIterator& node);

    util::Signal<ControlPointPtr> controlPointAdded;
    util::Signal<ControlPointPtr> controlPointRemoved;
    util::Signal<ControlPointPtr> selectionChanged;
    util::Signal<> structureChanged;
    util::Signal<std::pair<ControlPointPtr, text::FastString>> paramChanged;
    util::Signal<ControlPointPtr> positionChanged;

protected:
    friend class ControlPoint;

    struct Pending
    {
        bool structureChanged = false;
        std::vector<util::Function0<void>> calls;
    };

    void queue(util::Function0<void> call) { _pending->calls.push_back(std::move(call)); }
    void queueSelectionChanged(const ControlPointPtr& cp);
    void queueParamChanged(const ControlPointPtr& cp, const text::FastString& name);
    void queuePositionChanged(const ControlPointPtr& cp);
    void deliver(std::unique_ptr<Pending> pending);
    void onWriteUnlocked();
    void onHandlesChanged();
    void releasePoints();
    // Steps shared by removal and the filter losing a handle: out of the list, selection and group.
    void detachPoint(const ControlPointPtr& cp);
    void rebuildDisplayedParameters();
    ControlPointParameter defaultParameter(const HandleParameterDeclaration& declaration, int32_t displayIndex) const;
    void setValue(ControlPoint& cp, const text::FastString& name, float value);
    float readValue(const ControlPoint& cp, const text::FastString& name) const;
    text::FastString identityText() const;
    // Writes a point's group, centre and values; queues notifications only with a pending list.
    void restoreState(ControlPoint& cp, const PointMemento& entry, Pending* pending);
    // Values read from outside: clamped to the declared ranges.
    void clampToDeclarations(PointMemento& entry) const;

    util::SharedPtr<FilterLocker> _filterLocker;
    util::SharedPtr<Filter> _filter;
    std::vector<ControlPointParameter> _parameters;
    std::vector<ControlPointParameter> _displayedParameters;
    std::unique_ptr<Pending> _pending;
    int32_t _newGroupID = 1;
    int32_t _newID = 1;
    std::vector<ControlPointPtr> _points;
    std::map<int32_t, ControlPointPtr> _cpFromIdMap;
    std::map<int32_t, ControlPointPtr> _groupParents;
    ControlPointSelection _selectedPoints;
    ControlPointPtr _activePoint;
    util::ScopedConnection _connections[2];
};

} // namespace oru::guiext

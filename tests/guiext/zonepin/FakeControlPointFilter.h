/*
 * Keeps handles and their values in a map and guards them with a shared mutex that callers take
 * through lock() or lockShared(). The returned pointer stands for the lock: its deleter releases
 * the mutex and does not delete the filter. Parameters have to be declared before handles are
 * added, because a new handle copies the defaults known at that moment. The public counters let
 * tests see which real locks were taken.
 */
#pragma once
// An in-memory control-point filter: handles with named parameters, lock counters and a
// handles-changed signal queued until the exclusive lock is released, as the real filter does.

#include "guiext/zonepin/IControlPointFilter.h"

#include <array>
#include <map>
#include <shared_mutex>
#include <string>

namespace oru::test {

class FakeControlPointFilter : public guiext::IControlPointFilter
{
public:
    explicit FakeControlPointFilter(uint64_t maxHandles) : _max(maxHandles) {}

    // Declares a handle parameter, as the conversion filter does in its constructor.
    void declare(const char* name, int components, float def, float min, float max)
    {
        guiext::HandleParameterDeclaration d;
        d.name = text::FastString(name);
        d.components = components;
        // All four slots get the same default and limits, whatever the number of components.
        for (int i = 0; i < 4; ++i) {
            d.defaultValue[i] = def;
            d.minValue[i] = min;
            d.maxValue[i] = max;
        }
        _decls.push_back(d);
    }

    // The mutex is not recursive, so a thread that holds a lock must not ask for another one.
    util::SharedPtr<IControlPointFilter> lock() override
    {
        _mutex.lock();
        ++exclusiveLocks;
        return util::SharedPtr<IControlPointFilter>(this, [this] {
            // The mutex is freed before the signal goes out, because slots may lock the filter
            // again.
            _mutex.unlock();
            if (_handlesChangedPending) {
                // Cleared before emitting; otherwise a slot that locks and unlocks would send the
                // same change again, without end.
                _handlesChangedPending = false;
                _handlesChanged.emit();
            }
        });
    }
    util::SharedPtr<IControlPointFilter> lockShared() override
    {
        _mutex.lock_shared();
        ++sharedLocks;
        // This one falls again on release, while the counter above only grows.
        ++sharedHeld;
        return util::SharedPtr<IControlPointFilter>(this, [this] {
            --sharedHeld;
            _mutex.unlock_shared();
        });
    }

    guiext::Handle addHandle() override
    {
        if (_handles.size() >= _max)
            return guiext::InvalidHandle;
        // Numbers start at 1 and are not given out again after a removal.
        guiext::Handle h = ++_lastHandle;
        auto& values = _handles[h];
        for (const auto& d : _decls)
            values[std::string(d.name.c_str())] = {d.defaultValue[0], d.defaultValue[1], d.defaultValue[2],
                                                   d.defaultValue[3]};
        _handlesChangedPending = true;
        return h;
    }
    void removeHandle(guiext::Handle h) override
    {
        // An unknown handle erases nothing and so causes no signal.
        if (_handles.erase(h))
            _handlesChangedPending = true;
    }
    bool hasHandle(guiext::Handle h) const override { return _handles.count(h) != 0; }
    uint64_t handleCount() const override { return _handles.size(); }
    uint64_t maxHandleCount() const override { return _max; }
    std::vector<guiext::Handle> handles() const override
    {
        std::vector<guiext::Handle> r;
        // The map is sorted, so handles come out in the order they were added.
        for (const auto& [h, v] : _handles)
            r.push_back(h);
        return r;
    }
    std::vector<guiext::HandleParameterDeclaration> handleParameters() const override { return _decls; }
    // On success all four floats are written; on failure the array is left as it was.
    bool getHandleParameter(guiext::Handle h, const text::FastString& name, float values[4]) const override
    {
        auto it = _handles.find(h);
        if (it == _handles.end())
            return false;
        auto p = it->second.find(std::string(name.c_str()));
        if (p == it->second.end())
            return false;
        for (int i = 0; i < 4; ++i)
            values[i] = p->second[i];
        return true;
    }
    // Unknown handles and names are ignored. Values are stored without clamping to the declared
    // limits, count must not exceed four, and no change signal is queued.
    void setHandleParameter(guiext::Handle h, const text::FastString& name, int count, const float* values) override
    {
        auto it = _handles.find(h);
        if (it == _handles.end())
            return;
        auto p = it->second.find(std::string(name.c_str()));
        if (p == it->second.end())
            return;
        for (int i = 0; i < count; ++i)
            p->second[i] = values[i];
    }
    util::Signal<>& handlesChanged() override { return _handlesChanged; }

    // Removes a handle behind the set's back (the filter losing it).
    void dropHandle(guiext::Handle h)
    {
        // The lock ends when the function returns, which sends the signal, so the caller must not
        // hold a lock itself.
        auto l = lock();
        removeHandle(h);
    }

    int exclusiveLocks = 0;
    int sharedLocks = 0;
    int sharedHeld = 0;

private:
    uint64_t _max;
    std::vector<guiext::HandleParameterDeclaration> _decls;
    std::map<guiext::Handle, std::map<std::string, std::array<float, 4>>> _handles;
    guiext::Handle _lastHandle = 0;
    bool _handlesChangedPending = false;
    util::Signal<> _handlesChanged;
    std::shared_mutex _mutex;
};

} // namespace oru::test

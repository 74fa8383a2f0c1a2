/*
 * Keeps overlay lists in a stack whose last element is the front one, and tells listeners which
 * list is in front. Adding a list always announces it, whereas removing or raising one announces
 * only if the front content differs afterwards. All data sits in State, which the image-available
 * slot also uses.
 */
#include "plugin/common/base/OverlayManagerImplementation.h"

#include "debug/Log.h"
#include "plugin/common/core/ApplicationController.h"

#include <deque>
#include <utility>

namespace oru::plugin_common {

struct OverlayManagerImplementation::State
{
    // Incremented before use, so the first id is 1 and 0 remains free to mean an empty stack.
    OverlayListId counter = 0;
    util::Signal<OverlayList> frontListChanged;
    std::deque<std::pair<OverlayListId, OverlayList>> stack;
    // Declared last and therefore destroyed first: the slot is disconnected before the stack and
    // signal it uses go away.
    util::ScopedConnection imageAvailableConnection;

    OverlayList front() const { return stack.empty() ? OverlayList() : stack.back().second; }

    std::deque<std::pair<OverlayListId, OverlayList>>::iterator find(OverlayListId id)
    {
        for (auto it = stack.begin(); it != stack.end(); ++it) {
            if (it->first == id)
                return it;
        }
        return stack.end();
    }

    // Lists compare by length and by the pointer at every position.
    void announceIfChanged(const OverlayList& before)
    {
        // A copy, so a listener may change the stack while it is handling the list. With lists A
        // and B stacked in that order and differing, removing A stays silent and removing B
        // announces A.
        OverlayList now = front();
        if (now != before)
            frontListChanged.emit(now);
    }
};

OverlayManagerImplementation::OverlayManagerImplementation(ApplicationController& controller)
    : _state(new State)
{
    State* state = _state.get();
    _state->imageAvailableConnection = controller.imageAvailable.OnValueChange.connect([state](bool available) {
        // Controls over a vanished image are installed again so that they drop what they showed.
        if (!available && !state->stack.empty())
            state->frontListChanged.emit(state->front());
    });
}

// Defined here because unique_ptr needs the complete State to delete it.
OverlayManagerImplementation::~OverlayManagerImplementation() = default;

OverlayListId OverlayManagerImplementation::AddOverlayList(const OverlayList& list)
{
    const OverlayListId id = ++_state->counter;
    _state->stack.emplace_back(id, list);
    _state->frontListChanged.emit(_state->front());
    return id;
}

void OverlayManagerImplementation::RemoveOverlayList(OverlayListId id)
{
    // Must be taken before the stack changes, as the comparison afterwards relies on it.
    const OverlayList before = _state->front();
    auto it = _state->find(id);
    if (it == _state->stack.end()) {
        ORU_LOG(debug::LogError, "Can not remove overlay list with id '%*': id does not exist") % id;
        return;
    }
    _state->stack.erase(it);
    _state->announceIfChanged(before);
}

void OverlayManagerImplementation::PushOverlayListToFront(OverlayListId id)
{
    const OverlayList before = _state->front();
    auto it = _state->find(id);
    if (it == _state->stack.end()) {
        ORU_LOG(debug::LogError, "Can not push overlay list with id '%*' to front: id does not exist") % id;
        return;
    }
    // Moved out first, because erase destroys the element and invalidates the iterator. The entry
    // keeps its id in its new place.
    auto entry = std::move(*it);
    _state->stack.erase(it);
    _state->stack.push_back(std::move(entry));
    _state->announceIfChanged(before);
}

OverlayListId OverlayManagerImplementation::GetFrontOverlayListId() const
{
    return _state->stack.empty() ? 0 : _state->stack.back().first;
}

util::Connection OverlayManagerImplementation::ConnectFrontListChanged(util::Function1<void, const OverlayList&> slot)
{
    // Connecting does not deliver the current front list; the slot hears of later announcements.
    return _state->frontListChanged.connect(std::move(slot));
}

} // namespace oru::plugin_common

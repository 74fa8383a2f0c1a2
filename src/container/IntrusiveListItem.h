#pragma once

namespace oru::container {

// Links embedded in an element, so a T sits in one list without any allocation. The list's owner
// keeps the ends and the element count and links and unlinks the elements itself.
template <class T>
class IntrusiveListItem
{
public:
    T* next() const noexcept { return _next; }
    T* previous() const noexcept { return _previous; }
    void setNext(T* next) noexcept { _next = next; }
    void setPrevious(T* previous) noexcept { _previous = previous; }

protected:
    IntrusiveListItem() = default;
    ~IntrusiveListItem() = default;

private:
    T* _next = nullptr;
    T* _previous = nullptr;
};

} // namespace oru::container

#pragma once
// A mouse cursor of a viewport's cursor cache, known by its id. The window binding widens this
// class with the native cursor it shows.

#include <cstdint>

namespace oru::gui {

class Cursor
{
public:
    explicit Cursor(std::uint32_t id) : _id(id) {}
    virtual ~Cursor();
    std::uint32_t id() const { return _id; }

private:
    std::uint32_t _id;
};

} // namespace oru::gui

#pragma once
// The application's factory, as far as the filter modules use it. The application base widens it.

namespace oru::plugin_common {

class OnImageControlFactory;

class BaseFactory
{
public:
    virtual ~BaseFactory() = default;

    // A new factory on every call; the caller deletes it.
    virtual OnImageControlFactory* createOnImageControlFactory() = 0;
};

} // namespace oru::plugin_common

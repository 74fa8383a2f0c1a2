#pragma once
// Named enumeration constants whose names, not numbers, go into settings files. Each enumeration
// type (a tag class) has a registry of its own; a constant takes the type's next id when it is
// constructed, so the ids follow the order in which the constants are defined. Define all of a
// type's constants in one source file: across files the order of initialisation is unspecified.
//
//     struct ZoomStateTag;
//     using ZoomState = util::NamedIdConstant<ZoomStateTag>;
//     const ZoomState Z_400("Z_400");   // id 0
//     const ZoomState Z_200("Z_200");   // id 1

#include <cstdint>
#include <cstring>
#include <vector>

namespace oru::util {

struct NamedId
{
    std::int64_t id = 0;
    const char* name = "";

    // Constants of one type are told apart by their ids.
    bool operator==(const NamedId& other) const { return id == other.id; }
    bool operator!=(const NamedId& other) const { return id != other.id; }
};

template <class Type>
class NamedIdRegistry
{
public:
    static NamedIdRegistry& instance()
    {
        static NamedIdRegistry registry;
        return registry;
    }

    // Gives the constant the next id and appends it; the registry does not own it.
    void add(NamedId& constant)
    {
        constant.id = _counter++;
        _ids.push_back(&constant);
    }

    // The first constant whose name equals the text over at most 80 characters, else the default.
    const NamedId& findByName(const char* text, const NamedId& defaultId) const
    {
        for (const NamedId* id : _ids)
            if (std::strncmp(id->name, text, MaxNameLength) == 0)
                return *id;
        return defaultId;
    }

    // The constant with the id, or null.
    const NamedId* findById(std::int64_t id) const
    {
        for (const NamedId* constant : _ids)
            if (constant->id == id)
                return constant;
        return nullptr;
    }

    const std::vector<const NamedId*>& ids() const { return _ids; }

    static constexpr std::size_t MaxNameLength = 80;

private:
    NamedIdRegistry() = default;

    std::vector<const NamedId*> _ids;
    std::int64_t _counter = 0;
};

// A constant of the enumeration type Type, registered as it is constructed.
template <class Type>
class NamedIdConstant : public NamedId
{
public:
    explicit NamedIdConstant(const char* constantName) : NamedId{0, constantName}
    {
        NamedIdRegistry<Type>::instance().add(*this);
    }
    NamedIdConstant(const NamedIdConstant&) = delete;
    NamedIdConstant& operator=(const NamedIdConstant&) = delete;
};

} // namespace oru::util

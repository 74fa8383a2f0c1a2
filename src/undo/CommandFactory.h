#pragma once

// Class ids for command classes, and empty commands made from an id when a history is read back.

#include <map>
#include <typeindex>
#include <vector>

namespace oru::undo {

class ICommand;

class CommandFactory
{
public:
    using CreateFunction = ICommand* (*)();

    virtual ~CommandFactory() = default;

    // The id is the position of the creation function; a class registered twice keeps its first id.
    template <class C>
    int registerClass()
    {
        return registerClass(typeid(C), [] { return static_cast<ICommand*>(new C); });
    }
    int registerClass(const std::type_info& type, CreateFunction create);

    // The id of the command's most-derived class; -1 (reported) when it is not registered.
    int classId(const ICommand& command) const;
    // A new command owned by the caller; null (reported) for an id without creation function.
    ICommand* create(int id) const;

private:
    std::map<std::type_index, int> _classIds;
    std::vector<CreateFunction> _factoryFunctions;
};

} // namespace oru::undo

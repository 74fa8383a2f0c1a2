/*
 * Maps command classes to small integer ids and ids back to creation functions. An id depends on
 * registration order, so stored ids stay meaningful only while that order is kept.
 */
#include "undo/CommandFactory.h"

#include "assert/Assert.h"
#include "undo/ICommand.h"

namespace oru::undo {

int CommandFactory::registerClass(const std::type_info& type, CreateFunction create)
{
    // The function is appended only for a new class, which keeps ids equal to vector positions.
    auto [it, inserted] = _classIds.emplace(std::type_index(type), static_cast<int>(_factoryFunctions.size()));
    if (inserted)
        _factoryFunctions.push_back(create);
    return it->second;
}

int CommandFactory::classId(const ICommand& command) const
{
    auto it = _classIds.find(std::type_index(typeid(command)));
    ORU_ASSERT(it != _classIds.end());
    return it == _classIds.end() ? -1 : it->second;
}

ICommand* CommandFactory::create(int id) const
{
    ORU_ASSERT(id < static_cast<int>(_factoryFunctions.size()));
    if (id < 0 || id >= static_cast<int>(_factoryFunctions.size()))
        return nullptr;
    return _factoryFunctions[static_cast<size_t>(id)]();
}

} // namespace oru::undo

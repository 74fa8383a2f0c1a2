/*
 * Resets a value object to the parameter's default by parsing the stored default text, which must
 * be filled in beforehand.
 */
#include "filtermodule/ParameterDescription.h"

#include "assert/Assert.h"
#include "util/Value.h"

namespace oru::filtermodule {

void ParameterDescription::applyDefault(util::ValueBase& target) const
{
    const ParameterDescription& description = *this;
    ORU_ASSERT(!description.defaultValueAsString.empty());
    target.fromString(defaultValueAsString);
}

} // namespace oru::filtermodule

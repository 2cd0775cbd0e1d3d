/*
 * Ends a read of an unset value outside the template, whose header thus needs no FatalError
 * include.
 */
#include "Mornel/Sources/Core/LateInit.hpp"

#include "Platform/Runtime/FatalError.hpp"

namespace Mornel::detail {

void lateInitAccessedBeforeSet(const std::string& typeName) {
    Runtime::fatalError(std::string("Trying to access ").append(typeName).append(" before setting it."));
}

} // namespace Mornel::detail

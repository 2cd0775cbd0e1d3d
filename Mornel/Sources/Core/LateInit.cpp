#include "Mornel/Sources/Core/LateInit.hpp"

#include "Platform/Runtime/FatalError.hpp"

namespace Mornel::detail {

void lateInitAccessedBeforeSet(const std::string& typeName) {
    Runtime::fatalError("Trying to access " + typeName + " before setting it.");
}

} // namespace Mornel::detail

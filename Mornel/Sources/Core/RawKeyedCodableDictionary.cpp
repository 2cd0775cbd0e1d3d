#include "Mornel/Sources/Core/RawKeyedCodableDictionary.hpp"

#include "Platform/Runtime/FatalError.hpp"

namespace Mornel::detail {

void duplicateValuesForKey(const std::string& key) {
    Runtime::fatalError("Duplicate values for key: '" + key + "'");
}

} // namespace Mornel::detail

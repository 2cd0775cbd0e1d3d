/*
 * Ends an encoding whose raw keys collide; the key arrives as text, so a numeric 7 shows as '7'.
 */
#include "Mornel/Sources/Core/RawKeyedCodableDictionary.hpp"

#include "Platform/Runtime/FatalError.hpp"

namespace Mornel::detail {

void duplicateValuesForKey(const std::string& key) {
    Runtime::fatalError(std::string("Duplicate values for key: '").append(key).append("'"));
}

} // namespace Mornel::detail

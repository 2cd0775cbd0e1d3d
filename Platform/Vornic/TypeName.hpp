#pragma once

#include <string>
#include <typeinfo>

namespace Vornic {

// The full name of a type as this system names types at run time: its
// namespaces, enclosing types and own name joined by "." (Mivell::Review::StartFlow
// is "Mivell.Review.StartFlow"; template arguments follow in angle brackets).
// Stable for the life of the process; computed once per type.
const std::string& fullTypeName(const std::type_info& type);

} // namespace Vornic

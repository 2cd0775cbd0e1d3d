#pragma once

#include "Netrove/Sources/Core/Service.hpp"

namespace Mivell {

// Whether every URL of a backend service, the primary one and each secondary
// one, has exactly the scheme "https" (a scheme in capitals is refused too).
bool isSecure(const Netrove::Service& service);

} // namespace Mivell

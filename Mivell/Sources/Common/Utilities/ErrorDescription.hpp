#pragma once

#include "Platform/Foundation/Values/Error.hpp"

#include <string>

namespace Mivell {

// Whether the error offers its own localized description: it has a description,
// and it is not a URL-loading error that only carries the platform's generic
// text for its code.
bool isLocalizedError(const Foundation::Error& error);

// The framework's one-line text for any error: a localized error's own
// description; for a URL-loading error "URLError: code " and its code in
// decimal; otherwise "Error: " and the error's debug description.
std::string mivellDescription(const Foundation::Error& error);

// The platform's debug form of an error:
// Error Domain=<domain> Code=<code> "<description>" (with "(null)" for none).
std::string nsErrorDebugDescription(const Foundation::Error& error);

} // namespace Mivell

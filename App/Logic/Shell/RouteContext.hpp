#pragma once

#include "App/Logic/Shell/Screen.hpp"
#include "Platform/Runtime/FatalErrorWithLocation.hpp"

#include <any>
#include <optional>
#include <string_view>

// The contexts that the builders of the presented screens require, and the
// one table of texts they stop with when a request brings none or one of
// another type. Every builder checks its context here, wherever its family
// builds the screen.
namespace RouteContext {

// The file that the stop names, whichever family's builder stops.
inline constexpr std::string_view file = "App/Application/AppNavigation";

// The fixed text of a route whose builder requires a context; none for a
// route whose builder ignores it.
std::optional<std::string_view> message(Screen screen);

// Stops the program with the route's text, the file above and `where`'s line.
[[noreturn]] void stop(Screen screen, Runtime::SourceLocation where = Runtime::SourceLocation::current());

// The context as a C, else the program stops with the route's text and the
// caller's line.
template <class C>
const C& as(const std::any& context, Screen screen, Runtime::SourceLocation where = Runtime::SourceLocation::current()) {
    const C* value = std::any_cast<C>(&context);
    if (!value) stop(screen, where);
    return *value;
}

} // namespace RouteContext

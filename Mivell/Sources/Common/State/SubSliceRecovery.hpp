#pragma once

#include "Platform/Foundation/Coding/JSONCodingError.hpp"

#include <functional>
#include <string_view>

namespace Mivell {

// Told when a stored framework sub-slice could not be read and its default
// took its place, with the sub-slice's key, the kind of failure and where it
// was; never the stored value (a decoding error's text may quote it).
// The framework manager sends these as debug events; until a handler is set
// they go to the framework log.
struct SubSliceRecovery {
    using Handler = std::function<void(std::string_view key, Foundation::DecodingError::Kind kind,
                                       const Foundation::CodingPath& path)>;

    static void setHandler(Handler handler);
    static void resetHandler();
    static void report(std::string_view key, const Foundation::DecodingError& error);
};

} // namespace Mivell

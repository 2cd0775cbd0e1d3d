// Feeds arbitrary bytes to the JSON value's reading. Any input must give a
// value or an error, and a value must write back and read again as an equal
// value (dates keep their point in time and format).

#include "Mornel/Sources/JSON/JSONValue.hpp"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    auto value = Foundation::JSONDecoder().decode<Mornel::JSONValue>(input);
    if (!value) return 0;
    (void)value->description();
    auto written = Foundation::JSONEncoder().encodeToString(*value);
    if (!written) std::abort();
    auto again = Foundation::JSONDecoder().decode<Mornel::JSONValue>(*written);
    if (!again || !(*again == *value)) std::abort();
    return 0;
}

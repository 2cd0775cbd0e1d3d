// Feeds arbitrary bytes to the JSON decoder and the any-value reader. Any
// input must give a value or an error (never a crash, a leak or undefined
// behaviour), and whatever is read must write back and read again unchanged.

#include "Platform/Foundation/Coding/JSONDecoder.hpp"
#include "Platform/Foundation/Coding/JSONEncoder.hpp"
#include "Platform/Foundation/Coding/JSONSerialization.hpp"

#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Serves as a map key in Entry, so the enum's raw strings are exercised as well as plain string
// keys.
enum class Kind { plain, special };

// Mixes optionals, a list, an enum-keyed map, a date, bytes, a link and an identifier, so one
// input type reaches many decoding paths.
struct Entry {
    std::string name;
    std::optional<double> weight;
    std::vector<std::int32_t> counts;
    std::map<Kind, Foundation::Date> seen;
    std::optional<Foundation::Data> blob;
    std::optional<Foundation::URL> link;
    std::optional<Foundation::UUID> id;
    // Compares every field, which the last check in roundTrip relies on.
    bool operator==(const Entry&) const = default;
    static const Foundation::CodingKeys<Entry>& codingKeys() {
        static const Foundation::CodingKeys<Entry> keys{
            {"name", &Entry::name}, {"weight", &Entry::weight}, {"counts", &Entry::counts}, {"seen", &Entry::seen},
            {"blob", &Entry::blob}, {"link", &Entry::link},     {"id", &Entry::id},
        };
        return keys;
    }
};

// Aborts in every build, unlike assert, which NDEBUG removes; the fuzzer reports the abort as a
// finding.
void check(bool condition) {
    if (!condition) std::abort();
}

template <class T>
void roundTrip(std::string_view input) {
    // A refused input is a fine outcome, and its error text is still built so that this code is
    // fuzzed too.
    auto value = Foundation::JSONDecoder().decode<T>(input);
    if (!value) {
        (void)value.error().description();
        return;
    }
    auto written = Foundation::JSONEncoder().encodeToString(*value);
    // Whatever was decoded must also be encodable, so a failure here counts as a bug and not as
    // bad input.
    check(written.has_value());
    auto again = Foundation::JSONDecoder().decode<T>(*written);
    check(again.has_value() && *again == *value);
}

} // namespace

template <>
struct Foundation::RawRepresentable<Kind> {
    using RawValue = std::string;
    static std::string rawValue(Kind kind) { return kind == Kind::plain ? "plain" : "special"; }
    // Must stay the inverse of rawValue, or the round trip would fail. Any other string is
    // refused.
    static std::optional<Kind> fromRawValue(const std::string& raw) {
        if (raw == "plain") return Kind::plain;
        if (raw == "special") return Kind::special;
        return std::nullopt;
    }
};

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The bytes have no terminator and may be empty, so the length has to travel with them.
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    // Fragments are allowed in all three calls, as a bare number or string at the top level must
    // be able to make the whole trip.
    auto any = Foundation::JSONSerialization::jsonObject(input, {.fragmentsAllowed = true});
    if (any) {
        auto written = Foundation::JSONSerialization::string(*any, {.fragmentsAllowed = true});
        check(written.has_value());
        auto again = Foundation::JSONSerialization::jsonObject(*written, {.fragmentsAllowed = true});
        check(again.has_value() && *again == *any);
    }

    roundTrip<Foundation::AnyJSON>(input);
    roundTrip<std::vector<Entry>>(input);
    // Covers null elements and 64-bit integers; the next line covers maps with integer keys.
    roundTrip<std::map<std::string, std::vector<std::optional<std::int64_t>>>>(input);
    roundTrip<std::map<std::int16_t, std::string>>(input);
    return 0;
}

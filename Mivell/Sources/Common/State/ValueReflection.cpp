/*
 * Builds the reflected forms and label texts that the header's `reflect` template relies on. Types
 * readable only through their coded form arrive as parsed JSON in `fromJSON`, floating-point
 * numbers go to `describe`, and each map key, once reflected, goes to `keyDescription`. The
 * functions share no state.
 */
#include "Mivell/Sources/Common/State/ValueReflection.hpp"

#include <charconv>
#include <cmath>
#include <ctime>

namespace Mivell::ReflectionDetail {

ReflectedValue fromJSON(const Foundation::AnyJSON& json) {
    if (json.isNull()) return ReflectedValue::scalar("nil");
    if (const auto* flag = json.boolValue()) return ReflectedValue::scalar(*flag ? "true" : "false");
    // Integers are asked for before doubles, so a value with an integer form gets no decimal
    // point: 3 gives "3", not "3.0".
    if (const auto* integer = json.integerValue()) return ReflectedValue::scalar(std::to_string(*integer));
    if (const auto* number = json.doubleValue()) return ReflectedValue::scalar(describe(*number));
    if (const auto* text = json.stringValue()) return ReflectedValue::textValue(*text);
    if (const auto* array = json.arrayValue()) {
        ReflectedValue reflected = ReflectedValue::of(ReflectedValue::Kind::array);
        for (const auto& element : *array) reflected.elements.push_back(fromJSON(element));
        return reflected;
    }
    const auto* object = json.objectValue();
    if (!object) return ReflectedValue::scalar("nil");
    // The members are copied because the children are built on demand, possibly after `json` is
    // gone. Arrays, by contrast, are converted at once.
    return ReflectedValue::record([members = *object] {
        ReflectedChildren children;
        for (const auto& [name, member] : members) children.emplace_back(name, fromJSON(member));
        return children;
    });
}

std::string describe(double value) {
    char buffer[64];
    // `to_chars` gives the shortest text that reads back as the same double: 0.1 stays "0.1",
    // while 5 comes out as "5" and gains ".0" below. The "n" in the search leaves "inf" and "nan"
    // alone.
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (error != std::errc()) return std::to_string(value);
    std::string text(buffer, end);
    // Whole numbers keep their decimal point, as the platform writes doubles.
    if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
    return text;
}

std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string keyDescription(const ReflectedValue& key) {
    if (key.kind == ReflectedValue::Kind::text) return quoted(key.text);
    if (key.isRecordOrObject() && key.children) {
        const auto children = key.children();
        // Unwraps recursively, so a record whose one child is `rawValue` "a" is labelled "a" in
        // quotes, just like a plain text key.
        if (children.size() == 1 && children.front().first == std::optional<std::string>("rawValue"))
            return keyDescription(children.front().second);
    }
    if (key.kind == ReflectedValue::Kind::date) {
        // As the platform describes a date: "2024-03-01 12:30:00 +0000".
        const auto seconds = static_cast<std::time_t>(std::floor(key.date.timeIntervalSince1970()));
        std::tm parts{};
        char text[40];
        // A time that cannot be split into calendar fields, or does not fit the buffer, is shown
        // as its seconds since 1970.
        if (gmtime_r(&seconds, &parts) == nullptr ||
            std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S +0000", &parts) == 0)
            return describe(key.date.timeIntervalSince1970());
        return text;
    }
    return key.text;
}

} // namespace Mivell::ReflectionDetail

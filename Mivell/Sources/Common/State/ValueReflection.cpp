#include "Mivell/Sources/Common/State/ValueReflection.hpp"

#include <charconv>

namespace Mivell::ReflectionDetail {

ReflectedValue fromJSON(const Foundation::AnyJSON& json) {
    if (json.isNull()) return ReflectedValue::scalar("nil");
    if (const auto* flag = json.boolValue()) return ReflectedValue::scalar(*flag ? "true" : "false");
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
    return ReflectedValue::record([members = *object] {
        ReflectedChildren children;
        for (const auto& [name, member] : members) children.emplace_back(name, fromJSON(member));
        return children;
    });
}

std::string describe(double value) {
    char buffer[64];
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

} // namespace Mivell::ReflectionDetail

#include "Platform/Lingrel/Lingrel.hpp"

#include <cstddef>
#include <mutex>

namespace Lingrel {
namespace {

struct Settings {
    std::mutex lock;
    std::shared_ptr<Foundation::Bundle> bundle;
    std::optional<Foundation::Locale> locale;
};

Settings& settings() {
    static Settings instance;
    return instance;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

} // namespace

void setBundle(std::shared_ptr<Foundation::Bundle> bundle) {
    std::lock_guard guard(settings().lock);
    settings().bundle = std::move(bundle);
}

void setLocale(std::optional<Foundation::Locale> locale) {
    std::lock_guard guard(settings().lock);
    settings().locale = std::move(locale);
}

void reset() {
    std::lock_guard guard(settings().lock);
    settings().bundle.reset();
    settings().locale.reset();
}

std::string Localized(std::string_view key, std::string_view englishDefault) {
    std::shared_ptr<Foundation::Bundle> bundle;
    std::optional<Foundation::Locale> locale;
    {
        std::lock_guard guard(settings().lock);
        bundle = settings().bundle;
        locale = settings().locale;
    }
    if (!bundle) bundle = Foundation::Bundle::main();
    if (!bundle) return std::string(englishDefault);
    // An empty default would make the bundle answer with the key.
    if (englishDefault.empty()) {
        std::string text = bundle->localizedString(key, "\x01", {}, locale);
        return text == "\x01" ? std::string() : text;
    }
    return bundle->localizedString(key, englishDefault, {}, locale);
}

std::string format(std::string_view text, const std::vector<std::string>& arguments) {
    std::string out;
    out.reserve(text.size());
    std::size_t next = 0;
    auto argument = [&](std::size_t index) -> const std::string* {
        return index < arguments.size() ? &arguments[index] : nullptr;
    };
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] != '%' || i + 1 == text.size()) {
            out += text[i++];
            continue;
        }
        const char c = text[i + 1];
        if (c == '%') {
            out += '%';
            i += 2;
        } else if (c == '@') {
            if (const auto* value = argument(next)) out += *value;
            ++next;
            i += 2;
        } else if (isDigit(c)) {
            std::size_t j = i + 1;
            std::size_t number = 0;
            while (j < text.size() && isDigit(text[j]) && number < 1000000) number = number * 10 + (text[j++] - '0');
            if (j < text.size() && text[j] == '@' && number >= 1) {
                if (const auto* value = argument(number - 1)) out += *value;
                i = j + 1;
            } else {
                out += text[i++];
            }
        } else {
            out += text[i++];
        }
    }
    return out;
}

} // namespace Lingrel

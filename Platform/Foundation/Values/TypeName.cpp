#include "Platform/Foundation/Values/TypeName.hpp"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <typeindex>
#include <unordered_map>

namespace Foundation {

namespace {

std::string demangled(const std::type_info& type) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> text(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                std::free);
    std::string name = (status == 0 && text) ? std::string(text.get()) : std::string(type.name());
    std::string dotted;
    dotted.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == ':' && i + 1 < name.size() && name[i + 1] == ':') {
            dotted.push_back('.');
            ++i;
        } else {
            dotted.push_back(name[i]);
        }
    }
    return dotted;
}

struct NameCache {
    std::shared_mutex mutex;
    std::unordered_map<std::type_index, std::string> names;
};

NameCache& cache() {
    static NameCache* instance = new NameCache;  // never destroyed: names outlive every static
    return *instance;
}

} // namespace

const std::string& fullTypeName(const std::type_info& type) {
    NameCache& c = cache();
    std::type_index key(type);
    {
        std::shared_lock lock(c.mutex);
        auto found = c.names.find(key);
        if (found != c.names.end()) return found->second;
    }
    std::string name = demangled(type);
    std::unique_lock lock(c.mutex);
    return c.names.try_emplace(key, std::move(name)).first->second;
}

namespace detail {

namespace {

// The type as the compiler spells it inside the signature: after "T = " up to
// the end of that template parameter ("; " in g++'s form, "]" in both).
std::string_view spelledType(std::string_view signature) {
    const auto start = signature.find("T = ");
    if (start == std::string_view::npos) return signature;
    auto text = signature.substr(start + 4);
    auto end = text.find("; ");
    if (end == std::string_view::npos) end = text.rfind(']');
    return end == std::string_view::npos ? text : text.substr(0, end);
}

} // namespace

std::string plainTypeName(std::string_view signature) {
    auto text = spelledType(signature);
    // Drop template arguments: everything from the first "<" of the outer name.
    // Scope separators inside the arguments do not count, so cut first.
    int depth = 0;
    std::size_t cut = text.size();
    std::size_t lastScope = std::string_view::npos;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '<' || c == '(') {
            if (c == '<' && depth == 0) {
                cut = i;
                break;
            }
            ++depth;
        } else if (c == '>' || c == ')') {
            --depth;
        } else if (depth == 0 && c == ':' && i + 1 < text.size() && text[i + 1] == ':') {
            lastScope = i + 1;
            ++i;
        }
    }
    auto name = text.substr(0, cut);
    if (lastScope != std::string_view::npos && lastScope < cut) name = text.substr(lastScope + 1, cut - lastScope - 1);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    return std::string(name);
}

} // namespace detail

} // namespace Foundation

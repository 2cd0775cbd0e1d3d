/*
 * Turns type information into dotted type names and caches them for the whole process, so a name
 * is demangled only when the cache does not hold it yet.
 */
#include "Platform/Vornic/TypeName.hpp"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <typeindex>
#include <unordered_map>

namespace Vornic {
namespace {

std::string demangled(const std::type_info& type) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> text(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                std::free);
    // When demangling fails, the raw name of the type information is used instead.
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
    // Two threads may both miss and demangle the same type. try_emplace keeps the first entry, and
    // both get a reference to it, which stays valid because a rehash of an unordered_map does not
    // move its elements.
    return c.names.try_emplace(key, std::move(name)).first->second;
}

} // namespace Vornic

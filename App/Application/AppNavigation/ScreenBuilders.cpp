/*
 * Keeps one process-wide map from a route and form to the builder that makes its screen. Each
 * access holds the registry's mutex, and find hands out a copy, so a builder runs outside the lock
 * and may itself call set or find.
 */
#include "App/Application/AppNavigation/ScreenBuilders.hpp"

#include "App/Application/AppDelegate.hpp"
#include "Platform/Runtime/FatalErrorWithLocation.hpp"

#include <map>
#include <mutex>
#include <string>

namespace ScreenBuilders {
namespace {

struct Registry {
    std::mutex mutex;
    std::map<std::pair<Screen, Form>, Builder> builders;
};

Registry& registry() {
    static Registry shared;
    return shared;
}

} // namespace

void set(Screen screen, Builder builder, Form form) {
    auto& shared = registry();
    std::lock_guard lock(shared.mutex);
    if (builder) shared.builders[{screen, form}] = std::move(builder);
    else shared.builders.erase({screen, form});
}

Builder find(Screen screen, Form form) {
    auto& shared = registry();
    std::lock_guard lock(shared.mutex);
    auto found = shared.builders.find({screen, form});
    return found == shared.builders.end() ? Builder() : found->second;
}

void clear() {
    auto& shared = registry();
    std::lock_guard lock(shared.mutex);
    // The key's second half is the form, so {screen, standard} and {screen, onboarding} go while
    // {screen, root} stays.
    std::erase_if(shared.builders, [](const auto& entry) { return entry.first.second != Form::root; });
}

void stop(std::string_view message, int line) {
    Runtime::fatalErrorWithLocation(message, "App/Application/AppNavigation", line);
}

} // namespace ScreenBuilders

/*
 * Saves the old value of each named variable, applies the new ones, and puts the old ones back on
 * destruction. The environment belongs to the whole process, so scopes must nest, and other
 * threads should not use it while one opens or closes.
 */
#pragma once

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

// Sets environment variables for the life of a scope and restores them after.
class ScopedEnvironment {
public:
    ScopedEnvironment(std::initializer_list<std::pair<const char*, const char*>> values) {
        for (auto [name, value] : values) {
            const char* old = std::getenv(name);
            // Copied before setenv(), which may invalidate the pointer from getenv().
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
            if (value) setenv(name, value, 1);
            else unsetenv(name);
        }
    }
    ~ScopedEnvironment() {
        for (auto& [name, value] : saved_) {
            if (value) setenv(name.c_str(), value->c_str(), 1);
            else unsetenv(name.c_str());
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    // An empty optional means the variable did not exist, which differs from existing with an
    // empty value.
    std::map<std::string, std::optional<std::string>> saved_;
};

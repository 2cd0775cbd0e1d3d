/*
 * Keeps one-time flags as text entries in the user defaults and holds no state of its own, so
 * instances over the same defaults see the same flags. Plain passing and resetting write
 * unconditionally, while checkAndPass goes through a compare-and-set loop.
 */
#include "Stovra/Sources/TurnstilesStorage/TurnstilesStorage.hpp"

namespace Stovra {
namespace {
constexpr const char* passed = "YES";
}

TurnstilesStorage::TurnstilesStorage(std::shared_ptr<Foundation::UserDefaults> userDefaults)
    : userDefaults_(std::move(userDefaults)) {}

bool TurnstilesStorage::check(const TurnstilesStorageKey& key) const {
    return userDefaults_->stringForKey(key.turnstilesStorageKey()) == passed;
}

void TurnstilesStorage::pass(const TurnstilesStorageKey& key) {
    userDefaults_->setObject(passed, key.turnstilesStorageKey());
}

bool TurnstilesStorage::checkAndPass(const TurnstilesStorageKey& key) {
    const std::string name = key.turnstilesStorageKey();
    for (;;) {
        // Read as a raw value, not as text, because compareAndSet must be given exactly what was
        // seen here, even when it is absent or of another kind.
        auto current = userDefaults_->objectForKey(name);
        const bool wasPassed = current && current->string() && *current->string() == passed;
        if (wasPassed) return true;
        // Whatever else was there (nothing, another text or kind) becomes "YES",
        // unless another caller changed it meanwhile: then look again.
        if (userDefaults_->compareAndSet(name, current, Foundation::PropertyListValue(passed))) return false;
    }
}

void TurnstilesStorage::reset(const TurnstilesStorageKey& key) {
    userDefaults_->removeObjectForKey(key.turnstilesStorageKey());
}

} // namespace Stovra

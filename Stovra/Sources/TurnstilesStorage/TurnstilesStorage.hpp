#pragma once

#include "Platform/Foundation/System/UserDefaults.hpp"

#include <memory>
#include <string>
#include <utility>

namespace Stovra {

// The namespace under which users declare their one-time flags.
class TurnstilesStorageKeys {};

// A one-time flag, kept under "ZoTurnstilesStorage" followed by the raw key.
class TurnstilesStorageKey : public TurnstilesStorageKeys {
public:
    explicit TurnstilesStorageKey(std::string rawKey) : rawKey(std::move(rawKey)) {}
    std::string turnstilesStorageKey() const { return "ZoTurnstilesStorage" + rawKey; }

    std::string rawKey;
};

// One-time flags in the user defaults: a passed flag holds the text "YES".
class TurnstilesStorage {
public:
    explicit TurnstilesStorage(std::shared_ptr<Foundation::UserDefaults> userDefaults);
    virtual ~TurnstilesStorage() = default;

    // True when the flag holds exactly "YES".
    virtual bool check(const TurnstilesStorageKey& key) const;
    virtual void pass(const TurnstilesStorageKey& key);
    // Passes the flag and tells whether it was passed before, in one step: of
    // callers racing for a fresh flag, exactly one sees false.
    virtual bool checkAndPass(const TurnstilesStorageKey& key);
    virtual void reset(const TurnstilesStorageKey& key);

private:
    std::shared_ptr<Foundation::UserDefaults> userDefaults_;
};

// Hands out the shared TurnstilesStorage.
class TurnstilesStorageProvider {
public:
    virtual ~TurnstilesStorageProvider() = default;
    virtual std::shared_ptr<TurnstilesStorage> turnstilesStorage() const = 0;
};

} // namespace Stovra

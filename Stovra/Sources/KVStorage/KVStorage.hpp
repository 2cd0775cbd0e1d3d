#pragma once

#include "Platform/Foundation/Values/Data.hpp"
#include "Platform/Foundation/Values/Date.hpp"
#include "Platform/Foundation/Coding/PropertyList.hpp"
#include "Platform/Foundation/System/UserDefaults.hpp"
#include "Stovra/Sources/KVStorage/KVStorageKey.hpp"

#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace Foundation {
class JSONEncoder;
class JSONDecoder;
} // namespace Foundation

namespace Stovra {

// The value types the user defaults store as they are: whole numbers, doubles,
// floats, texts, bytes, booleans and dates.
template <class T>
concept NativeType = std::same_as<T, std::int64_t> || std::same_as<T, double> || std::same_as<T, float> ||
                     std::same_as<T, std::string> || std::same_as<T, Foundation::Data> || std::same_as<T, bool> ||
                     std::same_as<T, Foundation::Date>;

// A text-keyed dictionary of any property-list values.
using AnyDictionary = Foundation::PropertyListDictionary;

// Converts a stored value to T the way the platform converts property-list
// objects: numbers convert among themselves when the value fits (a whole
// number from a real only when it has no fraction; a boolean from 0 or 1);
// texts, bytes and dates only from their own kind.
template <NativeType T>
std::optional<T> convertStored(const Foundation::PropertyListValue& value);

template <> std::optional<std::int64_t> convertStored<std::int64_t>(const Foundation::PropertyListValue&);
template <> std::optional<double> convertStored<double>(const Foundation::PropertyListValue&);
template <> std::optional<float> convertStored<float>(const Foundation::PropertyListValue&);
template <> std::optional<bool> convertStored<bool>(const Foundation::PropertyListValue&);
template <> std::optional<std::string> convertStored<std::string>(const Foundation::PropertyListValue&);
template <> std::optional<Foundation::Data> convertStored<Foundation::Data>(const Foundation::PropertyListValue&);
template <> std::optional<Foundation::Date> convertStored<Foundation::Date>(const Foundation::PropertyListValue&);

template <NativeType T>
Foundation::PropertyListValue toStored(const T& value) {
    return Foundation::PropertyListValue(value);
}

// Typed values in the user defaults. Reads never fail: an absent value, or one
// of another type, reads as none.
class KVStorage {
public:
    explicit KVStorage(std::shared_ptr<Foundation::UserDefaults> userDefaults);
    virtual ~KVStorage() = default;

    // The stored value as it is; none when absent.
    template <class T>
    std::optional<Foundation::PropertyListValue> unsafeGet(const KVStorageKey<T>& key) const {
        return unsafeGetRaw(key.kvStorageKey());
    }
    // Stores any value (none removes the entry). Not flushed at once.
    template <class T>
    void unsafeSet(std::optional<Foundation::PropertyListValue> value, const KVStorageKey<T>& key) {
        unsafeSetRaw(std::move(value), key.kvStorageKey());
    }

    template <NativeType T>
    std::optional<T> get(const KVStorageKey<T>& key) const {
        auto value = unsafeGetRaw(key.kvStorageKey());
        return value ? convertStored<T>(*value) : std::nullopt;
    }
    template <NativeType T>
    void set(const T& value, const KVStorageKey<T>& key) {
        setAndFlush(toStored(value), key.kvStorageKey());
    }
    template <class T>
    void remove(const KVStorageKey<T>& key) {
        removeAndFlush(key.kvStorageKey());
    }

    // Arrays of native values: none unless every element converts.
    template <NativeType T>
    std::optional<std::vector<T>> get(const KVStorageKey<std::vector<T>>& key) const {
        auto value = unsafeGetRaw(key.kvStorageKey());
        if (!value || !value->array()) return std::nullopt;
        std::vector<T> out;
        for (const auto& item : *value->array()) {
            auto converted = convertStored<T>(item);
            if (!converted) return std::nullopt;
            out.push_back(std::move(*converted));
        }
        return out;
    }
    template <NativeType T>
    void set(const std::vector<T>& values, const KVStorageKey<std::vector<T>>& key) {
        Foundation::PropertyListArray array;
        for (const auto& v : values) array.push_back(toStored(v));
        setAndFlush(Foundation::PropertyListValue(std::move(array)), key.kvStorageKey());
    }

    std::optional<AnyDictionary> get(const KVStorageKey<AnyDictionary>& key) const;
    void set(const AnyDictionary& dictionary, const KVStorageKey<AnyDictionary>& key);

    // JSON-coded values, stored as the bytes of their JSON (defined in
    // KVStorageJSON.hpp). A value that does not decode reads as none; a value
    // that does not encode is not stored and the previous one stays. The JSON
    // write is not flushed at once.
    template <class T>
    std::optional<T> get(const KVStorageKey<T>& key, const Foundation::JSONDecoder& decoder) const;
    template <class T>
    void set(const T& value, const KVStorageKey<T>& key, const Foundation::JSONEncoder& encoder);

    const std::shared_ptr<Foundation::UserDefaults>& userDefaults() const { return userDefaults_; }

protected:
    virtual std::optional<Foundation::PropertyListValue> unsafeGetRaw(const std::string& key) const;
    virtual void unsafeSetRaw(std::optional<Foundation::PropertyListValue> value, const std::string& key);
    virtual void setAndFlush(Foundation::PropertyListValue value, const std::string& key);
    virtual void removeAndFlush(const std::string& key);

private:
    std::shared_ptr<Foundation::UserDefaults> userDefaults_;
};

// Hands out the shared KVStorage.
class KVStorageProvider {
public:
    virtual ~KVStorageProvider() = default;
    virtual std::shared_ptr<KVStorage> kvStorage() const = 0;
};

} // namespace Stovra

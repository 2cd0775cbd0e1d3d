/*
 * Converts property-list values to native types, giving none where a value does not fit, and
 * carries the reads and writes of KVStorage to the user defaults. The typed templates of the class
 * all go through the virtual raw methods defined here, which take the finished string key, so a
 * subclass can redirect storage by overriding those alone.
 */
#include "Stovra/Sources/KVStorage/KVStorage.hpp"

#include <cmath>
#include <limits>

namespace Stovra {

using Foundation::PropertyListValue;

template <>
std::optional<std::int64_t> convertStored<std::int64_t>(const PropertyListValue& value) {
    if (auto* i = value.integer()) return *i;
    // The range test has to come before the cast, because casting a double that does not fit a
    // 64-bit integer is undefined. 3.0 reads as 3, while 3.5, NaN and infinity read as none.
    if (auto* d = value.real()) {
        // Whole, and inside the range of 64-bit numbers ([-2^63, 2^63)).
        if (std::isfinite(*d) && std::trunc(*d) == *d && *d >= -9223372036854775808.0 && *d < 9223372036854775808.0)
            return static_cast<std::int64_t>(*d);
        return std::nullopt;
    }
    if (auto* b = value.boolean()) return *b ? 1 : 0;
    return std::nullopt;
}

template <>
std::optional<double> convertStored<double>(const PropertyListValue& value) {
    if (auto* d = value.real()) return *d;
    if (auto* i = value.integer()) {
        double d = static_cast<double>(*i);
        // Casting back shows whether the number survived: 2^53 + 1 becomes 2^53 as a double and
        // reads as none. The largest 64-bit number rounds up to 2^63, which cannot be cast back,
        // so the bound is tested first.
        if (d >= 9223372036854775808.0 || static_cast<std::int64_t>(d) != *i) return std::nullopt;  // not exact
        return d;
    }
    if (auto* b = value.boolean()) return *b ? 1.0 : 0.0;
    return std::nullopt;
}

template <>
std::optional<float> convertStored<float>(const PropertyListValue& value) {
    // Going through double applies its rules first, so a whole number that double cannot hold
    // exactly is none here too.
    auto d = convertStored<double>(value);
    if (!d) return std::nullopt;
    // Only a finite value beyond the float range is refused. Infinity and NaN pass through, and
    // rounding is accepted, so 0.1 becomes the nearest float.
    if (std::isfinite(*d) && std::fabs(*d) > std::numeric_limits<float>::max()) return std::nullopt;
    return static_cast<float>(*d);
}

template <>
std::optional<bool> convertStored<bool>(const PropertyListValue& value) {
    if (auto* b = value.boolean()) return *b;
    if (auto* i = value.integer()) {
        // Other numbers are not taken as true: 2 reads as none.
        if (*i == 0 || *i == 1) return *i == 1;
        return std::nullopt;
    }
    if (auto* d = value.real()) {
        if (*d == 0 || *d == 1) return *d == 1;
        return std::nullopt;
    }
    return std::nullopt;
}

template <>
std::optional<std::string> convertStored<std::string>(const PropertyListValue& value) {
    if (auto* s = value.string()) return *s;
    return std::nullopt;
}

template <>
std::optional<Foundation::Data> convertStored<Foundation::Data>(const PropertyListValue& value) {
    if (auto* d = value.data()) return *d;
    return std::nullopt;
}

template <>
std::optional<Foundation::Date> convertStored<Foundation::Date>(const PropertyListValue& value) {
    if (auto* d = value.date()) return *d;
    return std::nullopt;
}

KVStorage::KVStorage(std::shared_ptr<Foundation::UserDefaults> userDefaults) : userDefaults_(std::move(userDefaults)) {}

std::optional<AnyDictionary> KVStorage::get(const KVStorageKey<AnyDictionary>& key) const {
    auto value = unsafeGetRaw(key.kvStorageKey());
    // The entries are handed back as stored; unlike the array reader, this one does not check or
    // convert them.
    if (!value || !value->dictionary()) return std::nullopt;
    return *value->dictionary();
}

void KVStorage::set(const AnyDictionary& dictionary, const KVStorageKey<AnyDictionary>& key) {
    setAndFlush(PropertyListValue(dictionary), key.kvStorageKey());
}

std::optional<PropertyListValue> KVStorage::unsafeGetRaw(const std::string& key) const {
    return userDefaults_->objectForKey(key);
}

void KVStorage::unsafeSetRaw(std::optional<PropertyListValue> value, const std::string& key) {
    if (value) userDefaults_->setObject(std::move(*value), key);
    else userDefaults_->removeObjectForKey(key);
}

void KVStorage::setAndFlush(PropertyListValue value, const std::string& key) {
    userDefaults_->setObject(std::move(value), key);
    // Has to follow the change, so that the flush covers it.
    userDefaults_->synchronize();
}

void KVStorage::removeAndFlush(const std::string& key) {
    userDefaults_->removeObjectForKey(key);
    userDefaults_->synchronize();
}

} // namespace Stovra

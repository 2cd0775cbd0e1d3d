/*
 * Lets the JSON coding turn two enumerations into raw values and back. Both directions forward to
 * the library's own conversions, so a text or number is changed there and not here.
 */
#pragma once

// JSON coding of the library's enumerations: each is coded as its raw value.
#include "Hestora/Sources/AppTransparencyTracking/IDFATransparencyManager.hpp"
#include "Hestora/Sources/Helpers/HestoraId.hpp"
#include "Platform/Foundation/Coding/JSONCoding.hpp"

// justGenerated, for example, is coded as the text "just_generated" and read back from it.
template <>
struct Foundation::RawRepresentable<Hestora::Hestora::Id::CreationType> {
    using RawValue = std::string;
    static std::string rawValue(Hestora::Hestora::Id::CreationType creation) {
        return std::string(Hestora::Hestora::toString(creation));
    }
    static std::optional<Hestora::Hestora::Id::CreationType> fromRawValue(const std::string& raw) {
        return Hestora::Hestora::creationTypeFromString(raw);
    }
};

template <>
struct Foundation::RawRepresentable<Hestora::IDFAAuthorizationStatus> {
    using RawValue = long;
    static long rawValue(Hestora::IDFAAuthorizationStatus status) { return Hestora::rawValue(status); }
    // The optional result leaves room for a number that has no case.
    static std::optional<Hestora::IDFAAuthorizationStatus> fromRawValue(long raw) {
        return Hestora::idfaAuthorizationStatusFromRaw(raw);
    }
};

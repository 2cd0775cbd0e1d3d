/*
 * Holds the inputs of the track methods, one outer struct per kind of event with a nested Payload.
 * Each payload carries its own id and timestamp next to its specific members. Where the members
 * need converting, data() builds the JSON dictionary, without the id and timestamp.
 */
#pragma once

#include "Tavlo/Sources/Core/EventManager/StoredEvent.hpp"
#include "Tavlo/Sources/Core/Helpers/Severity.hpp"
#include "Platform/Foundation/Values/UUID.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Tavlo::Tavlo {

struct UserAction {
    struct Payload {
        std::string actionKind;
        JSONDictionary actionInfo;
        std::optional<double> secondsFromSessionStart;
        // Optional, as an action may have no session; data() then writes null, while processId is
        // required and always written.
        std::optional<Foundation::UUID> sessionId;
        Foundation::UUID processId;
        std::optional<Foundation::UUID> lastForegroundSessionId;
        bool isBackgroundEvent = false;
        Foundation::UUID id;
        double timestamp = 0;
        // Seven members; absent values as null.
        JSONDictionary data() const;
    };
};

struct CustomEvent {
    struct Payload {
        // Already in JSON form, so this payload needs no data() method.
        JSONDictionary data;
        Foundation::UUID id;
        double timestamp = 0;
    };
};

struct DebugEvent {
    struct Payload {
        Severity severity = Severity::debug;
        std::string message;
        std::string category;
        std::optional<std::string> domain;
        std::optional<std::string> code;
        std::optional<std::string> type;
        std::optional<std::string> description;
        JSONDictionary info;
        std::string file;
        std::string function;
        // Unsigned here but signed in JSON, which is why data() clamps it to the largest signed
        // 64-bit value.
        std::uint64_t line = 0;
        Foundation::UUID id;
        double timestamp = 0;
        // Eleven members; absent values as null.
        JSONDictionary data() const;
    };
};

struct UserInfoUpdated {
    struct Payload {
        JSONDictionary oldUserInfo;
        JSONDictionary newUserInfo;
        std::vector<std::string> updatedKeys;
        std::vector<std::string> lostKeys;
        Foundation::UUID id;
        double timestamp = 0;
        JSONDictionary data() const;
    };
};

} // namespace Tavlo::Tavlo

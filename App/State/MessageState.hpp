#pragma once

// The coach-message bookkeeping as the user data stores it. The coach's
// messages are not modelled here: the current message event and the message
// types are kept as they were read, so that a stored state round-trips whole,
// until the coach-message logic brings its own types.

#include "App/Models/Level.hpp"
#include "Platform/Foundation/Date.hpp"
#include "Platform/Foundation/JSONCoding.hpp"
#include "Platform/Foundation/JSONSerialization.hpp"

#include <optional>
#include <string>

namespace Models {

struct MessageState {
    // Which of three wordings the next class-completed message uses.
    enum class MessageCounter { first = 0, second = 1, third = 2 };

    std::optional<Foundation::AnyJSON> currentMessageEvent;
    std::optional<std::string> previousMessageEventType;
    std::optional<Foundation::Date> previousMessageEventTimestamp;
    std::optional<std::string> previousPositiveMessageEventType;
    std::optional<Foundation::Date> previousPositiveMessageEventTimestamp;
    std::optional<ClassType> previousPositiveMessageClassType;
    MessageCounter classCompletedMorningCounter = MessageCounter::first;
    MessageCounter classCompletedAfternoonCounter = MessageCounter::first;
    MessageCounter classCompletedEveningCounter = MessageCounter::first;
    MessageCounter classCompletedNightCounter = MessageCounter::first;
    std::optional<ClassType> classTypeToRecommend;

    static const Foundation::CodingKeys<MessageState>& codingKeys();
    friend bool operator==(const MessageState&, const MessageState&) = default;
};

std::optional<MessageState::MessageCounter> messageCounterFromRawValue(long long rawValue);

} // namespace Models

template <>
struct Foundation::RawRepresentable<Models::MessageState::MessageCounter> {
    using RawValue = std::int64_t;
    static std::int64_t rawValue(Models::MessageState::MessageCounter value) { return static_cast<std::int64_t>(value); }
    static std::optional<Models::MessageState::MessageCounter> fromRawValue(std::int64_t raw) {
        return Models::messageCounterFromRawValue(raw);
    }
};

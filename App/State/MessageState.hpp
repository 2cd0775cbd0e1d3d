#pragma once

#include "App/Models/Level.hpp"
#include "App/State/MessageStateMessage.hpp"
#include "App/State/MessageStateText.hpp"
#include "Platform/Foundation/Values/Calendar.hpp"
#include "Platform/Foundation/Values/Date.hpp"
#include "Platform/Foundation/Coding/JSONCoding.hpp"

#include <optional>

namespace Mivell {
class ReflectedFields;
}

namespace Models {

// The coach's current message and the bookkeeping around it, kept in the
// user data. Only the coach-message updaters change it.
struct MessageState {
    using MessageType = Models::MessageType;
    using MessageCounter = Models::MessageCounter;

    // A message with the time of the event that produced it.
    struct MessageEvent {
        Message message;
        Foundation::Date triggerTimestamp;

        // {"triggerTimestamp": date, "message": {"type": kind, "values": payload}}
        Foundation::EncodeResult encode(const Foundation::Encoder& encoder) const;
        static Foundation::Decoded<MessageEvent> decode(const Foundation::Decoder& decoder);
        void reflectFields(Mivell::ReflectedFields& fields) const;
        // Equal trigger times and equal messages (fields filled when reading excepted).
        friend bool operator==(const MessageEvent&, const MessageEvent&) = default;
    };

    std::optional<MessageEvent> currentMessageEvent;
    std::optional<MessageType> previousMessageEventType;
    std::optional<Foundation::Date> previousMessageEventTimestamp;
    std::optional<MessageType> previousPositiveMessageEventType;
    std::optional<Foundation::Date> previousPositiveMessageEventTimestamp;
    std::optional<ClassType> previousPositiveMessageClassType;
    MessageCounter classCompletedMorningCounter = MessageCounter::first;
    MessageCounter classCompletedAfternoonCounter = MessageCounter::first;
    MessageCounter classCompletedEveningCounter = MessageCounter::first;
    MessageCounter classCompletedNightCounter = MessageCounter::first;
    std::optional<ClassType> classTypeToRecommend;

    // The current message as it is shown: an app-setup message carries this
    // state's previous-message dates and recommendation, a class-completed one
    // this state's counters, both the time of day of the trigger time in
    // `calendar`. None when no message is current.
    std::optional<Message> currentMessage(const Foundation::Calendar& calendar = Foundation::Calendar::current()) const;

    // The counter of one time of day.
    MessageCounter& counter(Components::TimeOfDay timeOfDay);

    // Every present field under its name; the counters always.
    Foundation::EncodeResult encode(const Foundation::Encoder& encoder) const;
    // Reads what it can and never fails on a field: a current message that
    // cannot be read (an unknown kind, a damaged payload) is no message, an
    // unreadable optional field is absent, a missing or unknown counter is
    // the first, and a value that is not an object is a new state.
    static Foundation::Decoded<MessageState> decode(const Foundation::Decoder& decoder);

    void reflectFields(Mivell::ReflectedFields& fields) const;

    friend bool operator==(const MessageState&, const MessageState&) = default;
};

} // namespace Models

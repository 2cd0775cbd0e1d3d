/*
 * Stores the coach's message state and prepares the current message for display. Writing stops at
 * the first error and returns it. Reading is tolerant: MessageState::decode turns a failed field
 * into an absent or default one, whereas MessageEvent::decode is strict, so a damaged event is
 * dropped whole and the rest of the state survives. currentMessage joins the stored message with
 * the dates, counters and recommendation held beside it, because the message's text depends on
 * them.
 */
#include "App/State/MessageState.hpp"

namespace Models {

namespace {

// Folds three outcomes into two: a value that was read is returned, while both an absent key and a
// failed read give none. The error itself is dropped here, so a caller cannot tell a damaged field
// from a missing one.
template <class T>
std::optional<T> readLeniently(const Foundation::KeyedDecodingContainer& container, std::string_view key) {
    auto value = container.decodeIfPresent<T>(key);
    return value ? *value : std::nullopt;
}

} // namespace

// The kind is written beside the payload, not inside it, because decode needs it to know which
// payload type to read. Each step returns at once on failure, so nothing is written after an
// error.
Foundation::EncodeResult MessageState::MessageEvent::encode(const Foundation::Encoder& encoder) const {
    auto container = encoder.container();
    if (auto written = container.encode("triggerTimestamp", triggerTimestamp); !written) return written;
    auto nested = container.nestedContainer("message");
    if (auto written = nested.encode("type", message.type()); !written) return written;
    // The payload goes under "values" as its own object.
    struct PayloadWriter {
        // Held by reference, which is enough because the writer is a temporary used within the one
        // encode call below.
        const Message& message;
        Foundation::EncodeResult encode(const Foundation::Encoder& e) const { return message.encodeValues(e); }
    };
    return nested.encode("values", PayloadWriter{message});
}

// Strict, unlike MessageState::decode: a missing date, kind or payload fails the whole event and
// passes that error up. The errors are moved out because each result is finished with at that
// point.
Foundation::Decoded<MessageState::MessageEvent> MessageState::MessageEvent::decode(const Foundation::Decoder& decoder) {
    auto container = decoder.container();
    if (!container) return tl::unexpected(std::move(container.error()));
    auto timestamp = container->decode<Foundation::Date>("triggerTimestamp");
    if (!timestamp) return tl::unexpected(std::move(timestamp.error()));
    auto nested = container->nestedContainer("message");
    if (!nested) return tl::unexpected(std::move(nested.error()));
    // The kind has to be read before the payload, since Message::decodeValues picks the payload
    // type by it.
    auto type = nested->decode<MessageType>("type");
    if (!type) return tl::unexpected(std::move(type.error()));
    auto message = Message::decodeValues(*type, *nested, "values");
    if (!message) return tl::unexpected(std::move(message.error()));
    return MessageEvent{std::move(*message), *timestamp};
}

// Builds the shown message on a copy, so the stored event stays as it was. Each conversion gives
// none unless the payload is of its kind, so at most one of the two applies and any other kind is
// returned unchanged.
std::optional<Message> MessageState::currentMessage(const Foundation::Calendar& calendar) const {
    if (!currentMessageEvent) return std::nullopt;
    const Message& stored = currentMessageEvent->message;
    // Taken from the trigger time, not from the present: a message triggered in the morning keeps
    // its morning wording when it is read in the evening.
    const Components::TimeOfDay timeOfDay = Components::timeOfDay(currentMessageEvent->triggerTimestamp, calendar);
    if (auto setup = stored.asAppSetupDisplayedMessage(timeOfDay, previousMessageEventTimestamp,
                                                       previousPositiveMessageEventTimestamp,
                                                       previousPositiveMessageClassType, classTypeToRecommend))
        return Message(std::move(*setup));
    // All four counters are handed over, in the order morning, afternoon, evening, night. The
    // message picks the one that fits its time of day. They share one type, so swapped arguments
    // would still compile.
    if (auto completed = stored.asClassCompletedMessage(classCompletedMorningCounter, classCompletedAfternoonCounter,
                                                        classCompletedEveningCounter, classCompletedNightCounter,
                                                        timeOfDay))
        return Message(std::move(*completed));
    return stored;
}

// Returns a reference into this state, so assigning to the result changes the stored counter. The
// reference must not outlive the state.
MessageState::MessageCounter& MessageState::counter(Components::TimeOfDay timeOfDay) {
    switch (timeOfDay) {
    case Components::TimeOfDay::morning: return classCompletedMorningCounter;
    case Components::TimeOfDay::afternoon: return classCompletedAfternoonCounter;
    case Components::TimeOfDay::evening: return classCompletedEveningCounter;
    // Night leaves the switch and is answered by the final return, which also gives every path a
    // result.
    case Components::TimeOfDay::night: break;
    }
    return classCompletedNightCounter;
}

Foundation::EncodeResult MessageState::encode(const Foundation::Encoder& encoder) const {
    auto container = encoder.container();
    Foundation::EncodeResult result;
    // Runs a step only while no earlier one has failed. If the second field fails, the remaining
    // steps are skipped and that first error is what encode returns.
    auto write = [&](auto&& step) {
        if (result) result = step();
    };
    write([&] { return container.encodeIfPresent("currentMessageEvent", currentMessageEvent); });
    write([&] { return container.encodeIfPresent("previousMessageEventType", previousMessageEventType); });
    write([&] { return container.encodeIfPresent("previousMessageEventTimestamp", previousMessageEventTimestamp); });
    write([&] { return container.encodeIfPresent("previousPositiveMessageEventType", previousPositiveMessageEventType); });
    write([&] {
        return container.encodeIfPresent("previousPositiveMessageEventTimestamp", previousPositiveMessageEventTimestamp);
    });
    write([&] { return container.encodeIfPresent("previousPositiveMessageClassType", previousPositiveMessageClassType); });
    // The counters are plain values and are written even when they still hold the first value. The
    // optional fields go through encodeIfPresent instead.
    write([&] { return container.encode("classCompletedMorningCounter", classCompletedMorningCounter); });
    write([&] { return container.encode("classCompletedAfternoonCounter", classCompletedAfternoonCounter); });
    write([&] { return container.encode("classCompletedEveningCounter", classCompletedEveningCounter); });
    write([&] { return container.encode("classCompletedNightCounter", classCompletedNightCounter); });
    write([&] { return container.encodeIfPresent("classTypeToRecommend", classTypeToRecommend); });
    return result;
}

// Every path returns a state, so the result holds no error even for badly damaged data. Each field
// is read on its own, and one bad field does not affect the next.
Foundation::Decoded<MessageState> MessageState::decode(const Foundation::Decoder& decoder) {
    MessageState state;
    auto container = decoder.container();
    if (!container) return state;
    // A failure anywhere inside the event, such as an unknown kind, makes the whole current
    // message absent.
    state.currentMessageEvent = readLeniently<MessageEvent>(*container, "currentMessageEvent");
    state.previousMessageEventType = readLeniently<MessageType>(*container, "previousMessageEventType");
    state.previousMessageEventTimestamp = readLeniently<Foundation::Date>(*container, "previousMessageEventTimestamp");
    state.previousPositiveMessageEventType = readLeniently<MessageType>(*container, "previousPositiveMessageEventType");
    state.previousPositiveMessageEventTimestamp =
        readLeniently<Foundation::Date>(*container, "previousPositiveMessageEventTimestamp");
    state.previousPositiveMessageClassType = readLeniently<ClassType>(*container, "previousPositiveMessageClassType");
    // A counter has no absent state, so a missing or unreadable one starts again at the first. The
    // same goes for the three counters below.
    state.classCompletedMorningCounter =
        readLeniently<MessageCounter>(*container, "classCompletedMorningCounter").value_or(MessageCounter::first);
    state.classCompletedAfternoonCounter =
        readLeniently<MessageCounter>(*container, "classCompletedAfternoonCounter").value_or(MessageCounter::first);
    state.classCompletedEveningCounter =
        readLeniently<MessageCounter>(*container, "classCompletedEveningCounter").value_or(MessageCounter::first);
    state.classCompletedNightCounter =
        readLeniently<MessageCounter>(*container, "classCompletedNightCounter").value_or(MessageCounter::first);
    state.classTypeToRecommend = readLeniently<ClassType>(*container, "classTypeToRecommend");
    return state;
}

} // namespace Models

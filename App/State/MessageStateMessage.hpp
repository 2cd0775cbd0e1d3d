#pragma once

#include "App/Models/Focus.hpp"
#include "App/Models/Level.hpp"
#include "App/Models/Pose.hpp"
#include "App/Models/TimeOfDay.hpp"
#include "App/State/MessageStateText.hpp"
#include "Oclund/Sources/DateProvider/TimeProvider.hpp"
#include "Platform/Foundation/Values/Date.hpp"
#include "Platform/Foundation/Coding/JSONCoding.hpp"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace Models {

// The kinds of coach message, one per payload type; coded as their names.
enum class MessageType { appSetupDisplayed, classCompleted, classQuit, courseStarted, courseChanged, courseCompleted, generic };

std::string_view toString(MessageType type);
std::optional<MessageType> messageTypeFromString(std::string_view text);

// What the button of a coach message does.
enum class MessageAction { enableReminders, followOnInstagram, resumeClass };

// The courses by identifier, as the texts look them up.
using Focuses = std::map<ContentID, Focus>;

// The app name the texts use when the bundle gives none.
inline constexpr std::string_view defaultAppName = "Sarovine";

// Shown when the app opens, or right after onboarding. The last five fields
// are filled when the message is read, never stored.
struct AppSetupDisplayedMessage {
    bool isFirstTime = false;
    bool isOldUser = false;
    bool shouldAskForReminders = false;
    bool canResumeClass = false;
    std::optional<ContentID> focusID;
    std::optional<std::string> appName;
    std::optional<Components::TimeOfDay> timeOfDay;
    std::optional<Foundation::Date> previousMessageEventDate;
    std::optional<Foundation::Date> previousPositiveMessageEventDate;
    std::optional<ClassType> previousPositiveMessageEventClassType;
    std::optional<ClassType> classTypeToRecommend;

    std::optional<MessageAction> action() const;
    std::optional<MessageText> text(const std::optional<std::string>& name, const Focuses& focuses,
                                    const Oclund::TimeProvider& clock) const;
    bool shouldBeDismissed(const Foundation::Date& triggeredAt, const Oclund::TimeProvider& clock) const;

    static const Foundation::CodingKeys<AppSetupDisplayedMessage>& codingKeys();
    friend bool operator==(const AppSetupDisplayedMessage&, const AppSetupDisplayedMessage&) = default;
};

// After a class was completed. The counters and the time of day are filled
// when the message is read, never stored.
struct ClassCompletedMessage {
    ClassType classType = ClassType::course;
    ContentID focusID;
    ClassFeedback feedback = ClassFeedback::ok;
    std::int64_t classNumber = 0;
    std::optional<MessageCounter> morningCounter;
    std::optional<MessageCounter> afternoonCounter;
    std::optional<MessageCounter> eveningCounter;
    std::optional<MessageCounter> nightCounter;
    std::optional<Components::TimeOfDay> timeOfDay;

    std::optional<MessageText> text(const std::optional<std::string>& name) const;
    bool shouldBeDismissed(const Foundation::Date& triggeredAt, const Oclund::TimeProvider& clock) const;

    static const Foundation::CodingKeys<ClassCompletedMessage>& codingKeys();
    friend bool operator==(const ClassCompletedMessage&, const ClassCompletedMessage&) = default;
};

// After a class was quit; `canResumeClass` when the user chose to finish it later.
struct ClassQuitMessage {
    ClassType classType = ClassType::course;
    ContentID focusID;
    bool canResumeClass = false;

    std::optional<MessageText> text(const std::optional<std::string>& name, const Focuses& focuses) const;
    bool shouldBeDismissed(const Foundation::Date& triggeredAt, const Oclund::TimeProvider& clock) const;

    static const Foundation::CodingKeys<ClassQuitMessage>& codingKeys();
    friend bool operator==(const ClassQuitMessage&, const ClassQuitMessage&) = default;
};

struct CourseStartedMessage {
    ContentID focusID;
    std::int64_t courseLevel = 1;

    std::optional<MessageText> text(const Focuses& focuses) const;

    static const Foundation::CodingKeys<CourseStartedMessage>& codingKeys();
    friend bool operator==(const CourseStartedMessage&, const CourseStartedMessage&) = default;
};

// After the user switched course or class length.
struct CourseChangedMessage {
    ContentID previousFocusID;
    ContentID newFocusID;
    ClassDuration previousLength = ClassDuration::m30;
    ClassDuration newLength = ClassDuration::m30;

    std::optional<MessageText> text(const Focuses& focuses) const;

    static const Foundation::CodingKeys<CourseChangedMessage>& codingKeys();
    friend bool operator==(const CourseChangedMessage&, const CourseChangedMessage&) = default;
};

struct CourseCompletedMessage {
    std::int64_t courseLevel = 1;
    ContentID focusID;
    ClassFeedback lastClassFeedback = ClassFeedback::ok;

    std::optional<MessageText> text(const std::optional<std::string>& name, const Focuses& focuses) const;

    static const Foundation::CodingKeys<CourseCompletedMessage>& codingKeys();
    friend bool operator==(const CourseCompletedMessage&, const CourseCompletedMessage&) = default;
};

// The invitation to the coach's social page. Coded as {}; reads from any value.
struct GenericMessage {
    Foundation::EncodeResult encode(const Foundation::Encoder& encoder) const;
    static Foundation::Decoded<GenericMessage> decode(const Foundation::Decoder& decoder);
    friend bool operator==(const GenericMessage&, const GenericMessage&) = default;
};

// One coach message: a payload of one of the seven kinds, in the order of
// MessageType, and what it answers about itself.
class Message {
public:
    using Payload = std::variant<AppSetupDisplayedMessage, ClassCompletedMessage, ClassQuitMessage, CourseStartedMessage,
                                 CourseChangedMessage, CourseCompletedMessage, GenericMessage>;

    Message() = default;
    Message(Payload payload) : payload_(std::move(payload)) {}
    template <class P, class = std::enable_if_t<std::is_constructible_v<Payload, P>>>
    Message(P payload) : payload_(Payload(std::move(payload))) {}

    const Payload& payload() const { return payload_; }

    MessageType type() const { return static_cast<MessageType>(payload_.index()); }
    // Class completed, course started and course completed.
    bool isPositive() const;
    // The class type recorded with a positive message.
    std::optional<ClassType> positiveClassType() const;
    std::optional<MessageAction> action() const;
    bool canResumeClass() const;
    // The text to show for the user's name and the courses; none when the
    // message has nothing to say with them. `clock` gives today.
    std::optional<MessageText> text(const std::optional<std::string>& name, const Focuses& focuses,
                                    const Oclund::TimeProvider& clock = Oclund::TimeProvider::live()) const;
    // Whether a stored message triggered at `triggeredAt` is stale now.
    bool shouldBeDismissed(const Foundation::Date& triggeredAt,
                           const Oclund::TimeProvider& clock = Oclund::TimeProvider::live()) const;

    // Typed views: the payload when it is of that kind. The app-setup and
    // class-completed views replace the fields filled when reading.
    std::optional<AppSetupDisplayedMessage> asAppSetupDisplayedMessage(
        std::optional<Components::TimeOfDay> timeOfDay = std::nullopt,
        std::optional<Foundation::Date> previousMessageEventDate = std::nullopt,
        std::optional<Foundation::Date> previousPositiveMessageEventDate = std::nullopt,
        std::optional<ClassType> previousPositiveMessageEventClassType = std::nullopt,
        std::optional<ClassType> classTypeToRecommend = std::nullopt) const;
    std::optional<ClassCompletedMessage> asClassCompletedMessage(std::optional<MessageCounter> morningCounter = std::nullopt,
                                                                 std::optional<MessageCounter> afternoonCounter = std::nullopt,
                                                                 std::optional<MessageCounter> eveningCounter = std::nullopt,
                                                                 std::optional<MessageCounter> nightCounter = std::nullopt,
                                                                 std::optional<Components::TimeOfDay> timeOfDay = std::nullopt) const;
    std::optional<ClassQuitMessage> asClassQuitMessage() const;
    std::optional<CourseStartedMessage> asCourseStartedMessage() const;
    std::optional<CourseChangedMessage> asCourseChangedMessage() const;
    std::optional<CourseCompletedMessage> asCourseCompletedMessage() const;
    bool isGenericMessage() const { return type() == MessageType::generic; }

    // Equal kinds and stored fields; the fields filled when reading do not count.
    bool isEqual(const Message& other) const;
    friend bool operator==(const Message& a, const Message& b) { return a.isEqual(b); }

    // The payload alone, coded by its own keys.
    Foundation::EncodeResult encodeValues(const Foundation::Encoder& encoder) const;
    static Foundation::Decoded<Message> decodeValues(MessageType type, const Foundation::KeyedDecodingContainer& container,
                                                     std::string_view key);

    // A readable text of the payload, for logs.
    std::string description() const;

private:
    Payload payload_ = GenericMessage{};
};

} // namespace Models

template <>
struct Foundation::RawRepresentable<Models::MessageType> {
    using RawValue = std::string;
    static std::string rawValue(Models::MessageType value) { return std::string(Models::toString(value)); }
    static std::optional<Models::MessageType> fromRawValue(const std::string& raw) {
        return Models::messageTypeFromString(raw);
    }
};

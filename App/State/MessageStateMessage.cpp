/*
 * Turns the coach's messages into display texts and actions, decides when they are out of date,
 * and maps them to their saved fields. Message holds one payload in a variant and passes each
 * question to the payload type it finds there. A text of none means there is nothing to show,
 * either because the case has no wording or because something it needs is missing. Texts for app
 * set-up and completed courses also depend on values kept outside the message, which the two
 * conversions with parameters fill into a copy before text is called. Saved messages take the
 * reverse path: the kind is read first and selects the payload type to decode.
 */
#include "App/State/MessageStateMessage.hpp"

#include "App/Models/RomanNumerals.hpp"
#include "App/Resources/Localizable.hpp"
#include "App/State/CourseData.hpp"
#include "Platform/Lingrel/Lingrel.hpp"
#include "Platform/Runtime/FatalError.hpp"

#include <array>

namespace Models {

namespace {

// Indexed by the numeric value of MessageType, in both directions. The order here must follow the
// enumerators exactly, and a new kind needs its text at the matching place.
constexpr std::array<std::string_view, 7> messageTypeTexts{"appSetupDisplayed", "classCompleted", "classQuit",
                                                           "courseStarted",     "courseChanged",  "courseCompleted",
                                                           "generic"};

// Compares calendar days, not elapsed time. A date of 23:50 is no longer today at 00:10, though
// only twenty minutes have passed.
bool isToday(const Foundation::Date& date, const Oclund::TimeProvider& clock) {
    return clock.calendar().isDate(date, clock.time());
}

// Gives null for an unknown ID, which callers must check. The pointer leads into the map itself,
// so it is valid only while that entry exists.
const Focus* focusNamed(const Focuses& focuses, const ContentID& id) {
    auto found = focuses.find(id);
    return found == focuses.end() ? nullptr : &found->second;
}

// The course's name, followed by its level in Roman numerals.
std::string courseTitle(const Focus& focus, std::int64_t level) {
    // A focus named "Strength" at level 2 gives "Strength II".
    return focus.name + " " + Components::romanNumeral(level);
}

// Gives durations a number so that two of them can be compared by length. The zero at the end is
// reached only by a value outside the three cases.
int minutes(ClassDuration duration) {
    switch (duration) {
    case ClassDuration::m15: return 15;
    case ClassDuration::m30: return 30;
    case ClassDuration::m60: return 60;
    }
    return 0;
}

} // namespace

std::string_view toString(MessageType type) { return messageTypeTexts[static_cast<std::size_t>(type)]; }

// Needs an exact match, including case. Unknown text gives none, so the caller decides what an
// unrecognised kind means.
std::optional<MessageType> messageTypeFromString(std::string_view text) {
    for (std::size_t i = 0; i < messageTypeTexts.size(); ++i)
        if (messageTypeTexts[i] == text) return static_cast<MessageType>(i);
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// App set-up

std::optional<MessageAction> AppSetupDisplayedMessage::action() const {
    // On first use the only possible action is turning on reminders; canResumeClass is not looked
    // at. Afterwards it is the other way round, and the reminder flag has no effect.
    if (isFirstTime) return shouldAskForReminders ? std::optional(MessageAction::enableReminders) : std::nullopt;
    return canResumeClass ? std::optional(MessageAction::resumeClass) : std::nullopt;
}

// The checks run from most to least specific and the first match wins, so their order decides the
// wording. On first use the order is reminders, then a returning user, then the course's own
// message. Later it is a class to resume, then the first message of the day, then the first
// positive one, then a suggestion for a further class.
std::optional<MessageText> AppSetupDisplayedMessage::text(const std::optional<std::string>& name, const Focuses& focuses,
                                                          const Oclund::TimeProvider& clock) const {
    if (!name) return std::nullopt;
    const std::string app = appName.value_or(std::string(defaultAppName));
    if (isFirstTime) {
        if (shouldAskForReminders) return MessageText::appSetupEnableReminders(*name, app);
        if (isOldUser) return MessageText::appSetupMigrated(*name, app);
        // Only the course's own message needs a focus. Without an ID, or with one that is not
        // among the focuses, there is nothing to show.
        if (!focusID) return std::nullopt;
        const Focus* focus = focusNamed(focuses, *focusID);
        if (!focus) return std::nullopt;
        // The course's own message comes with the content: it is never a format.
        return MessageText::focusInitialMessage(Lingrel::format(focus->initialCoachMessage, {*name, focus->name}));
    }
    // Normally filled in by asAppSetupDisplayedMessage. It is required for all later cases, even
    // those whose wording does not use it.
    if (!timeOfDay) return std::nullopt;
    if (canResumeClass) return MessageText::resumeClassMessage(*name);
    // An absent date counts as not today. The last message may thus be from yesterday or never
    // have existed, and the greeting is the same.
    if (!previousMessageEventDate || !isToday(*previousMessageEventDate, clock))
        return MessageText::appSetupFirstMessageToday(*name, *timeOfDay);
    // Reached when a message was already triggered today but none of today's was positive.
    if (!previousPositiveMessageEventDate || !isToday(*previousPositiveMessageEventDate, clock))
        return MessageText::plain(MessageText::Case::appSetupFirstPositiveMessageToday);
    // From here on a positive message did happen today. The suggestion depends on its class type,
    // so without one there is no text.
    if (!previousPositiveMessageEventClassType) return std::nullopt;
    switch (*previousPositiveMessageEventClassType) {
    case ClassType::course:
        // After a course class the recommendation decides, with daily as the fallback. After a
        // daily class a free one is suggested, and after a free class a daily one.
        return MessageText::appSetupFurtherPositiveMessageToday(*name, classTypeToRecommend.value_or(ClassType::daily));
    case ClassType::daily: return MessageText::appSetupFurtherPositiveMessageToday(*name, ClassType::free);
    case ClassType::free: return MessageText::appSetupFurtherPositiveMessageToday(*name, ClassType::daily);
    }
    return std::nullopt;
}

// Goes by the day of the previous message, not by this message's own trigger time, which is why
// the first parameter has no name. The message stays while the previous one is from today and is
// dismissed otherwise.
bool AppSetupDisplayedMessage::shouldBeDismissed(const Foundation::Date&, const Oclund::TimeProvider& clock) const {
    if (isFirstTime) return false;
    const Foundation::Date now = clock.time();
    const Foundation::Calendar calendar = clock.calendar();
    // Stands in for a missing previous date. Yesterday is not today, so a message without that
    // date is dismissed.
    std::optional<Foundation::Date> yesterday = calendar.date(Foundation::Calendar::Component::day, -1, now);
    // The value is dereferenced below, so a calendar that cannot step back a day must stop the
    // program here.
    if (!yesterday) Runtime::fatalError("Invalid date: " + now.description());
    return !calendar.isDate(previousMessageEventDate.value_or(*yesterday), now);
}

// Pairs each saved key with its member, for both reading and writing. The texts are part of the
// saved format: after a key is renamed, data saved under the old one no longer reaches its member.
// The table is built on the first call and shared afterwards, as with the other payload types.
const Foundation::CodingKeys<AppSetupDisplayedMessage>& AppSetupDisplayedMessage::codingKeys() {
    static const Foundation::CodingKeys<AppSetupDisplayedMessage> keys{
        {"isFirstTime", &AppSetupDisplayedMessage::isFirstTime},
        {"isOldUser", &AppSetupDisplayedMessage::isOldUser},
        {"shouldAskForReminders", &AppSetupDisplayedMessage::shouldAskForReminders},
        {"canResumeClass", &AppSetupDisplayedMessage::canResumeClass},
        {"focusID", &AppSetupDisplayedMessage::focusID},
        {"appName", &AppSetupDisplayedMessage::appName},
        {"timeOfDay", &AppSetupDisplayedMessage::timeOfDay},
        {"previousMessageEventDate", &AppSetupDisplayedMessage::previousMessageEventDate},
        {"previousPositiveMessageEventDate", &AppSetupDisplayedMessage::previousPositiveMessageEventDate},
        {"previousPositiveMessageEventClassType", &AppSetupDisplayedMessage::previousPositiveMessageEventClassType},
        {"classTypeToRecommend", &AppSetupDisplayedMessage::classTypeToRecommend},
    };
    return keys;
}

// ---------------------------------------------------------------------------
// Class completed

std::optional<MessageText> ClassCompletedMessage::text(const std::optional<std::string>& name) const {
    // The name is required for every case, even though the plain texts below do not contain it.
    if (!name) return std::nullopt;
    // Daily and free classes have one text each and ignore the feedback. Only a course class goes
    // on to the feedback below.
    switch (classType) {
    case ClassType::daily: return MessageText::plain(MessageText::Case::classCompletedDaily);
    case ClassType::free: return MessageText::plain(MessageText::Case::classCompletedFree);
    case ClassType::course: break;
    }
    switch (feedback) {
    case ClassFeedback::easy: return MessageText::plain(MessageText::Case::classCompletedCourseEasy);
    case ClassFeedback::hard: return MessageText::plain(MessageText::Case::classCompletedCourseHard);
    // A class left to be finished later has no completion text.
    case ClassFeedback::finishLater: return std::nullopt;
    case ClassFeedback::ok: break;
    }
    // Only the "ok" feedback gets this far. Class 13 still has a text and class 14 has none. The
    // time of day is needed to choose both the counter and the wording.
    if (classNumber > 13 || !timeOfDay) return std::nullopt;
    std::optional<MessageCounter> counter;
    // Starts with the morning wording, so the morning case below sets only its counter. The other
    // cases must set both, or they would show the morning text.
    MessageText::Case okCase = MessageText::Case::classCompletedCourseOkMorning;
    switch (*timeOfDay) {
    case Components::TimeOfDay::morning: counter = morningCounter; break;
    case Components::TimeOfDay::afternoon:
        counter = afternoonCounter;
        okCase = MessageText::Case::classCompletedCourseOkAfternoon;
        break;
    case Components::TimeOfDay::evening:
        counter = eveningCounter;
        okCase = MessageText::Case::classCompletedCourseOkEvening;
        break;
    case Components::TimeOfDay::night:
        counter = nightCounter;
        okCase = MessageText::Case::classCompletedCourseOkNight;
        break;
    }
    // The counters are optional in the message and are filled in by asClassCompletedMessage. For
    // an evening class only eveningCounter matters; the other three may be absent.
    if (!counter) return std::nullopt;
    // For example, class 5 in the evening with eveningCounter at the first value gives the evening
    // wording with the number 5 and that counter.
    return MessageText::classCompletedCourseOk(okCase, *name, classNumber, *counter);
}

// A course message expires only with "ok" feedback, as its other texts do not depend on the time
// of day. A daily one expires when its calendar day is over, and a free one does not expire here.
bool ClassCompletedMessage::shouldBeDismissed(const Foundation::Date& triggeredAt, const Oclund::TimeProvider& clock) const {
    switch (classType) {
    case ClassType::course:
        // Its text follows the time of day.
        return feedback == ClassFeedback::ok && Components::isDifferentTimeOfDay(triggeredAt, clock.time(), clock.calendar());
    case ClassType::daily: return !isToday(triggeredAt, clock);
    case ClassType::free: return false;
    }
    return false;
}

// The counters and timeOfDay are listed too, although MessageState::currentMessage overwrites them
// in the copy it returns.
const Foundation::CodingKeys<ClassCompletedMessage>& ClassCompletedMessage::codingKeys() {
    static const Foundation::CodingKeys<ClassCompletedMessage> keys{
        {"classType", &ClassCompletedMessage::classType},
        {"focusID", &ClassCompletedMessage::focusID},
        {"feedback", &ClassCompletedMessage::feedback},
        {"classNumber", &ClassCompletedMessage::classNumber},
        {"morningCounter", &ClassCompletedMessage::morningCounter},
        {"afternoonCounter", &ClassCompletedMessage::afternoonCounter},
        {"eveningCounter", &ClassCompletedMessage::eveningCounter},
        {"nightCounter", &ClassCompletedMessage::nightCounter},
        {"timeOfDay", &ClassCompletedMessage::timeOfDay},
    };
    return keys;
}

// ---------------------------------------------------------------------------
// Class quit

std::optional<MessageText> ClassQuitMessage::text(const std::optional<std::string>& name, const Focuses& focuses) const {
    // Looked up before anything else, so an unknown focus gives no text at all, even for daily and
    // free classes, whose wording does not name it.
    const Focus* focus = focusNamed(focuses, focusID);
    if (!focus) return std::nullopt;
    // Takes precedence over the class type but needs a name. Without one, a course class that
    // could be resumed falls through to the text with the course's name.
    if (canResumeClass && name) return MessageText::resumeClassMessage(*name);
    switch (classType) {
    case ClassType::daily: return MessageText::plain(MessageText::Case::classQuitDaily);
    case ClassType::free: return MessageText::plain(MessageText::Case::classQuitFree);
    case ClassType::course: return MessageText::classQuitCourse(focus->name);
    }
    return std::nullopt;
}

// Only a daily class goes out of date, at the end of the calendar day on which the message was
// triggered.
bool ClassQuitMessage::shouldBeDismissed(const Foundation::Date& triggeredAt, const Oclund::TimeProvider& clock) const {
    return classType == ClassType::daily && !isToday(triggeredAt, clock);
}

const Foundation::CodingKeys<ClassQuitMessage>& ClassQuitMessage::codingKeys() {
    static const Foundation::CodingKeys<ClassQuitMessage> keys{
        {"classType", &ClassQuitMessage::classType},
        {"focusID", &ClassQuitMessage::focusID},
        {"canResumeClass", &ClassQuitMessage::canResumeClass},
    };
    return keys;
}

// ---------------------------------------------------------------------------
// Courses

std::optional<MessageText> CourseStartedMessage::text(const Focuses& focuses) const {
    const Focus* focus = focusNamed(focuses, focusID);
    // The first level has no text for starting a course. Level 2 is the lowest that has one, and
    // its title then carries the numeral II.
    if (!focus || courseLevel <= 1) return std::nullopt;
    return MessageText::courseStarted(courseTitle(*focus, courseLevel), CourseData::classesPerCourse);
}

const Foundation::CodingKeys<CourseStartedMessage>& CourseStartedMessage::codingKeys() {
    static const Foundation::CodingKeys<CourseStartedMessage> keys{
        {"focusID", &CourseStartedMessage::focusID},
        {"courseLevel", &CourseStartedMessage::courseLevel},
    };
    return keys;
}

std::optional<MessageText> CourseChangedMessage::text(const Focuses& focuses) const {
    // Both courses must be found, even when only the length changed and neither name will appear
    // in the text.
    const Focus* previous = focusNamed(focuses, previousFocusID);
    const Focus* next = focusNamed(focuses, newFocusID);
    if (!previous || !next) return std::nullopt;
    // Compares the focuses themselves, not their IDs. Two IDs whose focuses are equal therefore
    // count as the same course, and only the length can then make a difference.
    if (!(*previous == *next)) {
        if (previousLength != newLength) return MessageText::courseFocusAndLengthChanged(next->name);
        return MessageText::courseFocusChanged(previous->name, next->name);
    }
    // Neither the course nor the length changed, so there is nothing to report.
    if (previousLength == newLength) return std::nullopt;
    return MessageText::courseLengthChanged(minutes(previousLength) < minutes(newLength) ? Localizable::short_()
                                                                                         : Localizable::long_());
}

const Foundation::CodingKeys<CourseChangedMessage>& CourseChangedMessage::codingKeys() {
    static const Foundation::CodingKeys<CourseChangedMessage> keys{
        {"previousFocusID", &CourseChangedMessage::previousFocusID},
        {"newFocusID", &CourseChangedMessage::newFocusID},
        {"previousLength", &CourseChangedMessage::previousLength},
        {"newLength", &CourseChangedMessage::newLength},
    };
    return keys;
}

std::optional<MessageText> CourseCompletedMessage::text(const std::optional<std::string>& name,
                                                        const Focuses& focuses) const {
    const Focus* focus = focusNamed(focuses, focusID);
    if (!name || !focus) return std::nullopt;
    // Decides two things: which set of texts is used, and whether the title carries a numeral. At
    // level 1 the title is the bare name, at level 3 it ends in III.
    const bool firstLevel = courseLevel == 1;
    std::string title = firstLevel ? focus->name : courseTitle(*focus, courseLevel);
    using Case = MessageText::Case;
    switch (lastClassFeedback) {
    case ClassFeedback::ok:
        return MessageText::courseCompleted(firstLevel ? Case::courseCompletedFirstLevelOk : Case::courseCompletedNextLevelOk,
                                            *name, title);
    case ClassFeedback::easy:
        return MessageText::courseCompleted(
            firstLevel ? Case::courseCompletedFirstLevelEasy : Case::courseCompletedNextLevelEasy, *name, title);
    case ClassFeedback::hard:
        return MessageText::courseCompleted(
            firstLevel ? Case::courseCompletedFirstLevelHard : Case::courseCompletedNextLevelHard, *name, title);
    // A course whose last class is to be finished later gets no completion text.
    case ClassFeedback::finishLater: return std::nullopt;
    }
    return std::nullopt;
}

const Foundation::CodingKeys<CourseCompletedMessage>& CourseCompletedMessage::codingKeys() {
    static const Foundation::CodingKeys<CourseCompletedMessage> keys{
        {"courseLevel", &CourseCompletedMessage::courseLevel},
        {"focusID", &CourseCompletedMessage::focusID},
        {"lastClassFeedback", &CourseCompletedMessage::lastClassFeedback},
    };
    return keys;
}

// ---------------------------------------------------------------------------
// Generic

Foundation::EncodeResult GenericMessage::encode(const Foundation::Encoder& encoder) const {
    // Nothing is written to the container because this payload has no fields. The kind, saved
    // beside it by MessageEvent::encode, says all there is to say.
    encoder.container();
    return {};
}

// Leaves the decoder untouched and cannot fail, since there is no field to read.
Foundation::Decoded<GenericMessage> GenericMessage::decode(const Foundation::Decoder&) { return GenericMessage{}; }

// ---------------------------------------------------------------------------
// Message

bool Message::isPositive() const {
    // Goes by the kind alone. A completed class counts as positive whatever the feedback,
    // including "hard". A new kind falls under default and is not positive until it is listed
    // here.
    switch (type()) {
    case MessageType::classCompleted:
    case MessageType::courseCompleted:
    case MessageType::courseStarted: return true;
    default: return false;
    }
}

// Has a value for the same three kinds that isPositive accepts, so a kind added there needs a
// class type here as well. A completed class reports its own type, while starting or completing a
// course counts as a course class.
std::optional<ClassType> Message::positiveClassType() const {
    if (auto completed = std::get_if<ClassCompletedMessage>(&payload_)) return completed->classType;
    if (type() == MessageType::courseStarted || type() == MessageType::courseCompleted) return ClassType::course;
    return std::nullopt;
}

// App set-up decides for itself, a quit class offers resuming only when that is possible, and a
// generic message has one fixed action. The remaining kinds have none.
std::optional<MessageAction> Message::action() const {
    if (auto setup = std::get_if<AppSetupDisplayedMessage>(&payload_)) return setup->action();
    if (auto quit = std::get_if<ClassQuitMessage>(&payload_))
        return quit->canResumeClass ? std::optional(MessageAction::resumeClass) : std::nullopt;
    if (isGenericMessage()) return MessageAction::followOnInstagram;
    return std::nullopt;
}

// Only app set-up and quit messages carry this flag; for the other kinds the answer is no.
bool Message::canResumeClass() const {
    if (auto setup = std::get_if<AppSetupDisplayedMessage>(&payload_)) return setup->canResumeClass;
    if (auto quit = std::get_if<ClassQuitMessage>(&payload_)) return quit->canResumeClass;
    return false;
}

std::optional<MessageText> Message::text(const std::optional<std::string>& name, const Focuses& focuses,
                                         const Oclund::TimeProvider& clock) const {
    // Passes to each payload only the arguments its text needs. std::visit requires an overload
    // for every alternative, so a payload type added to the variant does not compile until it is
    // handled here. The members are references and serve only for the one call below.
    struct Visitor {
        const std::optional<std::string>& name;
        const Focuses& focuses;
        const Oclund::TimeProvider& clock;
        std::optional<MessageText> operator()(const AppSetupDisplayedMessage& m) const { return m.text(name, focuses, clock); }
        std::optional<MessageText> operator()(const ClassCompletedMessage& m) const { return m.text(name); }
        std::optional<MessageText> operator()(const ClassQuitMessage& m) const { return m.text(name, focuses); }
        std::optional<MessageText> operator()(const CourseStartedMessage& m) const { return m.text(focuses); }
        std::optional<MessageText> operator()(const CourseChangedMessage& m) const { return m.text(focuses); }
        std::optional<MessageText> operator()(const CourseCompletedMessage& m) const { return m.text(name, focuses); }
        std::optional<MessageText> operator()(const GenericMessage&) const {
            // The generic text contains the name, so without a name there is none.
            return name ? std::optional(MessageText::generic(*name)) : std::nullopt;
        }
    };
    return std::visit(Visitor{name, focuses, clock}, payload_);
}

// Asks the payload as it stands. An app set-up message is judged by the previous date it carries,
// so it should come from MessageState::currentMessage if the state's date is to count. Course and
// generic messages are not dismissed by this check.
bool Message::shouldBeDismissed(const Foundation::Date& triggeredAt, const Oclund::TimeProvider& clock) const {
    if (auto setup = std::get_if<AppSetupDisplayedMessage>(&payload_)) return setup->shouldBeDismissed(triggeredAt, clock);
    if (auto completed = std::get_if<ClassCompletedMessage>(&payload_))
        return completed->shouldBeDismissed(triggeredAt, clock);
    if (auto quit = std::get_if<ClassQuitMessage>(&payload_)) return quit->shouldBeDismissed(triggeredAt, clock);
    return false;
}

// Gives none for any other kind of payload. Otherwise it returns a copy in which all five outside
// values are replaced, also by none: an argument left empty clears what the payload held. The
// message itself is unchanged.
std::optional<AppSetupDisplayedMessage> Message::asAppSetupDisplayedMessage(
    std::optional<Components::TimeOfDay> timeOfDay, std::optional<Foundation::Date> previousMessageEventDate,
    std::optional<Foundation::Date> previousPositiveMessageEventDate,
    std::optional<ClassType> previousPositiveMessageEventClassType, std::optional<ClassType> classTypeToRecommend) const {
    auto setup = std::get_if<AppSetupDisplayedMessage>(&payload_);
    if (!setup) return std::nullopt;
    AppSetupDisplayedMessage view = *setup;
    view.timeOfDay = timeOfDay;
    view.previousMessageEventDate = previousMessageEventDate;
    view.previousPositiveMessageEventDate = previousPositiveMessageEventDate;
    view.previousPositiveMessageEventClassType = previousPositiveMessageEventClassType;
    view.classTypeToRecommend = classTypeToRecommend;
    return view;
}

// Works like the app set-up conversion: a copy with the four counters and the time of day
// replaced, or none for another kind. The class type, focus, feedback and class number stay as
// stored.
std::optional<ClassCompletedMessage> Message::asClassCompletedMessage(std::optional<MessageCounter> morningCounter,
                                                                      std::optional<MessageCounter> afternoonCounter,
                                                                      std::optional<MessageCounter> eveningCounter,
                                                                      std::optional<MessageCounter> nightCounter,
                                                                      std::optional<Components::TimeOfDay> timeOfDay) const {
    auto completed = std::get_if<ClassCompletedMessage>(&payload_);
    if (!completed) return std::nullopt;
    ClassCompletedMessage view = *completed;
    view.morningCounter = morningCounter;
    view.afternoonCounter = afternoonCounter;
    view.eveningCounter = eveningCounter;
    view.nightCounter = nightCounter;
    view.timeOfDay = timeOfDay;
    return view;
}

namespace {
// Returns a copy of the payload if it is a P, and none otherwise. It serves the kinds that need no
// values from outside.
template <class P>
std::optional<P> typedView(const Message::Payload& payload) {
    if (auto typed = std::get_if<P>(&payload)) return *typed;
    return std::nullopt;
}
} // namespace

std::optional<ClassQuitMessage> Message::asClassQuitMessage() const { return typedView<ClassQuitMessage>(payload_); }
std::optional<CourseStartedMessage> Message::asCourseStartedMessage() const {
    return typedView<CourseStartedMessage>(payload_);
}
std::optional<CourseChangedMessage> Message::asCourseChangedMessage() const {
    return typedView<CourseChangedMessage>(payload_);
}
std::optional<CourseCompletedMessage> Message::asCourseCompletedMessage() const {
    return typedView<CourseCompletedMessage>(payload_);
}

// Compares the two messages view by view. Where neither has a given kind, both sides are none and
// count as equal; where only one has it, the messages differ. The first two views are taken with
// the same default arguments on both sides, so the fields they replace do not count: messages that
// differ only in timeOfDay are equal. A new payload kind must be added here, or its contents would
// not be compared.
bool Message::isEqual(const Message& other) const {
    return asAppSetupDisplayedMessage() == other.asAppSetupDisplayedMessage() &&
           asClassCompletedMessage() == other.asClassCompletedMessage() &&
           asClassQuitMessage() == other.asClassQuitMessage() &&
           asCourseCompletedMessage() == other.asCourseCompletedMessage() &&
           asCourseStartedMessage() == other.asCourseStartedMessage() &&
           asCourseChangedMessage() == other.asCourseChangedMessage() && isGenericMessage() == other.isGenericMessage();
}

// Writes only the payload's fields. The kind is not included, so the caller has to save it
// separately for decodeValues to work.
Foundation::EncodeResult Message::encodeValues(const Foundation::Encoder& encoder) const {
    return std::visit([&](const auto& payload) { return Foundation::encodeValue(encoder, payload); }, payload_);
}

namespace {
// Reads the payload as a P and wraps it in a Message. A failure is passed on with its original
// error instead of becoming an empty message.
template <class P>
Foundation::Decoded<Message> decodePayload(const Foundation::KeyedDecodingContainer& container, std::string_view key) {
    auto payload = container.decode<P>(key);
    if (!payload) return tl::unexpected(std::move(payload.error()));
    return Message(std::move(*payload));
}
} // namespace

// The inverse of encodeValues, with the kind supplied by the caller. Each kind must lead to the
// same payload type that was written for it, because the data itself does not say which type it
// is.
Foundation::Decoded<Message> Message::decodeValues(MessageType type, const Foundation::KeyedDecodingContainer& container,
                                                   std::string_view key) {
    switch (type) {
    case MessageType::appSetupDisplayed: return decodePayload<AppSetupDisplayedMessage>(container, key);
    case MessageType::classCompleted: return decodePayload<ClassCompletedMessage>(container, key);
    case MessageType::classQuit: return decodePayload<ClassQuitMessage>(container, key);
    case MessageType::courseStarted: return decodePayload<CourseStartedMessage>(container, key);
    case MessageType::courseChanged: return decodePayload<CourseChangedMessage>(container, key);
    case MessageType::courseCompleted: return decodePayload<CourseCompletedMessage>(container, key);
    case MessageType::generic: return decodePayload<GenericMessage>(container, key);
    }
    // Reached only by a value outside the listed kinds. It is reported as damaged data under the
    // payload's key, so the caller handles it like any other failed read.
    return tl::unexpected(container.dataCorruptedError(key, "Unknown message type"));
}

// Names only the kind, so two messages of one kind with different contents have the same
// description.
std::string Message::description() const { return std::string(toString(type())); }

} // namespace Models

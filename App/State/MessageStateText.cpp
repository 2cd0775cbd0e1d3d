/*
 * Builds the coach's texts in two steps. The factories record a case with its arguments in a
 * MessageText, and localizedText later turns that record into the string shown, through the
 * Localizable functions. Strings are kept by position, so the order a factory stores them in must
 * agree with the order localizedText reads them in. Small helpers cycle and validate the wording
 * counter and name the time of day.
 */
#include "App/State/MessageStateText.hpp"

#include "App/Resources/Localizable.hpp"
#include "Platform/Runtime/FatalError.hpp"

#include <string_view>
#include <utility>

namespace Models {

namespace {

// Gives the phrase for a class type that appSetupFurtherPositiveMessageToday inserts after the
// name. A course class has no phrase, so the text then receives an empty string there.
std::string classTypePhrase(ClassType classType) {
    switch (classType) {
    case ClassType::daily: return Localizable::CoachMessage::theDailyClass();
    case ClassType::free: return Localizable::CoachMessage::aFreeClasss();
    case ClassType::course: return "";
    }
    return "";
}

// Common base of the factories. It fills only the case and the strings; number, counter, timeOfDay
// and classType stay unset unless the factory adds them afterwards, and equality compares those
// too.
MessageText make(MessageText::Case textCase, std::vector<std::string> strings) {
    MessageText text;
    text.textCase = textCase;
    text.strings = std::move(strings);
    return text;
}

// Lets localizedText ask for positions 0 and 1 whatever the case holds. A missing position yields
// the static empty string, which has to be static because a reference to it is returned.
const std::string& stringAt(const MessageText& text, std::size_t index) {
    static const std::string empty;
    return index < text.strings.size() ? text.strings[index] : empty;
}

std::string decimal(const std::optional<std::int64_t>& number) { return number ? std::to_string(*number) : ""; }

} // namespace

MessageCounter next(MessageCounter counter) {
    // The remainder wraps the cycle: third is 2, (2 + 1) % 3 is 0, which is first. The 3 has to
    // match the number of MessageCounter values.
    return static_cast<MessageCounter>((static_cast<int>(counter) + 1) % 3);
}

std::optional<MessageCounter> messageCounterFromRawValue(long long rawValue) {
    // Checked on the wide integer before the cast, so a stored 3 or -1 gives no counter rather
    // than a value outside the enum.
    if (rawValue < 0 || rawValue > 2) return std::nullopt;
    return static_cast<MessageCounter>(rawValue);
}

std::string localizedTimeOfDay(Components::TimeOfDay timeOfDay) {
    switch (timeOfDay) {
    case Components::TimeOfDay::morning: return Localizable::morning();
    case Components::TimeOfDay::afternoon: return Localizable::afternoon();
    case Components::TimeOfDay::evening: return Localizable::evening();
    case Components::TimeOfDay::night: return Localizable::night();
    }
    // Reached only by a value that is none of the four enumerators.
    return "";
}

MessageText MessageText::appSetupMigrated(std::string name, std::string appName) {
    // Name at position 0, app name at position 1; localizedText passes them on in that order.
    return make(Case::appSetupMigrated, {std::move(name), std::move(appName)});
}

MessageText MessageText::appSetupFirstMessageToday(std::string name, Components::TimeOfDay timeOfDay) {
    MessageText text = make(Case::appSetupFirstMessageToday, {std::move(name)});
    // The time of day is kept as a value and turned into a word only in localizedText, so the word
    // is looked up when the text is shown.
    text.timeOfDay = timeOfDay;
    return text;
}

MessageText MessageText::appSetupFurtherPositiveMessageToday(std::string name, ClassType classType) {
    MessageText text = make(Case::appSetupFurtherPositiveMessageToday, {std::move(name)});
    text.classType = classType;
    return text;
}

MessageText MessageText::appSetupEnableReminders(std::string name, std::string appName) {
    return make(Case::appSetupEnableReminders, {std::move(name), std::move(appName)});
}

MessageText MessageText::classCompletedCourseOk(Case okCase, std::string name, std::int64_t classNumber,
                                                MessageCounter counter) {
    // The four Ok cases differ only in the time of day and share one factory. Other cases are
    // refused because localizedText uses the number and the counter only for these four, apart
    // from the count of courseStarted.
    Runtime::precondition(okCase == Case::classCompletedCourseOkMorning || okCase == Case::classCompletedCourseOkAfternoon ||
                              okCase == Case::classCompletedCourseOkEvening || okCase == Case::classCompletedCourseOkNight,
                          "Not a class-completed text");
    MessageText text = make(okCase, {std::move(name)});
    // Both values are stored whatever the wording: the counter picks one of three, and in each Ok
    // case only the third shows the class number.
    text.number = classNumber;
    text.counter = counter;
    return text;
}

MessageText MessageText::classQuitCourse(std::string courseName) {
    return make(Case::classQuitCourse, {std::move(courseName)});
}

MessageText MessageText::courseStarted(std::string courseTitle, std::int64_t classCount) {
    MessageText text = make(Case::courseStarted, {std::move(courseTitle)});
    // The same field that holds the class number in the Ok texts holds the count of classes here.
    text.number = classCount;
    return text;
}

MessageText MessageText::courseLengthChanged(std::string lengthWord) {
    return make(Case::courseLengthChanged, {std::move(lengthWord)});
}

MessageText MessageText::courseFocusChanged(std::string previousCourseName, std::string newCourseName) {
    // Previous course first, new course second. Swapping them would still compile, as both are
    // plain strings, but would reverse the sentence's arguments.
    return make(Case::courseFocusChanged, {std::move(previousCourseName), std::move(newCourseName)});
}

MessageText MessageText::courseFocusAndLengthChanged(std::string newCourseName) {
    return make(Case::courseFocusAndLengthChanged, {std::move(newCourseName)});
}

MessageText MessageText::courseCompleted(Case completedCase, std::string name, std::string courseTitle) {
    // The range test relies on the six courseCompleted cases standing together in the enum, from
    // FirstLevelOk to NextLevelHard. A case inserted between them would be accepted here as well.
    Runtime::precondition(completedCase >= Case::courseCompletedFirstLevelOk && completedCase <= Case::courseCompletedNextLevelHard,
                          "Not a course-completed text");
    return make(completedCase, {std::move(name), std::move(courseTitle)});
}

MessageText MessageText::generic(std::string name) { return make(Case::generic, {std::move(name)}); }

MessageText MessageText::focusInitialMessage(std::string text) {
    return make(Case::focusInitialMessage, {std::move(text)});
}

MessageText MessageText::resumeClassMessage(std::string name) {
    return make(Case::resumeClassMessage, {std::move(name)});
}

MessageText MessageText::plain(Case plainCase) {
    // Cases without arguments form the tail of the enum, starting at
    // appSetupFirstPositiveMessageToday. A new case that takes arguments must be declared before
    // that one, or this check would let it through with no strings.
    Runtime::precondition(plainCase >= Case::appSetupFirstPositiveMessageToday, "Not a text without arguments");
    return make(plainCase, {});
}

// Picks the Localizable function for the case and hands it the stored arguments. Arguments that
// were never set become empty strings, so a partly filled MessageText still gives a text.
std::string MessageText::localizedText() const {
    namespace Text = Localizable::CoachMessage;
    const std::string& first = stringAt(*this, 0);
    const std::string& second = stringAt(*this, 1);
    // Without a counter the first of the three wordings is used.
    const MessageCounter variant = counter.value_or(MessageCounter::first);
    const std::string count = decimal(number);
    switch (textCase) {
    case Case::appSetupMigrated: return Text::appSetupMigrated(first, second);
    case Case::appSetupFirstMessageToday:
        // The greeting names the time of day before the user.
        return Text::appSetupFirstMessageToday(timeOfDay ? localizedTimeOfDay(*timeOfDay) : "", first);
    case Case::appSetupFurtherPositiveMessageToday:
        return Text::appSetupFurtherPositiveMessageToday(first, classType ? classTypePhrase(*classType) : "");
    case Case::appSetupEnableReminders: return Text::appSetupEnableReminders(first, second);
    case Case::classCompletedCourseOkMorning:
        // The first two wordings take the name, the third takes the class number instead: for
        // class 12 it receives "12" and no name.
        switch (variant) {
        case MessageCounter::first: return Text::classCompletedCourseOkMorning1(first);
        case MessageCounter::second: return Text::classCompletedCourseOkMorning2(first);
        case MessageCounter::third: return Text::classCompletedCourseOkMorning3(count);
        }
        break;
    case Case::classCompletedCourseOkAfternoon:
        switch (variant) {
        case MessageCounter::first: return Text::classCompletedCourseOkAfternoon1(first);
        case MessageCounter::second: return Text::classCompletedCourseOkAfternoon2(first);
        case MessageCounter::third: return Text::classCompletedCourseOkAfternoon3(count);
        }
        break;
    case Case::classCompletedCourseOkEvening:
        switch (variant) {
        case MessageCounter::first: return Text::classCompletedCourseOkEvening1(first);
        // The only evening wording without arguments; the stored name is simply not used.
        case MessageCounter::second: return Text::classCompletedCourseOkEvening2();
        case MessageCounter::third: return Text::classCompletedCourseOkEvening3(count);
        }
        break;
    case Case::classCompletedCourseOkNight:
        switch (variant) {
        case MessageCounter::first: return Text::classCompletedCourseOkNight1();
        case MessageCounter::second: return Text::classCompletedCourseOkNight2();
        // The one Ok wording that takes both the name and the class number.
        case MessageCounter::third: return Text::classCompletedCourseOkNight3(first, count);
        }
        break;
    case Case::classQuitCourse: return Text::classQuitCourse(first);
    case Case::courseStarted: return Text::courseStarted(first, count);
    case Case::courseLengthChanged: return Text::courseQuitLengthChanged(first);
    case Case::courseFocusChanged: return Text::courseQuitFocusChanged(first, second);
    case Case::courseFocusAndLengthChanged: return Text::courseQuitFocusLengthChanged(first);
    case Case::courseCompletedFirstLevelOk: return Text::courseCompletedFirstOk(first, second);
    case Case::courseCompletedNextLevelOk: return Text::courseCompletedNextOk(first, second);
    case Case::courseCompletedFirstLevelEasy: return Text::courseCompletedFirstEasy(first, second);
    case Case::courseCompletedNextLevelEasy:
        // This one names the course before the user.
        return Text::courseCompletedNextEasy(second, first);
    case Case::courseCompletedFirstLevelHard: return Text::courseCompletedFirstHard(first, second);
    case Case::courseCompletedNextLevelHard: return Text::courseCompletedNextHard(first, second);
    case Case::generic: return Text::genericInstagram(first);
    // The string is already the finished text, so it is returned as it is, with no lookup.
    case Case::focusInitialMessage: return first;
    case Case::resumeClassMessage: return Text::resumeClass(first);
    case Case::appSetupFirstPositiveMessageToday: return Text::appSetupFirstPositiveMessageToday();
    case Case::classCompletedFree: return Text::classCompletedFree();
    case Case::classCompletedDaily: return Text::classCompletedDaily();
    case Case::classCompletedCourseEasy: return Text::classCompletedCourseEasy();
    case Case::classCompletedCourseHard: return Text::classCompletedCourseHard();
    case Case::classQuitFree: return Text::classQuitFree();
    case Case::classQuitDaily: return Text::classQuitDaily();
    }
    // Reached when the case or the counter holds a value outside its enum, including by the breaks
    // above. The switches have no default label, so a compiler can warn when a new case is not
    // handled.
    return "";
}

} // namespace Models

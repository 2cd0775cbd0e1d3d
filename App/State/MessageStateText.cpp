#include "App/State/MessageStateText.hpp"

#include "Platform/Lingrel/Lingrel.hpp"
#include "Platform/Runtime/FatalError.hpp"

#include <map>
#include <string_view>
#include <utility>

namespace Models {

namespace {

// Every key of the coach's texts with its English default.
const std::map<std::string_view, std::string_view>& englishDefaults() {
    static const std::map<std::string_view, std::string_view> table{
        {"coach_message.app_setup_migrated", "%1@, welcome to the brand new version of %2@! 💪 You can find your previous plans and progress under the course details."},
        {"coach_message.app_setup_first_message_today", "Good %1@ %2@. It’s good to see you again. 👋 Are you ready for your next class?"},
        {"coach_message.app_setup_further_positive_message_today", "Wow %1@, are you still hungry for zave? 😲 You should definitely try %2@. Trust me, it’s worth it!"},
        {"coach_message.the_daily_class", "the daily class"},
        {"coach_message.a_free_classs", "a free class"},
        {"coach_message.app_setup_enable_reminders", "%1@, welcome to %2@! 🌊 Do you want me to remind you about your classes?"},
        {"coach_message.app_setup_first_positive_message_today", "It’s great to see you again. Have you already decided what to do today? 👏 "},
        {"coach_message.class_completed_course_ok_morning_1", "Great job, %@! Doing zave is a great way to start the day. I’m sure that you’ll have a great one. ☀️ "},
        {"coach_message.class_completed_course_ok_morning_2", "What a great way to start the morning. ☀️ I wish you a very productive day, %@!"},
        {"coach_message.class_completed_course_ok_morning_3", "You’ve just completed your class %@. I hope you are enjoying this course as much as I do. Can’t wait to have you back for our next class! 🙌 "},
        {"coach_message.class_completed_course_ok_afternoon_1", "I hope you feel energized, %@. Half of the day is still ahead of you. 👌 "},
        {"coach_message.class_completed_course_ok_afternoon_2", "Another day when you did zave, %@. Great job! 👏 I hope that you’re enjoying your course."},
        {"coach_message.class_completed_course_ok_afternoon_3", "Already done with %@ classes? Brilliant! 🎉 I really hope you’re enjoying your zave journey. I sure am!"},
        {"coach_message.class_completed_course_ok_evening_1", "Nice one, %@! 🎉 Did you like this class? I always do my best to give you just the class you need."},
        {"coach_message.class_completed_course_ok_evening_2", "With zave everything is better. 🙏 I hope that I managed to prepare you for the end of the day with your last class."},
        {"coach_message.class_completed_course_ok_evening_3", "This is what I call progress! 👏 I hope you’re loving this course as much as I do, %@ classes down the road."},
        {"coach_message.class_completed_course_ok_night_1", "Ending the day with zave, bravo! 👏 Zave before bed can be relaxing and contribute to a restful sleep. See you tomorrow!"},
        {"coach_message.class_completed_course_ok_night_2", "I hope this class made your day complete. Don’t forget that you shouldn’t practice if you’re already feeling sleepy or fatigued; the most benefits are yielded when you’re fully conscious of each movement. 🙏 "},
        {"coach_message.class_completed_course_ok_night_3", "You’re making progress, %1@. 👏 This was already the class %2@ of your course. Keep it up!"},
        {"coach_message.class_completed_free", "I hope you enjoyed this free class. It’s good to do something extra on top of your standard course every now and then. 🙏 Keep this good habit of yours!"},
        {"coach_message.class_completed_daily", "How do you feel after the daily class? I hope you’re fresh and satisfied. 😎 I can’t wait to show you tomorrow’s pick."},
        {"coach_message.class_completed_course_easy", "I felt that something wasn’t right. I will make your class a bit more challenging the next time. I hope you’re as excited about it as I am! 😊 "},
        {"coach_message.class_completed_course_hard", "I’m sorry that you found this class too difficult. It’s my fault. 😬 I’ll make sure that your next one is of the right level. I can’t wait to see how you’ll feel after your next class! 🙌 "},
        {"coach_message.class_quit_course", "Are you feeling ok? If %@ is not what you’re looking for you can always change your course at any time. But if you want to give it a try, just try to complete the whole class. 💪 Afterwards you can tell me if that was too easy or too hard and I can make sure that the next class will fit your needs."},
        {"coach_message.class_quit_free", "You tried something new and you found out you didn’t like it. That’s cool! This is part of the beauty of exploring new things, isn’t it? And now you know a little bit more about yourself. 😉 "},
        {"coach_message.class_quit_daily", "I guess you didn’t like today’s class. 😅 Don’t worry! Tomorrow I’ll pick another one for you I’m sure you will like."},
        {"coach_message.resume_class", "Hey %@, do you want to resume your unfinished class?"},
        {"coach_message.course_started", "Welcome to %1@. This course comprises %2@ classes. Go ahead and start the first one! 👏 "},
        {"coach_message.course_quit_length_changed", "I had the impression those classes were too %@ for what you needed. You took the right choice to enroll in a different course! 👍 "},
        {"coach_message.course_quit_focus_changed", "Probably %1@ wasn’t the best course for you. I am glad you switched to %2@, I am sure you’re going to like it. 👍 "},
        {"coach_message.course_quit_focus_length_changed", "Well, you tried it but that was probably not the best course for you. But I’m confident you’re ready to take on the new %@ course you’ve chosen. A new journey lies ahead. 🚀 Shall we start?"},
        {"coach_message.course_completed_first_ok", "Congratulations, %1@! You have just completed the %2@ course. You can go on with the next level of this one, or try something different. You decide, but I can tell you that you won’t be disappointed! 😊 "},
        {"coach_message.course_completed_next_ok", "Congratulations, %1@! You have just completed the %2@ course. You can go on with the next level, or try something different. The choice is yours. 💪 "},
        {"coach_message.course_completed_first_easy", "Great job %1@, you have just completed the %2@ course. Your last class might have been a tad bit too easy, but I’ll fix this! You can go on with the next level of this course, or try something different. The choice is yours. 💪 "},
        {"coach_message.course_completed_next_easy", "You have just completed %1@, %2@. Be proud of yourself! I know that your last class was a bit too easy, but I’ll make it up to you. You can go on with the next level of this course, or try something different. The choice is yours. 💪 "},
        {"coach_message.course_completed_first_hard", "Here we are, %1@. You are done with the %2@ course. You should be proud of yourself. You can take on the next level, or try something different. You decide! 💪 "},
        {"coach_message.course_completed_next_hard", "Congratulations, %1@! You are done with %2@. You can go on with the next level, or try something different. You decide, but I can tell you that you won’t be disappointed!"},
        {"coach_message.generic_instagram", "Hey %@, did you know that we share tips and motivate our community on Instagram?"},
    };
    return table;
}

std::string localized(std::string_view key) {
    auto found = englishDefaults().find(key);
    if (found == englishDefaults().end()) Runtime::fatalError("No English text for the coach key " + std::string(key));
    return Lingrel::Localized(key, found->second);
}

std::string formatted(std::string_view key, const std::vector<std::string>& arguments) {
    return Lingrel::format(localized(key), arguments);
}

std::string counterSuffix(MessageCounter counter) {
    switch (counter) {
    case MessageCounter::first: return "_1";
    case MessageCounter::second: return "_2";
    case MessageCounter::third: return "_3";
    }
    return "_1";
}

std::string classTypePhrase(ClassType classType) {
    switch (classType) {
    case ClassType::daily: return localized("coach_message.the_daily_class");
    case ClassType::free: return localized("coach_message.a_free_classs");
    case ClassType::course: return "";
    }
    return "";
}

MessageText make(MessageText::Case textCase, std::vector<std::string> strings) {
    MessageText text;
    text.textCase = textCase;
    text.strings = std::move(strings);
    return text;
}

const std::string& stringAt(const MessageText& text, std::size_t index) {
    static const std::string empty;
    return index < text.strings.size() ? text.strings[index] : empty;
}

std::string decimal(const std::optional<std::int64_t>& number) { return number ? std::to_string(*number) : ""; }

} // namespace

MessageCounter next(MessageCounter counter) {
    return static_cast<MessageCounter>((static_cast<int>(counter) + 1) % 3);
}

std::optional<MessageCounter> messageCounterFromRawValue(long long rawValue) {
    if (rawValue < 0 || rawValue > 2) return std::nullopt;
    return static_cast<MessageCounter>(rawValue);
}

std::string localizedTimeOfDay(Components::TimeOfDay timeOfDay) {
    std::string_view raw = Components::toString(timeOfDay);
    return Lingrel::Localized(raw, raw);
}

MessageText MessageText::appSetupMigrated(std::string name, std::string appName) {
    return make(Case::appSetupMigrated, {std::move(name), std::move(appName)});
}

MessageText MessageText::appSetupFirstMessageToday(std::string name, Components::TimeOfDay timeOfDay) {
    MessageText text = make(Case::appSetupFirstMessageToday, {std::move(name)});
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
    Runtime::precondition(okCase == Case::classCompletedCourseOkMorning || okCase == Case::classCompletedCourseOkAfternoon ||
                              okCase == Case::classCompletedCourseOkEvening || okCase == Case::classCompletedCourseOkNight,
                          "Not a class-completed text");
    MessageText text = make(okCase, {std::move(name)});
    text.number = classNumber;
    text.counter = counter;
    return text;
}

MessageText MessageText::classQuitCourse(std::string courseName) {
    return make(Case::classQuitCourse, {std::move(courseName)});
}

MessageText MessageText::courseStarted(std::string courseTitle, std::int64_t classCount) {
    MessageText text = make(Case::courseStarted, {std::move(courseTitle)});
    text.number = classCount;
    return text;
}

MessageText MessageText::courseLengthChanged(std::string lengthWord) {
    return make(Case::courseLengthChanged, {std::move(lengthWord)});
}

MessageText MessageText::courseFocusChanged(std::string previousCourseName, std::string newCourseName) {
    return make(Case::courseFocusChanged, {std::move(previousCourseName), std::move(newCourseName)});
}

MessageText MessageText::courseFocusAndLengthChanged(std::string newCourseName) {
    return make(Case::courseFocusAndLengthChanged, {std::move(newCourseName)});
}

MessageText MessageText::courseCompleted(Case completedCase, std::string name, std::string courseTitle) {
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
    Runtime::precondition(plainCase >= Case::appSetupFirstPositiveMessageToday, "Not a text without arguments");
    return make(plainCase, {});
}

std::string MessageText::localizedText() const {
    const std::string& first = stringAt(*this, 0);
    const std::string& second = stringAt(*this, 1);
    const MessageCounter variant = counter.value_or(MessageCounter::first);
    switch (textCase) {
    case Case::appSetupMigrated: return formatted("coach_message.app_setup_migrated", {first, second});
    case Case::appSetupFirstMessageToday:
        // The greeting names the time of day before the user.
        return formatted("coach_message.app_setup_first_message_today",
                         {timeOfDay ? localizedTimeOfDay(*timeOfDay) : "", first});
    case Case::appSetupFurtherPositiveMessageToday:
        return formatted("coach_message.app_setup_further_positive_message_today",
                         {first, classType ? classTypePhrase(*classType) : ""});
    case Case::appSetupEnableReminders: return formatted("coach_message.app_setup_enable_reminders", {first, second});
    case Case::classCompletedCourseOkMorning: {
        std::string key = "coach_message.class_completed_course_ok_morning" + counterSuffix(variant);
        return formatted(key, {variant == MessageCounter::third ? decimal(number) : first});
    }
    case Case::classCompletedCourseOkAfternoon: {
        std::string key = "coach_message.class_completed_course_ok_afternoon" + counterSuffix(variant);
        return formatted(key, {variant == MessageCounter::third ? decimal(number) : first});
    }
    case Case::classCompletedCourseOkEvening: {
        std::string key = "coach_message.class_completed_course_ok_evening" + counterSuffix(variant);
        if (variant == MessageCounter::second) return localized(key);
        return formatted(key, {variant == MessageCounter::third ? decimal(number) : first});
    }
    case Case::classCompletedCourseOkNight: {
        std::string key = "coach_message.class_completed_course_ok_night" + counterSuffix(variant);
        if (variant != MessageCounter::third) return localized(key);
        return formatted(key, {first, decimal(number)});
    }
    case Case::classQuitCourse: return formatted("coach_message.class_quit_course", {first});
    case Case::courseStarted: return formatted("coach_message.course_started", {first, decimal(number)});
    case Case::courseLengthChanged: return formatted("coach_message.course_quit_length_changed", {first});
    case Case::courseFocusChanged: return formatted("coach_message.course_quit_focus_changed", {first, second});
    case Case::courseFocusAndLengthChanged:
        return formatted("coach_message.course_quit_focus_length_changed", {first});
    case Case::courseCompletedFirstLevelOk: return formatted("coach_message.course_completed_first_ok", {first, second});
    case Case::courseCompletedNextLevelOk: return formatted("coach_message.course_completed_next_ok", {first, second});
    case Case::courseCompletedFirstLevelEasy:
        return formatted("coach_message.course_completed_first_easy", {first, second});
    case Case::courseCompletedNextLevelEasy:
        // This one names the course before the user.
        return formatted("coach_message.course_completed_next_easy", {second, first});
    case Case::courseCompletedFirstLevelHard:
        return formatted("coach_message.course_completed_first_hard", {first, second});
    case Case::courseCompletedNextLevelHard: return formatted("coach_message.course_completed_next_hard", {first, second});
    case Case::generic: return formatted("coach_message.generic_instagram", {first});
    case Case::focusInitialMessage: return first;
    case Case::resumeClassMessage: return formatted("coach_message.resume_class", {first});
    case Case::appSetupFirstPositiveMessageToday: return localized("coach_message.app_setup_first_positive_message_today");
    case Case::classCompletedFree: return localized("coach_message.class_completed_free");
    case Case::classCompletedDaily: return localized("coach_message.class_completed_daily");
    case Case::classCompletedCourseEasy: return localized("coach_message.class_completed_course_easy");
    case Case::classCompletedCourseHard: return localized("coach_message.class_completed_course_hard");
    case Case::classQuitFree: return localized("coach_message.class_quit_free");
    case Case::classQuitDaily: return localized("coach_message.class_quit_daily");
    }
    return "";
}

} // namespace Models

// The coach's texts: every key's English text with its arguments in place.
#include "App/State/MessageStateText.hpp"

#include <gtest/gtest.h>

using Components::TimeOfDay;
using Models::ClassType;
using Models::MessageCounter;
using Models::MessageText;
using Case = Models::MessageText::Case;

// Each row builds a message through a factory of MessageText, and the loop below renders it and
// compares it with the full sentence. As whole sentences are compared, a changed word, a lost
// emoji, a straight apostrophe for a curly one or an argument in the wrong place makes a row fail.
// New wording has to be entered here too, and so does a new case, since nothing walks through the
// cases by itself.
TEST(MessageText, EveryTextInEnglishWithItsArguments) {
    // Where a factory takes several strings, swapping them would still compile: courseFocusChanged
    // takes the course left behind first and the new one second, and courseCompleted takes the
    // person before the course. The rows use different names for each, such as Calm Core and
    // Strong Back, so that a swap shows up in the text.
    struct Row {
        MessageText text;
        // Points to a string literal, which lives as long as the program, so the row has nothing
        // to free. Many sentences end in a space after the emoji; that space is compared too and
        // must not be tidied away.
        const char* english;
    };
    // The rows for classCompletedCourseOk combine four parts of the day with three counters, which
    // gives twelve sentences. Each call passes the name and the class number, but a wording uses
    // just what it needs: morning with first has Ada and no 7, morning with third has the 7 and no
    // name, and evening with second has neither. A missing argument is therefore expected in those
    // rows.
    const std::vector<Row> rows{
        {MessageText::appSetupMigrated("Ada", "Zave Test"),
         "Ada, welcome to the brand new version of Zave Test! 💪 You can find your previous plans and progress under the course details."},
        {MessageText::appSetupFirstMessageToday("Ada", TimeOfDay::evening),
         "Good evening Ada. It’s good to see you again. 👋 Are you ready for your next class?"},
        {MessageText::appSetupFurtherPositiveMessageToday("Ada", ClassType::daily),
         "Wow Ada, are you still hungry for zave? 😲 You should definitely try the daily class. Trust me, it’s worth it!"},
        {MessageText::appSetupFurtherPositiveMessageToday("Ada", ClassType::free),
         "Wow Ada, are you still hungry for zave? 😲 You should definitely try a free class. Trust me, it’s worth it!"},
        {MessageText::appSetupFurtherPositiveMessageToday("Ada", ClassType::course),
         "Wow Ada, are you still hungry for zave? 😲 You should definitely try . Trust me, it’s worth it!"},
        {MessageText::appSetupEnableReminders("Ada", "Zave Test"),
         "Ada, welcome to Zave Test! 🌊 Do you want me to remind you about your classes?"},
        {MessageText::classCompletedCourseOk(Case::classCompletedCourseOkMorning, "Ada", 7, MessageCounter::first),
         "Great job, Ada! Doing zave is a great way to start the day. I’m sure that you’ll have a great one. ☀️ "},
        {MessageText::classCompletedCourseOk(Case::classCompletedCourseOkMorning, "Ada", 7, MessageCounter::second),
         "What a great way to start the morning. ☀️ I wish you a very productive day, Ada!"},
        {MessageText::classCompletedCourseOk(Case::classCompletedCourseOkMorning, "Ada", 7, MessageCounter::third),
         "You’ve just completed your class 7. I hope you are enjoying this course as much as I do. Can’t wait to have you back for our next class! 🙌 "},
        {MessageText::classCompletedCourseOk(Case::classCompletedCourseOkAfternoon, "Ada", 7, MessageCounter::first),
         "I hope you feel energized, Ada. Half of the day is still ahead of you. 👌 "},
        {MessageText::classCompletedCourseOk(Case::classCompletedCourseOkAfternoon, "Ada", 7, MessageCounter::second),
         "Another day when you did zave, Ada. Great job! 👏 I hope that you’re enjoying your course."},
        {MessageText::classCompletedCourseOk(Case::classCompletedCourseOkAfternoon, "Ada", 7, MessageCounter::third),
         "Already done with 7 classes? Brilliant! 🎉 I really hope you’re enjoying your zave journey. I sure am!"},
        {MessageText::classCompletedCourseOk(Case::classCompletedCourseOkEvening, "Ada", 7, MessageCounter::first),
         "Nice one, Ada! 🎉 Did you like this class? I always do my best to give you just the class you need."},
        {MessageText::classCompletedCourseOk(Case::classCompletedCourseOkEvening, "Ada", 7, MessageCounter::second),
         "With zave everything is better. 🙏 I hope that I managed to prepare you for the end of the day with your last class."},
        {MessageText::classCompletedCourseOk(Case::classCompletedCourseOkEvening, "Ada", 7, MessageCounter::third),
         "This is what I call progress! 👏 I hope you’re loving this course as much as I do, 7 classes down the road."},
        {MessageText::classCompletedCourseOk(Case::classCompletedCourseOkNight, "Ada", 7, MessageCounter::first),
         "Ending the day with zave, bravo! 👏 Zave before bed can be relaxing and contribute to a restful sleep. See you tomorrow!"},
        {MessageText::classCompletedCourseOk(Case::classCompletedCourseOkNight, "Ada", 7, MessageCounter::second),
         "I hope this class made your day complete. Don’t forget that you shouldn’t practice if you’re already feeling sleepy or fatigued; the most benefits are yielded when you’re fully conscious of each movement. 🙏 "},
        {MessageText::classCompletedCourseOk(Case::classCompletedCourseOkNight, "Ada", 7, MessageCounter::third),
         "You’re making progress, Ada. 👏 This was already the class 7 of your course. Keep it up!"},
        {MessageText::classQuitCourse("Calm Core"),
         "Are you feeling ok? If Calm Core is not what you’re looking for you can always change your course at any time. But if you want to give it a try, just try to complete the whole class. 💪 Afterwards you can tell me if that was too easy or too hard and I can make sure that the next class will fit your needs."},
        {MessageText::courseStarted("Calm Core II", 14),
         "Welcome to Calm Core II. This course comprises 14 classes. Go ahead and start the first one! 👏 "},
        {MessageText::courseLengthChanged("short"),
         "I had the impression those classes were too short for what you needed. You took the right choice to enroll in a different course! 👍 "},
        {MessageText::courseFocusChanged("Calm Core", "Strong Back"),
         "Probably Calm Core wasn’t the best course for you. I am glad you switched to Strong Back, I am sure you’re going to like it. 👍 "},
        {MessageText::courseFocusAndLengthChanged("Strong Back"),
         "Well, you tried it but that was probably not the best course for you. But I’m confident you’re ready to take on the new Strong Back course you’ve chosen. A new journey lies ahead. 🚀 Shall we start?"},
        {MessageText::courseCompleted(Case::courseCompletedFirstLevelOk, "Ada", "Calm Core III"),
         "Congratulations, Ada! You have just completed the Calm Core III course. You can go on with the next level of this one, or try something different. You decide, but I can tell you that you won’t be disappointed! 😊 "},
        {MessageText::courseCompleted(Case::courseCompletedNextLevelOk, "Ada", "Calm Core III"),
         "Congratulations, Ada! You have just completed the Calm Core III course. You can go on with the next level, or try something different. The choice is yours. 💪 "},
        {MessageText::courseCompleted(Case::courseCompletedFirstLevelEasy, "Ada", "Calm Core III"),
         "Great job Ada, you have just completed the Calm Core III course. Your last class might have been a tad bit too easy, but I’ll fix this! You can go on with the next level of this course, or try something different. The choice is yours. 💪 "},
        {MessageText::courseCompleted(Case::courseCompletedNextLevelEasy, "Ada", "Calm Core III"),
         "You have just completed Calm Core III, Ada. Be proud of yourself! I know that your last class was a bit too easy, but I’ll make it up to you. You can go on with the next level of this course, or try something different. The choice is yours. 💪 "},
        {MessageText::courseCompleted(Case::courseCompletedFirstLevelHard, "Ada", "Calm Core III"),
         "Here we are, Ada. You are done with the Calm Core III course. You should be proud of yourself. You can take on the next level, or try something different. You decide! 💪 "},
        {MessageText::courseCompleted(Case::courseCompletedNextLevelHard, "Ada", "Calm Core III"),
         "Congratulations, Ada! You are done with Calm Core III. You can go on with the next level, or try something different. You decide, but I can tell you that you won’t be disappointed!"},
        {MessageText::generic("Ada"),
         "Hey Ada, did you know that we share tips and motivate our community on Instagram?"},
        {MessageText::focusInitialMessage("Hi %@, 100% ready"),
         "Hi %@, 100% ready"},
        {MessageText::resumeClassMessage("Ada"),
         "Hey Ada, do you want to resume your unfinished class?"},
        {MessageText::plain(Case::appSetupFirstPositiveMessageToday),
         "It’s great to see you again. Have you already decided what to do today? 👏 "},
        {MessageText::plain(Case::classCompletedFree),
         "I hope you enjoyed this free class. It’s good to do something extra on top of your standard course every now and then. 🙏 Keep this good habit of yours!"},
        {MessageText::plain(Case::classCompletedDaily),
         "How do you feel after the daily class? I hope you’re fresh and satisfied. 😎 I can’t wait to show you tomorrow’s pick."},
        {MessageText::plain(Case::classCompletedCourseEasy),
         "I felt that something wasn’t right. I will make your class a bit more challenging the next time. I hope you’re as excited about it as I am! 😊 "},
        {MessageText::plain(Case::classCompletedCourseHard),
         "I’m sorry that you found this class too difficult. It’s my fault. 😬 I’ll make sure that your next one is of the right level. I can’t wait to see how you’ll feel after your next class! 🙌 "},
        {MessageText::plain(Case::classQuitFree),
         "You tried something new and you found out you didn’t like it. That’s cool! This is part of the beauty of exploring new things, isn’t it? And now you know a little bit more about yourself. 😉 "},
        {MessageText::plain(Case::classQuitDaily),
         "I guess you didn’t like today’s class. 😅 Don’t worry! Tomorrow I’ll pick another one for you I’m sure you will like."},
    };
    // EXPECT_EQ lets the loop go on after a mismatch, so one run lists every wrong sentence. The
    // case is cast to int so that it can be printed. Rows that differ only in their counter share
    // that number; the compared sentences tell them apart.
    for (const auto& row : rows)
        EXPECT_EQ(row.text.localizedText(), row.english) << static_cast<int>(row.text.textCase);
}

// Each sequence in this name would do something else if the name were used as a format: %@ and %s
// would ask for arguments nobody passed, %n would make a C formatter write through a pointer, and
// %% would shrink to one percent sign. All of them come out untouched only when the name is
// inserted as data. The focusInitialMessage row above keeps the same rule for "100% ready".
TEST(MessageText, ArgumentsAreNeverReadAsFormats) {
    // A name holding format sequences is put in as it is.
    EXPECT_EQ(MessageText::resumeClassMessage("%@ %s %d %n %%").localizedText(),
              "Hey %@ %s %d %n %%, do you want to resume your unfinished class?");
    // Two arguments must not disturb each other either. If the sentence were filled in by one
    // replacement after another, the first course, %2@, would land in the text and the second step
    // would take it for its own placeholder, giving %1@ twice. So text that has been put in must
    // not be searched again for placeholders.
    EXPECT_EQ(MessageText::courseFocusChanged("%2@", "%1@").localizedText(),
              "Probably %2@ wasn’t the best course for you. I am glad you switched to %1@, I am sure you’re going to like "
              "it. 👍 ");
}

// The counter picks one of the three wordings, as in the rows above, and next steps on to another
// one. The three calls close the circle: third leads back to first, so a caller needs no check for
// the end.
TEST(MessageCounter, NextCyclesThroughTheThreeWordings) {
    EXPECT_EQ(Models::next(MessageCounter::first), MessageCounter::second);
    EXPECT_EQ(Models::next(MessageCounter::second), MessageCounter::third);
    EXPECT_EQ(Models::next(MessageCounter::third), MessageCounter::first);
    // Raw values count from zero, so third is 2. Reordering the enumerators would change what a
    // given number means.
    EXPECT_EQ(Models::messageCounterFromRawValue(2), MessageCounter::third);
    // A number outside the range gives an empty result and isn't wrapped: 3 doesn't become first,
    // unlike the step from third with next. Callers have to test the result before they use it.
    EXPECT_FALSE(Models::messageCounterFromRawValue(3));
    EXPECT_FALSE(Models::messageCounterFromRawValue(-1));
}

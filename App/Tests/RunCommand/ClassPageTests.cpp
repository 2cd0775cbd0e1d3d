// The road of one class through the device screen page: the course card on
// home, the class details with the content's poses, Start, the intro that
// ends by itself, the live class playing with its controls, an ambient sound
// chosen; stopped with Ctrl-C during the class, the next launch offers to
// resume it, with the sound still chosen. With the media clock running faster, the class
// plays to its end: the feedback chat, the level, the course's next class,
// the coach's message, the review survey that follows, and what the tracking and
// monitoring services got.
#include "App/Logic/UserLevelLogic.hpp"
#include "App/Models/Level.hpp"
#include "App/State/UserData.hpp"
#include "App/Tests/RunCommand/PageSupport.hpp"
#include "Tools/SampleContent/SampleContent.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <signal.h>
#include <unistd.h>
#include <sys/wait.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace PageRoads;

namespace {

constexpr const char* kRoad = "page-class";
// The class to its end, in its own folder: tests may run at once.
constexpr const char* kFullRoad = "page-class-to-its-end";

using ClassPage = PageRoad;
using Json = nlohmann::json;

// Media seconds per real second: an hour's class in about half a minute.
constexpr double kMediaClockRate = 120;

// A parameter of a user action's information as text ("" when it has none).
std::string parameter(const Json& info, const std::string& name) {
    if (!info.is_object() || !info.contains(name)) return "";
    const auto& value = info[name];
    return value.is_string() ? value.get<std::string>() : value.dump();
}

// The CPU time, in seconds, of the processes of the process group `group`
// (the launch script, the app and the local services), or of those of them
// whose command is `command`.
double groupCpuSeconds(pid_t group, const std::string& command = {}) {
    double total = 0;
    const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0]))) continue;
        std::ifstream in(entry.path() / "stat");
        std::string line;
        if (!std::getline(in, line)) continue;
        // The fields after the command's closing parenthesis: state is the
        // third field of the line, the group the fifth, utime and stime the
        // fourteenth and fifteenth.
        const auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        const auto open = line.find('(');
        if (!command.empty() && line.substr(open + 1, close - open - 1) != command) continue;
        std::istringstream fields(line.substr(close + 2));
        std::vector<std::string> values;
        for (std::string value; fields >> value && values.size() < 13;) values.push_back(value);
        if (values.size() < 13 || std::atol(values[2].c_str()) != group) continue;
        total += (std::atof(values[11].c_str()) + std::atof(values[12].c_str())) / ticks;
    }
    return total;
}

TEST_F(ClassPage, TheClassDetailsAndTheLiveClass) {
    LaunchScript script(home, /*fresh=*/true);
    ASSERT_NO_FATAL_FAILURE(onboard(script));
    ASSERT_TRUE(page.clickUntil("home.courseCard", "classDetails.start", 60));
    ASSERT_TRUE(page.waitFor("Start Class"));
    page.pictureChanged(3);
    page.save(kRoad, "class-details");
    // The class is made of the content's poses: the details list some of them.
    int listed = 0;
    for (const auto& pose : sampleNames().poses) {
        if (page.find(pose.name)) ++listed;
        if (listed == 2) break;
    }
    EXPECT_EQ(listed, 2) << "poses of the content on the class details";

    ASSERT_TRUE(page.clickUntil("classDetails.start", "live.introVideo", 60)) << "the live class";
    const auto introShown = std::chrono::steady_clock::now();
    page.save(kRoad, "live-intro");
    // Untouched, the intro ends by itself within seconds and the class begins.
    ASSERT_TRUE(page.waitGone("live.introVideo", 30)) << "the intro ended by itself";
    const double intro = std::chrono::duration<double>(std::chrono::steady_clock::now() - introShown).count();
    std::printf("the intro went by itself after %.1f s\n", intro);
    EXPECT_LT(intro, 15) << "a short intro";
    page.pictureChanged(3);
    page.save(kRoad, "live-playing");
    // The class plays on the page: with nothing else moving on the screen,
    // two screenshots a few seconds apart differ. Meanwhile the page counts
    // the pictures it receives, and the app's CPU time is read.
    {
        // While the class plays the page keeps loading new pictures; a picture
        // still loading has no pixels to read, so wait for a loaded one.
        std::string before;
        ASSERT_TRUE(chromium.waitFor([&] { return !(before = chromium.imageChecksum("screen")).empty(); }, 10));
        ASSERT_TRUE(chromium.evaluate("window.classPictures = 0; document.getElementById('screen')"
                                      ".addEventListener('load', () => ++window.classPictures); 'counting'"));
        const double cpuBefore = groupCpuSeconds(script.group());
        const double appBefore = groupCpuSeconds(script.group(), "Zave");
        const auto from = std::chrono::steady_clock::now();
        const auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count(); };
        chromium.waitFor([&] { return elapsed() >= 3; }, 10);
        const auto received = chromium.evaluate("String(window.classPictures)");
        const double seconds = elapsed();
        const double cpu = groupCpuSeconds(script.group()) - cpuBefore;
        const double app = groupCpuSeconds(script.group(), "Zave") - appBefore;
        std::string after;
        chromium.waitFor([&] { return !(after = chromium.imageChecksum("screen")).empty(); }, 10);
        EXPECT_FALSE(after.empty());
        EXPECT_NE(after, before) << "the class's picture moved on the page";
        ASSERT_TRUE(received);
        const int pictures = std::atoi(received->c_str());
        EXPECT_GT(pictures, 0);
        std::printf("while the class played the page received %d pictures in %.2f s (%.1f per second); the app "
                    "used %.2f s of CPU (%.0f %% of one core), with its local services %.2f s (%.0f %%)\n",
                    pictures, seconds, pictures / seconds, app, 100 * app / seconds, cpu, 100 * cpu / seconds);
        page.pictureChanged(0);
    }
    // A tap on the video shows its controls, which leave by themselves.
    ASSERT_TRUE(page.clickUntil("live.video", "live.playPause"));
    for (const char* control : {"live.skimBack", "live.skimForward", "live.seekBar", "live.remainingTime"})
        EXPECT_TRUE(page.find(control)) << control;
    page.save(kRoad, "live-controls");
    EXPECT_TRUE(page.waitGone("live.playPause", 15)) << "the controls hide";
    page.save(kRoad, "live-controls-hidden");

    // Away and back: the class waits paused, with its controls shown until
    // the user plays it again.
    ASSERT_TRUE(page.clickButton("background"));
    ASSERT_TRUE(page.clickButton("foreground"));
    EXPECT_TRUE(page.waitFor("live.playPause", 15)) << "the paused class shows its controls";
    page.quiet(1, 10);
    EXPECT_TRUE(page.find("live.playPause")) << "and keeps them";
    page.save(kRoad, "paused-after-foreground");
    ASSERT_TRUE(page.click("live.playPause"));
    EXPECT_TRUE(page.waitGone("live.playPause", 15)) << "playing again, the controls hide";

    // An ambient sound is chosen in the chooser: it stays chosen when the
    // chooser closes, its name on the button, and the choice is reported.
    constexpr const char* kSound = "Soft Rain";
    ASSERT_TRUE(page.clickUntil("live.video", "live.ambientSoundButton"));
    // The button sits at the bottom edge, over the strip where a press held
    // 0.3 s opens the staff menu in development builds; on a loaded machine
    // the page's press and release can reach the app that far apart, so the
    // road presses the button's upper part, above the strip.
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        bool open = false;
        while (!open && std::chrono::steady_clock::now() < deadline) {
            auto button = page.find("live.ambientSoundButton");
            // A press that opened nothing leaves the controls to hide by
            // themselves: a tap on the video brings them back for the next.
            if (!button && page.clickUntil("live.video", "live.ambientSoundButton"))
                button = page.find("live.ambientSoundButton");
            ASSERT_TRUE(button) << "the ambient sound button";
            ASSERT_TRUE(page.clickAt(button->x, button->top() + 4));
            open = page.waitFor("live.ambientSoundPopup", 3);
        }
        ASSERT_TRUE(open) << "the ambient sound chooser";
    }
    ASSERT_TRUE(page.waitFor(kSound));
    page.quiet();
    page.save(kRoad, "ambient-chooser");
    // The chosen row is drawn with the selection's tint, the others white:
    // the colour beside each row's name, inside the chooser.
    // The button behind the chooser carries the chosen sound's name too, so a
    // row is looked up while its name is only on the row: the chosen sound's
    // before the choice, "No Ambient"'s after it.
    const auto colourBeside = [&](const std::optional<Element>& label) -> std::optional<Page::Colour> {
        const auto chooser = page.find("live.ambientSoundPopup");
        if (!chooser || !label || label->x < chooser->left() || label->x > chooser->right()) return std::nullopt;
        return page.pixel(label->left() - 8, label->y);
    };
    const auto soundRow = page.find(kSound);
    ASSERT_TRUE(soundRow) << kSound << " in the chooser";
    const auto tinted = [](const std::optional<Page::Colour>& colour) {
        return colour && colour->red < 240 && colour->blue > 240;
    };
    const auto white = [](const std::optional<Page::Colour>& colour) {
        return colour && colour->red > 250 && colour->green > 250 && colour->blue > 250;
    };
    // The class's video keeps the picture changing, so a changed picture
    // does not say the tap has been drawn: the rows are looked at until they
    // show the choice, within a budget of real time for the page to follow
    // (on a loaded machine the playing class gets two or three pictures a
    // second to the page). A failure says what was seen last.
    const auto shows = [&](const auto& row, const auto& holds) -> ::testing::AssertionResult {
        const auto start = std::chrono::steady_clock::now();
        const auto deadline = start + std::chrono::seconds(30);
        std::optional<Page::Colour> seen;
        for (int looks = 1;; ++looks) {
            page.settled();
            seen = colourBeside(row());
            if (holds(seen)) return ::testing::AssertionSuccess();
            if (std::chrono::steady_clock::now() > deadline) {
                const auto waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                auto failure = ::testing::AssertionFailure() << looks << " looks in " << waited << " s, the last ";
                if (seen) failure << "rgb(" << seen->red << ", " << seen->green << ", " << seen->blue << ")";
                else failure << "found no row inside the chooser";
                return failure;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    };
    ASSERT_TRUE(page.clickAt(soundRow->x, soundRow->y));
    EXPECT_TRUE(shows([&] { return soundRow; }, tinted)) << "the chosen row is tinted";
    EXPECT_TRUE(page.find("live.ambientSoundPopup")) << "the chooser stays open for another choice";
    EXPECT_TRUE(shows([&] { return page.find("No Ambient"); }, white)) << "\"No Ambient\" is no longer chosen";
    page.save(kRoad, "ambient-chosen");
    // A click beside the chooser closes it.
    ASSERT_TRUE(page.clickAt(620, 120));
    EXPECT_TRUE(page.waitGone("live.ambientSoundPopup", 10)) << "the chooser closed";
    EXPECT_TRUE(page.waitFor(kSound, 5)) << "the button names the chosen sound";
    EXPECT_FALSE(page.find("No Ambient"));
    page.save(kRoad, "ambient-sound-on-its-button");
    ASSERT_TRUE(page.clickButton("background"));
    EXPECT_TRUE(chromium.waitFor(
        [&] {
            for (const auto& changed : trackedUserActions(home, "ambient_sound_changed"))
                if (parameter(changed, "ambient_sound_id") == "sound-rain") return true;
            return false;
        },
        60))
        << "the tracking service got the choice";
    ASSERT_TRUE(page.clickButton("foreground"));
    expectCleanStop(script, SIGINT, /*toGroup=*/true, 130);

    // Stopped during the class, the app offers it again on the next launch.
    LaunchScript again(home, /*fresh=*/false);
    ASSERT_NO_FATAL_FAILURE(open(again));
    ASSERT_TRUE(page.waitFor("home.courseCard", 60));
    EXPECT_TRUE(page.waitFor("Resume Class")) << "home offers the unfinished class";
    page.save(kRoad, "home-offers-to-resume");
    EXPECT_TRUE(page.clickUntil("Resume Class", "live.video")) << "the class comes back";
    // After its intro, with the ambient sound chosen before still the user's.
    EXPECT_TRUE(page.waitGone("live.introVideo", 30));
    EXPECT_TRUE(page.clickUntil("live.video", "live.ambientSoundButton"));
    EXPECT_TRUE(page.find("Soft Rain")) << "the chosen sound is kept";
    page.save(kRoad, "class-resumed");
    expectCleanStop(again, SIGINT, /*toGroup=*/true, 130);
}

TEST_F(ClassPage, TheClassPlayedToItsEndThenFeedbackTheLevelAndTheNextClass) {
    // A class played to its end asks for a review shortly after; the backend
    // chooses the survey over the system's prompt, so that each run meets the same.
    ServicesProcess services(home);
    ASSERT_TRUE(services.started()) << services.log();
    ASSERT_TRUE(servicesControlPost(home, "/backend/settings", R"({"review_show_native_prompt_chance": 0})"));
    auto environment = services.environment();
    environment.push_back("ZAVE_MEDIA_CLOCK_RATE=" + std::to_string(kMediaClockRate));
    LaunchScript script(home, /*fresh=*/true, environment);
    ASSERT_NO_FATAL_FAILURE(onboard(script));
    EXPECT_TRUE(page.waitFor("First Class")) << "the course card at its first class";
    ASSERT_TRUE(page.clickUntil("home.courseCard", "classDetails.start", 60));
    ASSERT_TRUE(page.clickUntil("classDetails.start", "live.video", 60)) << "the live class";
    // The intro ends by itself within seconds (at once at a fast media clock); a click sends it sooner.
    if (page.find("live.introVideo")) page.click("live.introVideo");
    ASSERT_TRUE(page.waitGone("live.introVideo", 30)) << "the class's video";
    const auto playing = std::chrono::steady_clock::now();
    // The controls are pictured in the real-time road: here a clip lasts a few
    // seconds, and under load a tap can fall between clips.
    page.save(kFullRoad, "live-playing");

    // The class plays to its end by itself, then the feedback chat opens.
    ASSERT_TRUE(page.waitFor("classFeedback.option.3", 3600 / kMediaClockRate * 3 + 60)) << "the class ended";
    const double played = std::chrono::duration<double>(std::chrono::steady_clock::now() - playing).count();
    std::printf("the class played in %.1f s\n", played);
    // The chat chose an hour's class; its clips come near that length, and
    // no clip is skipped: at least half an hour of media went by.
    EXPECT_GE(played, 1800 / kMediaClockRate) << "the class ended before its clips did";
    EXPECT_TRUE(page.waitFor("Congratulations Ada! You've completed your class. How was it?"));
    page.save(kFullRoad, "feedback-first-question");
    // It was too hard; then how the user feels.
    ASSERT_TRUE(page.clickUntil("classFeedback.option.3", "classFeedback.emoji.2"));
    page.save(kFullRoad, "feedback-second-question");
    ASSERT_TRUE(page.clickUntil("classFeedback.emoji.2", "classFeedback.close"));
    page.save(kFullRoad, "feedback-complete");
    ASSERT_TRUE(page.clickUntil("classFeedback.close", "home.courseCard", 60)) << "the chat closes onto home";
    // The review survey comes over home ten seconds after the feedback; the
    // user likes the app and leaves the survey.
    const std::string question = appString("review_flow.question", {"Ada"});
    ASSERT_TRUE(page.waitFor(question, 60)) << "the class played to its end asks for a review";
    const std::string liked = appString("review_flow.positive_answer");
    ASSERT_TRUE(page.waitFor(liked));
    page.quiet();
    page.save(kFullRoad, "review-question");
    ASSERT_TRUE(page.clickUntil(liked, appString("review_flow.positive_answer_followup")));
    const std::string leave = appString("onboarding_chat.close_onboarding_button_title");
    ASSERT_TRUE(page.waitFor(leave)) << "the survey offers its way out";
    ASSERT_TRUE(page.clickUntil(leave, "home.courseCard")) << "the survey let the user go";
    EXPECT_TRUE(page.waitGone(question, 10));

    // Home: the coach answers the feedback, the card is at the next class.
    const std::string message = appString("coach_message.class_completed_course_hard");
    EXPECT_TRUE(page.waitFor(message, 60)) << "the coach's message on home: " << message;
    EXPECT_TRUE(page.waitFor("Next Class")) << "the card moved on";
    EXPECT_FALSE(page.find("First Class"));
    EXPECT_FALSE(page.find("Resume Class")) << "nothing is left to resume";
    page.save(kFullRoad, "home-after-the-class");
    // The course's next class was generated: its details open.
    ASSERT_TRUE(page.clickUntil("home.courseCard", "classDetails.start", 60));
    ASSERT_TRUE(page.waitFor("Start Class"));
    EXPECT_TRUE(page.find("Class 2")) << "the details of the course's second class";
    page.save(kFullRoad, "next-class-details");
    ASSERT_TRUE(page.clickUntil("classDetails.close", "home.courseCard"));

    // Leaving the app ends the session, which sends the pending events.
    ASSERT_TRUE(page.clickButton("background"));
    ASSERT_TRUE(chromium.waitFor([&] { return !trackedUserActions(home, "class_completed").empty(); }, 60))
        << "the tracking service got the completed class";
    const auto started = trackedUserActions(home, "class_started");
    const auto completed = trackedUserActions(home, "class_completed");
    ASSERT_EQ(started.size(), 1u);
    ASSERT_EQ(completed.size(), 1u);
    const Json& done = completed.front();
    EXPECT_EQ(parameter(done, "class_type"), "course") << done.dump();
    EXPECT_EQ(parameter(done, "class_number"), "1") << done.dump();
    EXPECT_EQ(parameter(done, "class_feedback"), Models::toString(Models::ClassFeedback::hard)) << done.dump();
    EXPECT_EQ(parameter(done, "quit_and_completed"), "false") << "played to its end, not marked as done";
    EXPECT_EQ(parameter(done, "focus_id"), parameter(started.front(), "focus_id"));
    // The level moved as the feedback on a class of that course and length asks.
    const auto content = Json::parse(SampleContent::deploymentJSON(SampleContent::standard()));
    std::optional<double> multiplier;
    for (const auto& focus : content.at("focus"))
        if (focus.at("_identifier") == parameter(done, "focus_id")) multiplier = focus.at("progression_multiplier");
    ASSERT_TRUE(multiplier) << "the course of the class is in the content";
    const auto length = Models::classDurationFromString(parameter(done, "class_length"));
    ASSERT_TRUE(length) << done.dump();
    Models::UserData expected;
    expected.userLevel = std::strtod(parameter(started.front(), "user_level").c_str(), nullptr);
    UserLevelLogic::updateAfterFeedback(expected, Models::ClassFeedback::hard, *multiplier, *length);
    char level[32];
    std::snprintf(level, sizeof level, "%.2f", expected.userLevel);
    EXPECT_EQ(parameter(done, "user_level"), level) << "from " << parameter(started.front(), "user_level");
    EXPECT_NE(parameter(done, "user_level"), parameter(started.front(), "user_level"));
    // The next class's details were explored: the course's second class.
    bool secondExplored = false;
    for (const auto& explored : trackedUserActions(home, "class_explored"))
        secondExplored = secondExplored || parameter(explored, "class_number") == "2";
    EXPECT_TRUE(secondExplored) << "the details of the course's second class";

    // The batches came compressed and signed (the service checks the signature).
    const auto received = Json::parse(servicesControl(home, "/received?service=tracking").value_or("[]"));
    int accepted = 0;
    for (const auto& request : received) {
        if (request.value("path", "") != "/v4/events" || request.value("status", 0) != 200) continue;
        ++accepted;
        std::string encoding, signature;
        for (const auto& header : request.at("headers")) {
            std::string name = header.at(0);
            for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (name == "content-encoding") encoding = header.at(1);
            if (name == "kestrin-signature") signature = header.at(1);
        }
        EXPECT_EQ(encoding, "gzip");
        EXPECT_FALSE(signature.empty());
    }
    EXPECT_GT(accepted, 0) << received.dump();

    // The monitoring service got the app's debug events, the set-up among them.
    const auto setUpStarted = [&] {
        const auto payloads = Json::parse(servicesControl(home, "/monitoring/payloads").value_or("[]"), nullptr, false);
        for (const auto& payload : payloads.is_array() ? payloads : Json::array())
            if (const auto text = payload.dump();
                text.find("app_setup") != std::string::npos && text.find("started") != std::string::npos)
                return true;
        return false;
    };
    ASSERT_TRUE(chromium.waitFor(setUpStarted, 60)) << servicesControl(home, "/monitoring/payloads").value_or("(none)");
    ASSERT_TRUE(page.clickButton("foreground"));
    expectCleanStop(script, SIGINT, /*toGroup=*/true, 130);
}

// The executable refuses a media clock rate that is not a positive number
// before it starts anything.
TEST(MediaClockRate, ARateThatIsNotAPositiveNumberStopsTheApp) {
    for (const char* rate : {"0", "-2", "fast", "inf"}) {
        const std::string command =
            std::string("ZAVE_MEDIA_CLOCK_RATE='") + rate + "' '" + ZAVE_BIN_DIR + "/Zave' --screen 2>&1";
        FILE* program = popen(command.c_str(), "r");
        ASSERT_NE(program, nullptr);
        std::string said;
        char chunk[256];
        while (std::fgets(chunk, sizeof chunk, program)) said += chunk;
        const int status = pclose(program);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << rate << ": " << said;
        EXPECT_NE(said.find("ZAVE_MEDIA_CLOCK_RATE must be a positive number"), std::string::npos) << rate << ": " << said;
    }
}

} // namespace

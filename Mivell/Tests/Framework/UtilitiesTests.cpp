/*
 * Checks small helpers one at a time: logging and its fatal stops, the HTTPS rule, error texts,
 * build numbers, observers that fire once, and function and promise adapters. The logger's
 * production flag and the log sink belong to the process, so a test that changes them has to put
 * them back. Checks of fatal stops expect the program to end with a given message. The observer
 * tests race threads against a fresh notification center in each round.
 */
#include "Mivell/Sources/Common/Networking/Augurel/AugurelError.hpp"
#include "Mivell/Sources/Common/Utilities/BuildNumber.hpp"
#include "Mivell/Sources/Common/Utilities/ErrorDescription.hpp"
#include "Mivell/Sources/Common/Utilities/FunctionUtilities.hpp"
#include "Mivell/Sources/Common/Utilities/Logger.hpp"
#include "Mivell/Sources/Common/Utilities/ServiceSecurity.hpp"
#include "Mivell/Sources/Common/Utilities/SingleUseObserver.hpp"
#include "Mivell/Sources/Common/Models/AppSetup/AppSetupModels.hpp"
#include "Mivell/Sources/Components/Analytics/TrackingPermission.hpp"
#include "Mivell/Sources/Components/Analytics/TrackingTasks/TrackingTask.hpp"
#include "Mivell/Sources/Components/RemoteContents/SetRemoteContentStatus.hpp"
#include "Platform/Foundation/Networking/URLSession.hpp"
#include "Platform/Runtime/Log.hpp"
#include "Tools/TestSupport/TestSupport.hpp"

#include <atomic>
#include <thread>
#include <vector>

using Mivell::Logger;
namespace AppSetup = Mivell::Models::AppSetup;

namespace {

Foundation::URL url(const char* text) { return *Foundation::URL::string(text); }

// Makes a bundle whose info dictionary holds at most the build version. No value leaves the key
// out altogether, which is a different case from an empty text.
std::shared_ptr<Varnet::Varnet> varnetWithBuild(std::optional<std::string> build) {
    Foundation::PropertyListDictionary info;
    if (build) info.emplace(Foundation::Bundle::versionKey, *build);
    return std::make_shared<Varnet::Varnet>(Foundation::Bundle::withInfoDictionary(TestSupport::sandboxRoot(), info));
}

} // namespace

TEST(Logger, CategoriesAreTheirExactRawTexts) {
    using C = Logger::MivellCategory;
    // Each pair is checked in both directions, so a new category needs its exact text here to be
    // covered.
    const std::pair<C, std::string_view> texts[] = {{C::analytics, "analytics"},
                                                    {C::appSetup, "appSetup"},
                                                    {C::authentication, "authentication"},
                                                    {C::customerSupport, "customerSupport"},
                                                    {C::debug, "debug"},
                                                    {C::event, "event"},
                                                    {C::generic, "generic"},
                                                    {C::identification, "identification"},
                                                    {C::legal, "legal"},
                                                    {C::localization, "localization"},
                                                    {C::migration, "migration"},
                                                    {C::notification, "notification"},
                                                    {C::augurel, "augurel"},
                                                    {C::secretMenu, "secretMenu"},
                                                    {C::settings, "settings"},
                                                    {C::test, "test"},
                                                    {C::thirdParties, "thirdParties"},
                                                    {C::remoteContent, "remoteContent"},
                                                    {C::review, "review"}};
    for (const auto& [category, text] : texts) {
        EXPECT_EQ(Mivell::toString(category), text);
        EXPECT_EQ(Mivell::mivellCategoryFromString(text), category) << text;
    }
    // Matching is exact: a capital letter, an underscore, a trailing space or an empty text gives
    // no category, with no fallback to a generic one.
    for (const char* text : {"Analytics", "app_setup", "", "augurel "})
        EXPECT_FALSE(Mivell::mivellCategoryFromString(text)) << text;
}

TEST(Logger, WritesToTheSystemLogUnlessProduction) {
    std::vector<Runtime::Log::Entry> entries;
    // The sink holds a reference to the local list, so it must be reset before this test ends.
    Runtime::Log::setSink([&](const Runtime::Log::Entry& entry) { entries.push_back(entry); });
    // No level is given here; the entry is expected to carry notice.
    Logger::log("hello", Logger::MivellCategory::appSetup);
    Logger::log("careful", Logger::MivellCategory::migration, Runtime::Log::Level::error);
    Logger::setProduction(true);
    Logger::log("unseen", Logger::MivellCategory::appSetup);
    // The flag is static and would silence logging in later tests if it stayed on.
    Logger::setProduction(false);
    Runtime::Log::resetSink();

    // Asserted because the lines below index the list. Two entries for three calls show that
    // "unseen" never reached the sink.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].subsystem, "Mivell");
    EXPECT_EQ(entries[0].category, "appSetup");
    EXPECT_EQ(entries[0].message, "hello");
    EXPECT_EQ(entries[0].level, Runtime::Log::Level::notice);
    EXPECT_EQ(entries[1].category, "migration");
    EXPECT_EQ(entries[1].level, Runtime::Log::Level::error);
}

TEST(LoggerDeathTest, FatalReportsTheLoggersOwnLocation) {
    // The statement runs in a child process, and the pattern is matched against what that process
    // writes to its error stream. The line number is left open, so edits to the logger do not
    // break the test.
    EXPECT_DEATH(Logger::fatal("Broken precondition", Logger::MivellCategory::generic),
                 TestSupport::fatalPattern("Broken precondition") + ": file Mivell/Logger, line [0-9]+");
}

// Stops made deep inside framework components report the logger's location too.
TEST(LoggerDeathTest, FrameworkStopsReportTheLoggersLocation) {
    const std::string where = ": file Mivell/Logger, line [0-9]+";
    // This case needs a payload, so building it through simple() is a programming error that stops
    // the program.
    EXPECT_DEATH(Mivell::Augurel::Error::simple(Mivell::Augurel::Error::Case::generic),
                 TestSupport::fatalPattern("Mivell.Augurel.Error.generic carries a payload") + where);
    // A valid action of the wrong type: it is not a TrackCustomEvent, so the typed lookup stops
    // instead of returning. It is built outside the macro, which leaves the lookup as the only
    // call that may stop.
    const Mivell::AppSetup::SetRemoteContentStatus other(Mivell::Models::AppSetup::Status::ready());
    EXPECT_DEATH((void)Mivell::detail::typedDispatchable<Mivell::Analytics::TrackCustomEvent>(other, "The task"),
                 "Fatal error: The task can only track .*" + where);
}

TEST(ServiceSecurity, EveryURLMustUseHTTPSExactly) {
    struct Case { const char* primary; std::vector<const char*> secondary; bool secure; };
    // The scheme is compared letter by letter, so "HTTPS" and "Https" are refused. One bad
    // secondary URL makes the whole service insecure, while having none is fine. A relative path
    // has no scheme and is refused too.
    for (const Case& c : std::initializer_list<Case>{{"https://api.example.test", {}, true},
                                                     {"https://api.example.test", {"https://b.example.test", "https://c.example.test"}, true},
                                                     {"https://api.example.test", {"http://b.example.test"}, false},
                                                     {"http://api.example.test", {}, false},
                                                     {"HTTPS://api.example.test", {}, false},
                                                     {"https://api.example.test", {"Https://b.example.test"}, false},
                                                     {"/relative/path", {}, false},
                                                     {"ftp://api.example.test", {}, false}}) {
        std::unordered_set<Foundation::URL> secondary;
        for (const char* s : c.secondary) secondary.insert(url(s));
        EXPECT_EQ(Mivell::isSecure(Netrove::Service(url(c.primary), secondary)), c.secure) << c.primary;
    }
}

TEST(ErrorDescription, FirstRuleThatApplies) {
    // The text "slow" must not show up in the description; the table expects only the code, -1001.
    const Foundation::Error timedOut = Foundation::makeURLError(Foundation::URLError::Code::timedOut, std::nullopt, "slow");
    // Has the same code as the error above but carries a localized text, so the two together show
    // that such a text wins over the URL error form.
    const Foundation::Error localizedURLError = Foundation::Error::typed(
        Foundation::URLError{Foundation::URLError::Code::timedOut, std::nullopt, {}}, std::string(Foundation::URLErrorDomain),
        -1001, "The server took too long");
    struct Case { Foundation::Error error; const char* text; };
    // The rules in order: an error's own localized text, then the code for a URL error, then the
    // general form with domain and code. An empty text counts as none, which is why App.Plain
    // falls through to the last rule.
    for (const Case& c : std::initializer_list<Case>{
             {Foundation::Error("App.Content", 2, "The content is missing"), "The content is missing"},
             {timedOut, "URLError: code -1001"},
             {Foundation::makeURLError(Foundation::URLError::Code::cannotFindHost, std::nullopt, ""), "URLError: code -1003"},
             {localizedURLError, "The server took too long"},
             {Foundation::Error("App.Plain", 3, ""), "Error: Error Domain=App.Plain Code=3 \"(null)\""},
         })
        EXPECT_EQ(Mivell::mivellDescription(c.error), c.text);
}

TEST(ErrorDescription, SetUpErrorsDescribeTheirCase) {
    const Foundation::Error timedOut = Foundation::makeURLError(Foundation::URLError::Code::timedOut, std::nullopt, "");
    struct Case { AppSetup::Error error; const char* text; };
    // The inner error is described by the rules above and a step's name is put in front: "Custom
    // step migration_1 failed: " followed by "URLError: code -1001".
    for (const Case& c : std::initializer_list<Case>{
             {AppSetup::Error::remoteConfiguration(timedOut), "URLError: code -1001"},
             {AppSetup::Error::remoteContent(Foundation::Error("C", 1, "No content")), "No content"},
             {AppSetup::Error::customStepError("migration_1", timedOut), "Custom step migration_1 failed: URLError: code -1001"},
             {AppSetup::Error::customStepError("x", Foundation::Error("D", 4, "")), "Custom step x failed: Error: Error Domain=D Code=4 \"(null)\""},
             {AppSetup::Error::forceUpdater("You should update the app to continue."), "You should update the app to continue."},
         }) {
        EXPECT_EQ(c.error.errorDescription(), c.text);
        // Turning the value into a general error must keep the same text, so callers see one
        // message whichever form they hold.
        EXPECT_EQ(c.error.asError().localizedDescription(), c.text);
    }
}

TEST(BuildNumber, StrictDecimalInteger) {
    struct Case { const char* text; std::optional<std::int64_t> number; };
    // The whole text must be one number with at most one sign. Leading zeros are fine, so "007" is
    // 7, but spaces, dots and letters are not. The largest 64-bit value is accepted, and one more
    // gives no number instead of wrapping round.
    for (const Case& c : std::initializer_list<Case>{{"1234", 1234}, {"+7", 7}, {"-12", -12}, {"007", 7},
                                                     {"9223372036854775807", 9223372036854775807},
                                                     {"9223372036854775808", std::nullopt}, {"1.2.3", std::nullopt},
                                                     {"12a", std::nullopt}, {"", std::nullopt}, {"+", std::nullopt},
                                                     {"+-1", std::nullopt}, {" 12", std::nullopt}})
        EXPECT_EQ(Mivell::parseBuildNumber(c.text), c.number) << c.text;
    EXPECT_EQ(Mivell::buildNumber(*varnetWithBuild("1234")), 1234);
    EXPECT_EQ(Mivell::buildNumber(*varnetWithBuild("+7")), 7);
}

TEST(BuildNumberDeathTest, UnreadableBuildStopsTheProgram) {
    // The last entry has no value, so the key is missing from the bundle. It must stop with the
    // same message as the unreadable texts.
    for (std::optional<std::string> build : {std::optional<std::string>("1.2.3"), std::optional<std::string>("12a"),
                                             std::optional<std::string>(""), std::optional<std::string>()}) {
        auto varnet = varnetWithBuild(build);
        ZAVE_EXPECT_FATAL(Mivell::buildNumber(*varnet), "Cannot decode CFBundleVersion from Bundle") << build.value_or("(none)");
    }
}

TEST(SingleUseObserver, RunsOnceAndUnregisters) {
    // Declared before the counter's handler is registered and local to the test, so no
    // registration is left behind for other tests.
    Foundation::NotificationCenter center;
    int calls = 0;
    Mivell::addSingleUseObserver(center, "willEnterForeground", nullptr, nullptr, [&](const Foundation::Notification& n) {
        EXPECT_EQ(n.name, "willEnterForeground");
        ++calls;
    });
    // A notification with another name neither runs the handler nor uses up its single run.
    center.post("somethingElse");
    EXPECT_EQ(calls, 0);
    center.post("willEnterForeground");
    // The second post finds the observer already removed, so the count stays at 1.
    center.post("willEnterForeground");
    EXPECT_EQ(calls, 1);
}

TEST(SingleUseObserver, ConcurrentPostsRunTheHandlerOnce) {
    // A race shows up only in some runs, so it is tried 50 times, each with a new center and
    // counters.
    for (int round = 0; round < 50; ++round) {
        Foundation::NotificationCenter center;
        // Atomic because a faulty observer could run the handler on two threads at once, and a
        // plain counter might then lose the second call.
        std::atomic<int> calls{0};
        std::atomic<bool> go{false};
        Mivell::addSingleUseObserver(center, "ping", nullptr, nullptr, [&](const Foundation::Notification&) { ++calls; });
        std::vector<std::thread> posters;
        for (int i = 0; i < 6; ++i)
            posters.emplace_back([&] {
                // Each thread spins here until the flag is set, so that the six posts come as
                // close together as possible.
                while (!go.load()) {}
                center.post("ping");
            });
        go = true;
        // All posts must be over before the count is read and before the center goes out of scope.
        for (auto& t : posters) t.join();
        ASSERT_EQ(calls.load(), 1) << "round " << round;
    }
}

TEST(SingleUseObserver, APostDuringRegistrationStillRunsOnce) {
    for (int round = 0; round < 50; ++round) {
        Foundation::NotificationCenter center;
        std::atomic<int> calls{0};
        std::atomic<bool> stop{false};
        // Starts posting before the observer is added, so a notification can arrive while
        // registration is still under way. The handler may then run before addSingleUseObserver
        // has returned, and the observer must still be removed afterwards.
        std::thread poster([&] {
            while (!stop.load()) center.post("ping");
        });
        Mivell::addSingleUseObserver(center, "ping", nullptr, nullptr, [&](const Foundation::Notification&) { ++calls; });
        while (calls.load() == 0) center.post("ping");
        // The loop above ends only once the handler has run. This further post would raise the
        // count to 2 if the registration had survived.
        center.post("ping");
        // Has to be set before the join, or the poster would loop for ever.
        stop = true;
        poster.join();
        ASSERT_EQ(calls.load(), 1) << "round " << round;
    }
}

TEST(FunctionUtilities, ConstantFunctionComputesOnce) {
    int computations = 0;
    // The function is called at once with 20, so the count is 1 before the result is used. Later
    // calls return the stored 21 without computing again.
    auto constant = Mivell::constantFunction(20, [&](int value) {
        ++computations;
        return value + 1;
    });
    EXPECT_EQ(computations, 1);
    EXPECT_EQ(constant(), 21);
    EXPECT_EQ(constant(), 21);
    EXPECT_EQ(computations, 1);
}

TEST(FunctionUtilities, TypedPromiseConvertsOrPassesTheRejection) {
    // Still pending when it is converted, so the test covers a value that arrives later as well as
    // the change of type.
    auto value = Promises::Promise<std::any>::pending();
    auto typed = Mivell::typedPromise<int>(value);
    EXPECT_TRUE(typed.isPending());
    value.fulfill(std::any(5));
    ASSERT_TRUE(typed.result());
    // The first dereference opens the optional that says the promise is settled, the second the
    // value inside the outcome.
    EXPECT_EQ(**typed.result(), 5);

    auto failing = Promises::Promise<std::any>::rejected(Foundation::Error("D", 9, "no"));
    // With void there is no value to convert, and the rejection must pass through with its domain,
    // code and text unchanged.
    auto typedFailure = Mivell::typedPromise<void>(failing);
    ASSERT_TRUE(typedFailure.result());
    EXPECT_EQ(typedFailure.result()->error(), Foundation::Error("D", 9, "no"));
}

/*
 * Checks the events that the library records about its own failures, such as file system errors
 * and failed uploads. Builders take an error, a time, an id generator and a set of info providers,
 * and return a finished event, which the tests compare field by field. The rule running through
 * them is that details taken from the error win over provider values of the same name. The last
 * test covers the limit on how much of a server's answer is carried along.
 */
#include "Oclund/Sources/Queue/TestQueue.hpp"
#include "Oclund/Sources/Scheduler/TestScheduler.hpp"
#include "Quivet/Sources/Manager/MetaEvents.hpp"
#include "Quivet/Sources/Shared/LockedFile.hpp"
#include "Quivet/Tests/QuivetTestSupport.hpp"

#include <gtest/gtest.h>

using namespace Quivet;

namespace {

// The first key collides on purpose with one the builders fill themselves, so a test can tell
// which side wins. The second has no rival and has to come through.
const InfoProviders metaEventProviders{{"error_description", [] { return Mornel::JSONValue("from provider"); }},
                              {"region", [] { return Mornel::JSONValue("CH"); }}};

TEST(MetaEvents, FileSystemEventOfALeaf) {
    QuivetTests::ManualClock clock;
    clock.set(77);
    // Supplies the providers and the manual clock that the builder reads. The queue and the
    // scheduler are test doubles that nothing in this test advances.
    ThrowingOperation::Environment environment{QuivetTests::RecordingNetrove().netrove(), metaEventProviders,
                                               [] { return Foundation::UUID(); }, std::make_shared<Oclund::TestQueue>(),
                                               std::make_shared<Oclund::TestScheduler>(), clock.provider()};
    // The pointer to member names the leaf of the category tree, which becomes the last part of
    // the path, adding_event.
    const auto made = MetaEvents::FileSystem::error(LockedFile::Error::cannotOpenFile(13).asError(),
                                                    &Categories::FileSystem::addingEvent, environment);
    EXPECT_EQ(made.categories, (std::vector<std::string>{"quivet_meta", "file_system", "adding_event"}));
    EXPECT_EQ(made.severity, DebugEvent::Severity::warning);
    EXPECT_EQ(made.description, "An operation on the device file system failed.");
    // The error's numeric code is turned into text. Here it is 0, and the errno value 13 shows up
    // only in the description.
    EXPECT_EQ(made.errorCode, "0");
    EXPECT_EQ(made.createdAt, 77);
    // The text of the error replaced the provider's value, while region below was filled by its
    // provider.
    EXPECT_EQ(made.info.at("error_description"), Mornel::JSONValue("Cannot open file. Errno: 13"));
    EXPECT_EQ(made.info.at("region"), Mornel::JSONValue("CH"));
}

TEST(MetaEvents, BuildersTable) {
    const auto at = Foundation::Date::timeIntervalSince1970(5);
    auto ids = [] { return Foundation::UUID(); };
    // Pairs a built event with its expected path and description. Checks that apply to a single
    // builder follow after the loop.
    struct Case {
        DebugEventWithMetadata made;
        std::vector<std::string> categories;
        const char* description;
    };
    const std::vector<Case> cases{
        {MetaEvents::FileSystem::errorWhileSearchingFiles(Foundation::Error("d", -3, "no folder"), at, ids, metaEventProviders),
         {"quivet_meta", "file_system", "searching_files"},
         "An error occurred when requesting the paths to save the file based stovra."},
        {MetaEvents::Network::error(at, 0.5, Foundation::Error("d", 12, "down"), ids, metaEventProviders),
         {"quivet_meta", "network", "generic"},
         "A network operation failed."},
        {MetaEvents::SendNextBatch::networkError(at, 2.5, 100, RequestExecutor::Error::malformedResponse(), ids, metaEventProviders),
         {"quivet_meta", "network", "send_next_batch", "failed"},
         "A network operation to send events to Quivet failed."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.made.categories, c.categories);
        EXPECT_EQ(c.made.description, c.description);
        EXPECT_EQ(c.made.createdAt, 5);
        // No builder may let the provider's text hide the real error.
        EXPECT_NE(c.made.info.at("error_description"), Mornel::JSONValue("from provider"));
    }
    // A negative code keeps its sign when it becomes text.
    EXPECT_EQ(cases[0].made.errorCode, "-3");
    EXPECT_EQ(cases[1].made.info.at("request_duration"), Mornel::JSONValue(0.5));
    // The batch size and the duration passed to the builder arrive in info as numbers, not as
    // text.
    EXPECT_EQ(cases[2].made.info.at("chunk_size"), Mornel::JSONValue(100));
    EXPECT_EQ(cases[2].made.info.at("request_duration"), Mornel::JSONValue(2.5));
    // A malformed response is code 3, the same code the executor gives when a transfer ends
    // without a response.
    EXPECT_EQ(cases[2].made.errorCode, "3");
    // The generator is asked anew for each event, so two reports do not share an id.
    EXPECT_NE(cases[0].made.id, cases[1].made.id);
}

// The status ends up in the text only. The error code stays 1 whatever the status was, so reports
// group by kind of failure.
TEST(MetaEvents, UnsuccessfulStatusGivesCodeOneAndTheStatusText) {
    const auto made = MetaEvents::SendNextBatch::networkError(
        Foundation::Date(), 1, 3, RequestExecutor::Error::unsuccessfulResponse(500, Foundation::Data::fromString("boom")),
        [] { return Foundation::UUID(); }, {});
    EXPECT_EQ(made.errorCode, "1");
    EXPECT_EQ(made.info.at("error_description"), Mornel::JSONValue("The request failed [500]: boom"));
}

// An answer's body reaches the report only up to its first KiB, cut between
// characters, for queued and for direct uploads alike.
TEST(MetaEvents, ResponseBodiesAreCutToAKiBBetweenCharacters) {
    std::string body;
    // This makes 6000 bytes, well over the limit, and three does not divide 1024 evenly, so a cut
    // that ignored characters would split one.
    for (int i = 0; i < 2000; ++i) body += "\u20AC";  // three bytes each
    const auto error = RequestExecutor::Error::unsuccessfulResponse(502, Foundation::Data::fromString(body));
    const auto idGenerator = [] { return Foundation::UUID(); };
    const auto queued = MetaEvents::SendNextBatch::networkError(Foundation::Date(), 1, 3, error, idGenerator, {});
    // This builder receives the error already converted to the general type, the other one the
    // typed error. Both must give the same shortened text.
    const auto direct = MetaEvents::Network::error(Foundation::Date(), 1, error.asError(), idGenerator, {});
    for (const auto* made : {&queued, &direct}) {
        const std::string* text = made->info.at("error_description").stringValue();
        ASSERT_NE(text, nullptr);
        // "The request failed [502]: " is 26 bytes; 332 whole characters follow.
        EXPECT_EQ(text->size(), 26u + 3u * 332u);
        // The limit covers the prefix too: 1024 less 26 leaves 998 bytes, which hold 332 whole
        // characters or 996 bytes. The text is therefore 1022 bytes long, and a 333rd character
        // would pass the limit.
        EXPECT_EQ(*text, "The request failed [502]: " + body.substr(0, 3 * 332));
    }
}

} // namespace

/*
 * Pins the JSON form of stored tracking events and the data dictionaries that several payloads
 * build. The first tests push events through two helpers, one writing an event to text and one
 * reading text back, while a small builder supplies hand-written records for the cases the writer
 * would not produce. The later tests build payloads, sessions and install events directly and
 * compare the resulting dictionaries. Written and accepted keys have to stay in step, because a
 * saved event is read back through the same form.
 */
#include "Tavlo/Sources/Core/EventManager/InstallEvent.hpp"
#include "Tavlo/Sources/Core/EventManager/Payloads.hpp"
#include "Tavlo/Sources/Core/EventManager/SessionEvent.hpp"
#include "Tavlo/Sources/Core/EventManager/StoredEvent.hpp"
#include "Tavlo/Tests/TavloTestSupport.hpp"
#include "Tools/TestSupport/TestSupport.hpp"

#include "Platform/Foundation/Coding/JSONDecoder.hpp"
#include "Platform/Foundation/Coding/JSONEncoder.hpp"

using Mornel::JSONValue;
using namespace Tavlo::Tavlo;

namespace {
std::string encode(const StoredEvent& event) { return *Foundation::JSONEncoder().encodeToString(event); }
// Any decoding error becomes an empty optional, so a test can ask only whether a record is
// readable, not why it failed.
std::optional<StoredEvent> decode(std::string_view json) {
    auto decoded = Foundation::JSONDecoder().decode<StoredEvent>(json);
    return decoded ? std::optional(*decoded) : std::nullopt;
}
constexpr const char* userJSON = R"("user":{"info":{},"ids":{"k":"v"}})";
// The extra text lands after the data member and just before the closing brace, so it must bring
// its own leading comma, as in ,"request_timestamp":null. With no extra text the record has all
// the required members and no request timestamp.
std::string record(std::string type, std::string extra = {}) {
    return R"({"type":")" + type + R"(","id":"A","timestamp":1.5,"app":"q",)" + userJSON + R"(,"data":{})" + extra + "}";
}
} // namespace

TEST(StoredEvent, WritesItsJSONForm) {
    auto event = TavloTesting::sampleEvent("ID-1", {{"n", JSONValue(2)}});
    // The literal pins the key order, which is alphabetical at every level, and shows that an
    // unset request timestamp is left out instead of written as null. The app, user and 1.5 values
    // come from sampleEvent, so a change there has to be repeated here.
    EXPECT_EQ(encode(event),
              R"({"app":"qfx","data":{"n":2},"id":"ID-1","timestamp":1.5,"type":"UserAction","user":{"ids":{"keychain_id":"KC"},"info":{"app_version":"1.0"}}})");
    event.requestTimestamp = 12.25;
    EXPECT_NE(encode(event).find(R"("request_timestamp":12.25)"), std::string::npos);
}

TEST(StoredEvent, ReadsBackWhatItWrote) {
    // The data mixes an integer, a fraction and an array nested in an object, so the round trip
    // covers number kinds as well as depth.
    auto event = TavloTesting::sampleEvent("ID-1", {{"i", JSONValue(2)}, {"d", JSONValue(2.5)}, {"o", JSONValue(JSONValue::Object{{"x", JSONValue(JSONValue::Array{JSONValue("y")})}})}});
    auto back = decode(encode(event));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, event);
    // Checks the kind of number on its own: 2 has to come back as an integer and 2.5 as a double.
    EXPECT_TRUE(back->data.at("i").intValue());
    EXPECT_TRUE(back->data.at("d").doubleValue());
}

TEST(StoredEvent, TypeNamesRoundTrip) {
    struct Case {
        const char* raw;
        EventType::Kind kind;
    };
    // Matching is exact and case-sensitive: "Session" is a built-in type, while "session" falls
    // through to custom. The stored spelling for experiment segments is the singular
    // "ExperimentSegmentReceived"; the plural form counts as a custom name although the enumerator
    // is plural.
    for (const auto& [raw, kind] : std::initializer_list<Case>{
             {"Session", EventType::Kind::session},
             {"ExperimentSegmentReceived", EventType::Kind::experimentSegmentsReceived},
             {"ExperimentSegmentsReceived", EventType::Kind::custom},
             {"session", EventType::Kind::custom},
             {"Favourites", EventType::Kind::custom},
             {"Install", EventType::Kind::install},
             {"UserAction", EventType::Kind::userAction},
             {"UserInfoUpdated", EventType::Kind::userInfoUpdated},
             {"DebugEvent", EventType::Kind::debugEvent},
         }) {
        auto event = decode(record(raw));
        ASSERT_TRUE(event) << raw;
        EXPECT_EQ(event->type.kind(), kind) << raw;
        // The raw text survives for custom names too, so an unknown type is kept as it was read.
        EXPECT_EQ(event->type.rawValue(), raw);
        EXPECT_FALSE(event->requestTimestamp);
    }
}

TEST(StoredEvent, UnreadableRecords) {
    // Three ways to be unreadable: an empty type, no user member, and a number where an id must be
    // a string. The third case replaces the 7 characters of "k":"v"; calling record twice is fine
    // because both calls build the same text, so the position found in one fits the other.
    for (const auto& json : {record(""), std::string(R"({"type":"Session","id":"A","timestamp":1,"app":"q","data":{}})"),
                             record("Session").replace(record("Session").find(R"("k":"v")"), 7, R"("k":1)")})
        EXPECT_FALSE(decode(json)) << json;
    // An explicit null for the request timestamp is accepted, just like a missing one.
    EXPECT_TRUE(decode(record("Session", R"(,"request_timestamp":null)")));
    // One unreadable element fails the whole array, so the good Install record before it is not
    // returned either.
    EXPECT_FALSE(Foundation::JSONDecoder().decode<std::vector<StoredEvent>>("[" + record("Install") + "," + record("") + "]"));
}

TEST(StoredEventDeathTest, ReservedCustomNamesStop) {
    // Reading the raw value is what stops the program. Merely building a custom type with a
    // reserved name does not, as the assignment further down runs outside the expectation.
    ZAVE_EXPECT_FATAL(EventType::custom("Session").rawValue(), "You cannot use Session as a name for a custom event.");
    auto event = TavloTesting::sampleEvent("X");
    event.type = EventType::custom("Install");
    // Writing the event needs the raw value, so encoding meets the same stop.
    ZAVE_EXPECT_FATAL(encode(event), "You cannot use Install as a name for a custom event.");
}

TEST(Payloads, UserActionAndDebugEventWriteEveryMember) {
    auto session = Foundation::UUID();
    UserAction::Payload action{"tap", {{"k", JSONValue(1)}}, 12.5, session, Foundation::UUID(), std::nullopt, false, {}, 0};
    auto data = action.data();
    // Absent optionals still count: the missing last foreground session is written as null, so the
    // dictionary has 7 entries whatever is set.
    EXPECT_EQ(data.size(), 7u);
    EXPECT_EQ(data.at("seconds_from_session_start"), JSONValue(12.5));
    EXPECT_EQ(data.at("session_id"), JSONValue(session.uuidString()));
    EXPECT_TRUE(data.at("last_foreground_session_id").isNull());
    EXPECT_EQ(data.at("is_background_event"), JSONValue(false));

    // Raw severity 2 gives "Warning". The four empty optionals appear as null in the output, which
    // keeps the entry count at 11.
    DebugEvent::Payload debug{*severityFromRawValue(2), "m", "c", std::nullopt, std::nullopt, std::nullopt, std::nullopt, {}, "f.cpp", "fn", 9, {}, 0};
    auto debugData = debug.data();
    EXPECT_EQ(debugData.size(), 11u);
    EXPECT_EQ(debugData.at("severity"), JSONValue("Warning"));
    for (const char* key : {"domain", "code", "type", "description"}) EXPECT_TRUE(debugData.at(key).isNull()) << key;
    EXPECT_EQ(debugData.at("line"), JSONValue(9));
    // Raw values outside the known range, here 5 and -1, give no severity instead of being moved
    // to the nearest one.
    EXPECT_FALSE(severityFromRawValue(5));
    EXPECT_FALSE(severityFromRawValue(-1));

    UserInfoUpdated::Payload update{{}, {}, {"a.b"}, {}, {}, 0};
    // An empty key list is written as an empty array, not left out or made null.
    EXPECT_EQ(update.data().at("lost_keys"), JSONValue(JSONValue::Array{}));
    EXPECT_EQ(update.data().at("updated_keys"), JSONValue(JSONValue::Array{JSONValue("a.b")}));
}

TEST(SessionRecords, StoredFormCountsFrom2001) {
    Session session;
    // Interval 0 from the reference date must be stored as 0.0, which shows that the stored start
    // date does not count from 1970.
    session.startDate = Foundation::Date::timeIntervalSinceReferenceDate(0);
    auto json = *Foundation::JSONEncoder().encodeToString(session);
    EXPECT_EQ(json, R"({"duration":0.0,"id":")" + session.id.uuidString() + R"(","is_crashed":false,"session_data":{},"start_date":0.0})");
    // Neither a missing duration nor a missing crash flag gets a default when read; each text
    // leaves out one of them and the decoding has to fail.
    for (const char* missing : {R"({"id":"123E4567-E89B-12D3-A456-426614174000","start_date":0,"session_data":{},"is_crashed":false})",
                                R"({"id":"123E4567-E89B-12D3-A456-426614174000","start_date":0,"session_data":{},"duration":0})"})
        EXPECT_FALSE(Foundation::JSONDecoder().decode<Session>(std::string_view(missing))) << missing;
}

TEST(SessionRecords, EventDataKeepsFixedMembersAndAddsTheStorefront) {
    Session session;
    // A start event takes over the session's own id and the given timestamp unchanged, and its
    // data holds nothing but the subtype.
    SessionEvent start(SessionSubtype::start({session.id, 978307200}), {}, std::nullopt);
    EXPECT_EQ(start.id, session.id.uuidString());
    EXPECT_EQ(start.timestamp, 978307200);
    EXPECT_EQ(start.data, (JSONDictionary{{"subtype", JSONValue("session_start")}}));

    // The caller's data collides on purpose with fixed members. The fixed ones win, so duration
    // becomes 30.0 instead of 1 and subtype becomes session_end instead of "x", while the
    // unrelated k passes through.
    SessionEndPayload end{session.id, false, 30, {{"duration", JSONValue(1)}, {"subtype", JSONValue("x")}, {"storefront_id", JSONValue("mine")}, {"k", JSONValue(2)}}, Foundation::UUID(), 99};
    SessionEvent withoutStore(SessionSubtype::end(end), {}, std::nullopt);
    // With no storefront given, the caller's own storefront_id "mine" stays in place.
    EXPECT_EQ(withoutStore.data, (JSONDictionary{{"subtype", JSONValue("session_end")},
                                                 {"session_start_id", JSONValue(session.id.uuidString())},
                                                 {"crashed", JSONValue(false)},
                                                 {"duration", JSONValue(30.0)},
                                                 {"storefront_id", JSONValue("mine")},
                                                 {"k", JSONValue(2)}}));
    // An end event has its own id and points to its session through session_start_id, so the start
    // and end of one session do not share an id.
    EXPECT_EQ(withoutStore.id, end.id.uuidString());
    SessionEvent withStore(SessionSubtype::end(end), {}, Tavlo::Storefront{"143441", "USA"});
    // A known storefront overrides the caller's value: "mine" is replaced by "143441".
    EXPECT_EQ(withStore.data.at("storefront_id"), JSONValue("143441"));
    EXPECT_EQ(withStore.data.at("storefront_country_code"), JSONValue("USA"));
}

TEST(InstallRecords, DataLeavesOutUnknownOldVersions) {
    using Creation = Hestora::Hestora::Id::CreationType;
    InstallPayload fresh{false, Creation::justGenerated, Creation::readFromFile, std::nullopt, std::nullopt, "1.3", std::nullopt, {}, 5};
    // Unknown old versions have no key at all, whereas the unknown directory timestamp is written
    // as null. Code that reads these entries has to handle both forms of absence.
    EXPECT_EQ(fresh.data(), (JSONDictionary{{"installed_before_tavlo", JSONValue(false)},
                                            {"keychain_id_status", JSONValue("just_generated")},
                                            {"userdefault_id_status", JSONValue("read_from_file")},
                                            {"new_app_version", JSONValue("1.3")},
                                            {"document_directory_creation_timestamp", JSONValue()}}));
    // The copy keeps the id of the first payload; just the two old versions differ, so their keys
    // now have to appear.
    auto update = fresh;
    update.oldAppVersion = "1.2";
    update.oldBundleVersion = "12";
    InstallEvent event(update, {}, Tavlo::Storefront{"s", "c"});
    EXPECT_EQ(event.data.at("old_app_version"), JSONValue("1.2"));
    EXPECT_EQ(event.data.at("old_bundle_version"), JSONValue("12"));
    EXPECT_EQ(event.data.at("storefront_country_code"), JSONValue("c"));
    EXPECT_EQ(event.id, update.id.uuidString());
}

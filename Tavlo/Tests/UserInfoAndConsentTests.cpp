/*
 * Checks the stored user information and the consent rules, each through its own storage. A read
 * of the user information creates the record if there is none, from the earlier archive when one
 * exists, and updates are merged into it. The consent manager has to be started with a storage
 * first; its setters then save the record, which a later manager picks up. Tests empty the storage
 * or write the raw stored form themselves, so the outcome depends on nothing but the values shown.
 */
#include "Tavlo/Sources/Core/TrackingConsent/TrackingConsentManager.hpp"
#include "Tavlo/Sources/Core/UserInfo/UserInfoStore.hpp"
#include "Tavlo/Tests/TavloTestSupport.hpp"
#include "Tools/TestSupport/TestSupport.hpp"

#include "Platform/Foundation/Coding/KeyedArchive.hpp"
#include "Stovra/Sources/KVStorage/KVStorageJSON.hpp"
#include "Stovra/Sources/SecretsStorage/SecretsStorageJSON.hpp"

using Mornel::JSONValue;
using Tavlo::Tavlo::JSONDictionary;

namespace {
// Builds the earlier storage format, a keyed archive of a dictionary, for strings only. The
// conversion test needs other kinds of value and archives them itself.
Foundation::Data archive(const std::map<std::string, std::string>& dictionary) {
    return Foundation::Data(Foundation::KeyedArchiver::archivedData(dictionary));
}
} // namespace

TEST(UserInfoStore, FirstReadStoresAnEmptyRecord) {
    auto storage = TavloTesting::freshSecretsStorage();
    // This read also writes: the next lines find a record that nobody set.
    EXPECT_TRUE(Tavlo::userInfo(*storage).data.empty());
    auto stored = storage->get(Tavlo::tavloUserInfoKey);
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->data.empty());
    // Pins the exact stored text, so a change to the encoding that old records could not follow
    // shows up here.
    EXPECT_EQ(storage->get(Tavlo::tavloUserInfoKey.stringVersionKey()), R"({"data":{}})");
}

TEST(UserInfoStore, MigratesTheEarlierInformationWithExperimentsGrouped) {
    auto storage = TavloTesting::freshSecretsStorage();
    storage->set(archive({{"app_version", "1.2"}, {"experiment_color", "blue"}, {"experiment_size", "big"}}),
                 Tavlo::legacyUserInfoKey);
    // Keys that start with "experiment_" lose the prefix and move into one nested dictionary:
    // experiment_color becomes experiment.color. Other keys stay at the top level.
    EXPECT_EQ(Tavlo::userInfo(*storage).data,
              (JSONDictionary{{"app_version", JSONValue("1.2")},
                              {"experiment", JSONValue(JSONDictionary{{"color", JSONValue("blue")}, {"size", JSONValue("big")}})}}));
    EXPECT_TRUE(storage->get(Tavlo::legacyUserInfoKey)) << "the earlier item stays";
}

TEST(UserInfoStore, TheEarlierArchiveIsConvertedByTheTable) {
    using Foundation::ArchivedValue;
    ArchivedValue date;
    // Represents any archived kind that has no JSON counterpart, such as a date.
    date.kind = ArchivedValue::Kind::other;
    auto storage = TavloTesting::freshSecretsStorage();
    storage->set(Foundation::Data(Foundation::KeyedArchiver::archivedData(ArchivedValue::dictionary({
                     {"text", ArchivedValue::string("t")},
                     {"flag", ArchivedValue::flag(false)},
                     {"count", ArchivedValue::wholeNumber(-3)},
                     {"whole double", ArchivedValue::floatingNumber(42.0)},
                     {"huge double", ArchivedValue::floatingNumber(1e19)},
                     {"fraction", ArchivedValue::floatingNumber(2.5)},
                     {"nothing", ArchivedValue::null()},
                     {"list", ArchivedValue::array({ArchivedValue::wholeNumber(1), ArchivedValue::flag(true)})},
                     {"experiment_color", ArchivedValue::wholeNumber(2)},
                     {"nested", ArchivedValue::dictionary({{"inner", ArchivedValue::string("i")}})},
                 }))),
                 Tavlo::legacyUserInfoKey);
    // A double without a fraction becomes an integer, 42.0 to 42, if it fits. 1e19 is above the
    // largest signed 64-bit integer, about 9.22e18, so it stays a double. The experiment grouping
    // takes values of any kind, here the number 2, not just strings.
    EXPECT_EQ(Tavlo::userInfo(*storage).data,
              (JSONDictionary{{"text", JSONValue("t")},
                              {"flag", JSONValue(false)},
                              {"count", JSONValue(-3)},
                              {"whole double", JSONValue(42)},
                              {"huge double", JSONValue(1e19)},
                              {"fraction", JSONValue(2.5)},
                              {"nothing", JSONValue(nullptr)},
                              {"list", JSONValue(JSONValue::Array{JSONValue(1), JSONValue(true)})},
                              {"experiment", JSONValue(JSONDictionary{{"color", JSONValue(2)}})},
                              {"nested", JSONValue(JSONDictionary{{"inner", JSONValue("i")}})}}));

    // Elements and members of other kinds are left out; another kind alone has no value.
    EXPECT_EQ(Tavlo::jsonValue(ArchivedValue::array({date, ArchivedValue::string("kept")})),
              JSONValue(JSONValue::Array{JSONValue("kept")}));
    // The member is dropped but its dictionary stays, as an empty one.
    EXPECT_EQ(Tavlo::jsonValue(ArchivedValue::dictionary({{"when", date}})), JSONValue(JSONDictionary{}));
    EXPECT_EQ(Tavlo::jsonValue(date), std::nullopt);
}

TEST(UserInfoStore, UpdateMergesAndRepairsClean) {
    auto storage = TavloTesting::freshSecretsStorage();
    Tavlo::updateUserInfo(*storage, {{"a", JSONValue(0)}, {"b", JSONValue(2)}});
    // The update returns the full merged record, not just the change: `a` is replaced and `b`,
    // which was not passed, survives.
    EXPECT_EQ(Tavlo::updateUserInfo(*storage, {{"a", JSONValue(1)}}), (JSONDictionary{{"a", JSONValue(1)}, {"b", JSONValue(2)}}));

    Tavlo::updateUserInfo(*storage, {{"device_name", JSONValue("Phone")},
                                     {"device", JSONValue(JSONDictionary{{"name", JSONValue("Phone")}, {"type", JSONValue("x")}})}});
    // The name is held in two places, as a top-level key and inside `device`. Both must go, while
    // the rest of `device` is kept.
    Tavlo::deleteDeviceName(*storage);
    auto data = Tavlo::userInfo(*storage).data;
    EXPECT_FALSE(data.contains("device_name"));
    EXPECT_EQ(data.at("device"), JSONValue(JSONDictionary{{"type", JSONValue("x")}}));

    struct Case {
        JSONValue stored;
        JSONValue repaired;
    };
    for (const auto& [stored, repaired] : std::initializer_list<Case>{{JSONValue(42), JSONValue("42")},
                                                                      // A whole double reads back from storage as an integer.
                                                                      {JSONValue(123.0), JSONValue("123")},
                                                                      {JSONValue(1.5), JSONValue("1.5")},
                                                                      {JSONValue("7"), JSONValue("7")}}) {
        // The cases share one storage; each update overwrites the value repaired in the round
        // before. The last case shows that a string passes through unchanged.
        Tavlo::updateUserInfo(*storage, {{"bundle_version", stored}});
        Tavlo::ensureBundleVersionIsString(*storage);
        EXPECT_EQ(Tavlo::userInfo(*storage).data.at("bundle_version"), repaired) << stored.description();
    }
}

TEST(TrackingConsent, RulesFollowBothConsentsAndTheTwoLists) {
    struct Case {
        bool analytics;
        bool profiling;
        bool ordinary;
        bool profilingOnly;
        bool technical;
    };
    // An ordinary event needs either consent, a profiling-only event needs the profiling one, and
    // a technical event needs neither. With analytics alone, "ordinary" passes and "profiled" does
    // not.
    for (const auto& c : std::initializer_list<Case>{{true, true, true, true, true},
                                                     {false, true, true, true, true},
                                                     {true, false, true, false, true},
                                                     {false, false, false, false, true}}) {
        auto kv = TavloTesting::freshKVStorage();
        kv->remove(Tavlo::TrackingConsentManager::consentKey);
        auto manager = Tavlo::TrackingConsentManager::live();
        manager.start(kv);
        manager.setAnalyticsTrackingConsent(c.analytics);
        manager.setProfilingTrackingConsent(c.profiling);
        // "mine" is put on both lists on purpose: it must pass even with profiling refused, so the
        // technical list wins.
        manager.addProfilingOnlyEvents({"profiled", "mine"});
        manager.addTechnicalEvents({"mine"});
        EXPECT_EQ(manager.canTrackUserAction("ordinary"), c.ordinary);
        EXPECT_EQ(manager.canTrackUserAction("profiled"), c.profilingOnly);
        for (const char* technical : {"privacy_settings_updated", "asa_attribution", "mine"})
            EXPECT_EQ(manager.canTrackUserAction(technical), c.technical) << technical;
        // Reads the record from the storage rather than the manager, which shows that the setters
        // save what they are given.
        auto stored = kv->get(Tavlo::TrackingConsentManager::consentKey, Foundation::JSONDecoder());
        ASSERT_TRUE(stored);
        EXPECT_EQ(*stored, (Tavlo::TrackingConsentManager::TrackingConsent{c.analytics, c.profiling}));
    }
}

TEST(TrackingConsent, StartsFromTheStoredRecordOrAllowsEverything) {
    auto kv = TavloTesting::freshKVStorage();
    auto before = Tavlo::TrackingConsentManager::live();
    // Before start() even a technical event is refused, though it would need no consent
    // afterwards.
    EXPECT_FALSE(before.canTrackUserAction("privacy_settings_updated"));
    // Written under the full key, with the prefix the storage adds, to get past its typed setter.
    // The record has no profiling member, and "ordinary" is still allowed, so a missing member
    // does not count as a refusal.
    kv->userDefaults()->setObject(Foundation::PropertyListValue(Foundation::Data::fromString(R"({"analytics":false})")),
                                  "ZoKVStoragetavlo_tracking_consent");
    before.start(kv);
    EXPECT_TRUE(before.canTrackUserAction("ordinary"));
    kv->set(Tavlo::TrackingConsentManager::TrackingConsent{false, false}, Tavlo::TrackingConsentManager::consentKey,
            Foundation::JSONEncoder());
    // A new manager has no state from the first one; the refusal can only come from the stored
    // record.
    auto restarted = Tavlo::TrackingConsentManager::live();
    restarted.start(kv);
    EXPECT_FALSE(restarted.canTrackUserAction("ordinary"));
    EXPECT_EQ(Tavlo::technicalEventsFromString("asa_attribution"), Tavlo::TechnicalEvents::asaAttribution);
    // An unknown name gives an empty result instead of a default event.
    EXPECT_FALSE(Tavlo::technicalEventsFromString("other"));
}

TEST(TrackingConsentDeathTest, SettersBeforeStartStop) {
    // A setter has no storage to save to before start(), so it stops the program, while
    // canTrackUserAction merely answers no.
    ZAVE_EXPECT_FATAL(Tavlo::TrackingConsentManager::live().setAnalyticsTrackingConsent(false),
                      "TrackingConsentManager not started yet");
}

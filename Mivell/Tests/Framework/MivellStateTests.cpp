/*
 * Checks how the framework's state slice is stored as JSON, read back, compared, copied and
 * reached without knowing its concrete types. Most storage checks take a slice filled with
 * non-initial values, encode it, sometimes damage the JSON object, and decode it again. A recorder
 * listens meanwhile for sub-slices that fell back to their defaults. The later tests compare
 * addresses to prove that contents are shared or moved instead of copied, and expect the program
 * to stop when a value of the wrong type is set.
 */
#include "Mivell/Sources/Components/RemoteContents/RemoteContentsDispatchables.hpp"
#include "Mivell/Tests/Framework/FrameworkTestState.hpp"
#include "Platform/Foundation/Coding/JSONDecoder.hpp"
#include "Platform/Foundation/Coding/JSONEncoder.hpp"
#include "Platform/Foundation/Coding/JSONSerialization.hpp"
#include "Tools/TestSupport/TestSupport.hpp"

#include <set>

using namespace FrameworkTests;
using Foundation::AnyJSON;
namespace AppSetup = Mivell::Models::AppSetup;

namespace {

// On text that is no JSON object this records a failure and returns an empty object, so callers
// can go on indexing the result.
AnyJSON::Object jsonObject(std::string_view text) {
    auto parsed = Foundation::JSONSerialization::jsonObject(text);
    EXPECT_TRUE(parsed && parsed->objectValue()) << text;
    return parsed && parsed->objectValue() ? *parsed->objectValue() : AnyJSON::Object();
}

// A failed encoding is recorded here, and the caller still receives a text to work with.
std::string encode(const TestMivellState& state) {
    auto text = Foundation::JSONEncoder().encodeToString(state);
    EXPECT_TRUE(text.has_value());
    return text ? *text : std::string();
}

// Goes through text so that an edited object takes the same route as a stored state. The result is
// returned unchecked because callers also need to see failures.
Foundation::Decoded<TestMivellState> decode(const AnyJSON::Object& object) {
    return Foundation::JSONDecoder().decode<TestMivellState>(*Foundation::JSONSerialization::string(AnyJSON(object)));
}

// A slice with something other than its initial value in every sub-slice.
TestMivellState filledSlice() {
    // A new sub-slice needs a non-initial value here as well. The fallback test compares against
    // both this slice and a default one, and could not tell a kept value from a reset one if the
    // two were equal.
    TestMivellState s;
    s.analytics().userTrackingStatus = Hestora::IDFAAuthorizationStatus::authorized;
    s.authentication()._user = Mivell::Models::Authentication::User{{"u-1"}, false, true};
    s.authentication()._encryption = Mornel::LateInit<Mivell::Models::Authentication::Encryption>(
        Mivell::Models::Authentication::Encryption{"RSA2048PKCS1", "key-1", "public"});
    s.experiments()._experiments = std::vector<Mivell::ExperimentsState::Experiment>{{"paywall", 2}};
    s.experiments()._isBaselineUser = true;
    s.legal().termsOfService = Mivell::Models::Legal::TermsOfService{
        *Foundation::URL::string("https://legal.example.test/terms"), "3", Foundation::Date::timeIntervalSince1970(1700000000),
        "2", true, std::nullopt};
    s.secretMenu().isFABPinned = true;
    s.secretMenu().augurelBackendEndpoint = Mivell::SecretMenuState::AugurelBackendEndpoint::custom;
    s.secretMenu().customBackendURL = Foundation::URL::string("https://backend.example.test");
    s.secretMenu().mercantaEndpoint = Mivell::SecretMenuState::MercantaEndpoint::development("qa");
    s.remoteConfiguration().remoteConfiguration = TestSettings{"hi"};
    s.remoteConfiguration().lastRefreshed = Foundation::Date::timeIntervalSince1970(1700000100);
    // These names are not stored with the slice; they serve the tests on copying and publishing,
    // which rely on there being exactly two.
    s.remoteContents().resources.names = {"pose", "flow"};
    s.remoteContents().metadata = Mivell::Models::RemoteContents::Metadata{12, *Foundation::URL::string("https://c.example.test/12.json"), 1700000200, "en"};
    s.review().userPreference = Mivell::ReviewState::UserPreference::dislike;
    s.review().softTriggerCount = 4;
    s.userNotification().authorizationStatus = Mivell::UserNotificationState::AuthorizationStatus::authorized;
    // The order, badge before alert, gives the equality test something to reverse.
    s.userNotification().authorizationOptions = {Mivell::UserNotificationState::AuthorizationOption::badge,
                                                 Mivell::UserNotificationState::AuthorizationOption::alert};
    s.augurelRequestsState().additionalHeaders["X-Trace"] = "on";
    s.marketing().adNetworkCoarseValue = Mivell::MarketingState::CoarseConversionValue::high;
    s.marketing()._skanStrategy = Mivell::MarketingState::SKANStrategy::skan4;
    return s;
}

// Records the sub-slices that were replaced by their defaults.
class RecoveryRecorder {
public:
    // The handler is shared by the whole program and captures this object, so a recorder must be
    // alive before the decoding it observes. Only one should exist at a time, because destroying
    // either would reset the handler for both.
    RecoveryRecorder() {
        Mivell::SubSliceRecovery::setHandler([this](std::string_view key, Foundation::DecodingError::Kind, const Foundation::CodingPath&) {
            keys.emplace_back(key);
        });
    }
    // Resetting is required: a handler left behind would write into a destroyed recorder at the
    // next fallback.
    ~RecoveryRecorder() { Mivell::SubSliceRecovery::resetHandler(); }
    // Keeps reporting order and repeats, so a key reported twice would show.
    std::vector<std::string> keys;
};

} // namespace

TEST(MivellState, WritesExactlyTheElevenKeys) {
    // The expected names come from the slice's own list of coding keys. Comparing sets catches a
    // missing key as well as an extra one.
    const std::set<std::string> expected(Mivell::mivellStateCodingKeys.begin(), Mivell::mivellStateCodingKeys.end());
    // The default slice is included to show that a sub-slice is written even when it still has its
    // initial value.
    for (const TestMivellState& state : {TestMivellState(), filledSlice()}) {
        std::set<std::string> written;
        for (const auto& [key, value] : jsonObject(encode(state))) written.insert(key);
        EXPECT_EQ(written, expected);
    }
    // An unset remote configuration is written as an empty object, neither null nor left out.
    EXPECT_EQ(jsonObject(encode(TestMivellState()))["remoteConfiguration"], AnyJSON(AnyJSON::Object{}));
    // The default menu spells out its flags and endpoints, while the unset customBackendURL has no
    // member. mercantaEndpoint is an object with a type because some of its cases, such as
    // development("qa"), carry a value.
    EXPECT_EQ(jsonObject(encode(TestMivellState()))["secretMenu"],
              AnyJSON(jsonObject(R"({"isFABPinned":false,"isAnalyticsLoggerEnabled":false,
                  "augurelBackendEndpoint":"production","mercantaEndpoint":{"type":"production"}})")));
}

// Takes three round trips: a plain one, one with set-up metrics added, and one with the
// launch-only sub-slices changed. Each checks which parts return and which start from their
// initial value.
TEST(MivellState, ReadsBackEqualAndStartsTheUnpersistedFieldsAfresh) {
    TestMivellState original = filledSlice();
    auto decoded = decode(jsonObject(encode(original)));
    ASSERT_TRUE(decoded) << decoded.error().description();
    // The content container is read again from its file at each launch: only
    // the deployment's metadata is stored.
    TestMivellState expected = original;
    // The decoded slice has no container contents, so they are cleared in the expectation before
    // the whole slices are compared.
    expected.remoteContents().resources = {};
    EXPECT_EQ(*decoded, expected);
    const AnyJSON storedContents = jsonObject(encode(original))["remoteContents"];
    ASSERT_TRUE(storedContents.objectValue());
    std::set<std::string> contentKeys;
    for (const auto& [key, value] : *storedContents.objectValue()) contentKeys.insert(key);
    EXPECT_EQ(contentKeys, std::set<std::string>{"metadata"});

    // The set-up time line belongs to one launch: it is not stored.
    TestMivellState withMetrics = original;
    withMetrics.analytics().appSetupMetrics.customSteps["migration_1"].push_back(
        {AppSetup::Status::ready(), Foundation::Date::timeIntervalSince1970(1700000001)});
    // Only the tracking status is written, authorized as 3; the added migration step leaves no
    // trace in the JSON.
    EXPECT_EQ(jsonObject(encode(withMetrics))["analytics"], AnyJSON(AnyJSON::Object{{"userTrackingStatus", 3}}));
    auto withoutMetrics = decode(jsonObject(encode(withMetrics)));
    ASSERT_TRUE(withoutMetrics);
    // The original never had the step, so equality shows that decoding starts with empty metrics.
    EXPECT_EQ(withoutMetrics->analytics(), original.analytics());

    // From here original is changed only in parts that are not stored. Reading it back must give
    // their initial values: a default set-up state, version zero and a recipe provider that is not
    // present.
    original.appSetup().mivellStatuses.remoteConfiguration = AppSetup::Status::ready();
    original.forceUpdaterState().minRequiredBuildVersion = Mivell::SemanticVersion(9, 9, 9);
    original.appSetup().customSteps.insertOrAssign({"migration_1", AppSetup::StepCompletionSpeed::medium, AppSetup::Status::ready()});
    auto fresh = decode(jsonObject(encode(original)));
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->appSetup(), Mivell::AppSetupState());
    EXPECT_EQ(fresh->forceUpdaterState().minRequiredBuildVersion, Mivell::SemanticVersion::zero());
    EXPECT_TRUE(fresh->recipeProvider()._imageRecipeProvider.isNotPresent());
    // A stored sub-slice from the same round trip is still intact, so the resets above are not the
    // result of everything being lost.
    EXPECT_EQ(fresh->review(), original.review());
}

// Fault mended: one damaged framework sub-slice used to make the whole stored
// state undecodable; now that sub-slice takes its initial value, the others
// keep what was stored, and the key is reported.
TEST(MivellState, MissingNullOrDamagedSubSlicesFallBackOneByOne) {
    const AnyJSON::Object stored = jsonObject(encode(filledSlice()));
    const TestMivellState initial;
    const TestMivellState filled = filledSlice();
    // A key not named here is compared as marketing, so a new coding key needs its own line. For
    // remoteContents only the metadata is compared, because the container is never stored and
    // would always differ from the filled slice.
    auto sameSubSlice = [](const TestMivellState& a, const TestMivellState& b, std::string_view key) {
        if (key == "authentication") return a.authentication() == b.authentication();
        if (key == "analytics") return a.analytics() == b.analytics();
        if (key == "experiments") return a.experiments() == b.experiments();
        if (key == "legal") return a.legal() == b.legal();
        if (key == "secretMenu") return a.secretMenu() == b.secretMenu();
        if (key == "remoteConfiguration") return a.remoteConfiguration() == b.remoteConfiguration();
        if (key == "remoteContents") return a.remoteContents().metadata == b.remoteContents().metadata;
        if (key == "review") return a.review() == b.review();
        if (key == "userNotification") return a.userNotification() == b.userNotification();
        if (key == "augurelRequestsState") return a.augurelRequestsState() == b.augurelRequestsState();
        return a.marketing() == b.marketing();
    };
    // The two defaulted wrappers and the remote configuration read their
    // defaults as a matter of course; the others are reported.
    const std::set<std::string_view> silent = {"secretMenu", "marketing", "remoteConfiguration"};
    // An empty value means that the key is erased, which is a different input from a key that is
    // present and holds null.
    struct Damage { const char* name; std::optional<AnyJSON> value; };
    // Each round damages one key in one way, so the eleven keys and four kinds of damage give 44
    // decodings. The damaged sub-slice must equal the initial one and the ten others must equal
    // the filled one.
    for (std::string_view key : Mivell::mivellStateCodingKeys) {
        for (const Damage& damage : std::initializer_list<Damage>{{"missing", std::nullopt},
                                                                  {"null", AnyJSON(nullptr)},
                                                                  {"wrong shape", AnyJSON(AnyJSON::Array{AnyJSON(1)})},
                                                                  {"text", AnyJSON("broken")}}) {
            // Starts again from the intact object, so that damage does not add up over the rounds.
            AnyJSON::Object object = stored;
            if (damage.value) object.insert_or_assign(std::string(key), *damage.value);
            else object.erase(std::string(key));
            // Created before decoding to catch its reports, and destroyed at the end of the round
            // so that the next recorder starts empty.
            RecoveryRecorder recorder;
            auto decoded = decode(object);
            ASSERT_TRUE(decoded) << key << " " << damage.name;
            EXPECT_TRUE(sameSubSlice(*decoded, initial, key)) << key << " " << damage.name << " did not fall back";
            for (std::string_view other : Mivell::mivellStateCodingKeys) {
                if (other != key) {
                    EXPECT_TRUE(sameSubSlice(*decoded, filled, other)) << other << " lost with " << key;
                }
            }
            // The silent keys fall back as well but must report nothing. For the others exactly
            // one report is expected, even when the key is merely missing.
            const std::vector<std::string> expected = silent.count(key) ? std::vector<std::string>{}
                                                                        : std::vector<std::string>{std::string(key)};
            EXPECT_EQ(recorder.keys, expected) << key << " " << damage.name;
        }
    }
    // A damaged value inside a sub-slice counts as a damaged sub-slice.
    AnyJSON::Object object = stored;
    // Only the preference is invalid here; the stored softTriggerCount of 4 is still readable. It
    // is lost all the same, because the whole review returns to its initial value.
    object["review"].objectValue()->insert_or_assign("userPreference", AnyJSON("love"));
    RecoveryRecorder recorder;
    auto decoded = decode(object);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->review(), initial.review());
    EXPECT_EQ(recorder.keys, std::vector<std::string>{"review"});
}

// Falling back works per sub-slice and needs an object around it. A null in place of the whole
// slice therefore fails, although a null sub-slice is accepted.
TEST(MivellState, OnlyASliceThatIsNoObjectFails) {
    for (const char* json : {"[]", "\"mivell\"", "null", "3"}) {
        auto decoded = Foundation::JSONDecoder().decode<TestMivellState>(json);
        EXPECT_FALSE(decoded) << json;
    }
    // With all keys missing, each sub-slice falls back on its own, which adds up to a default
    // slice.
    auto empty = Foundation::JSONDecoder().decode<TestMivellState>("{}");
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty, TestMivellState());
}

TEST(MivellState, EqualityIgnoresRecipeProvidersAndOptionOrder) {
    TestMivellState a = filledSlice(), b = filledSlice();
    // Sets the provider to an empty pointer, which still differs from b, where it was never set.
    a.recipeProvider()._imageRecipeProvider = std::shared_ptr<Mivell::ImageRecipeProvider>();
    // The options go from badge, alert to alert, badge, and the next line adds a second badge. The
    // slices still compare equal, so neither order nor repeats count.
    std::reverse(b.userNotification().authorizationOptions.begin(), b.userNotification().authorizationOptions.end());
    b.userNotification().authorizationOptions.push_back(Mivell::UserNotificationState::AuthorizationOption::badge);
    EXPECT_EQ(a, b);
    // Counter-check: a difference in an ordinary field must still make the slices unequal.
    b.marketing().hasReceivedASAAttributionToken = true;
    EXPECT_NE(a, b);
}

TEST(MivellState, CopiesShareTheContentsUntilOneChanges) {
    TestMivellState a = filledSlice();
    TestMivellState b = a;
    // Read through as_const because asking a non-const slice for its contents is what may give it
    // a copy of its own. Equal addresses prove that both slices still share one object.
    EXPECT_EQ(&std::as_const(a).remoteContents().resources, &std::as_const(b).remoteContents().resources) << "copied on copy";
    // Writing through b separates it: b now has three names while a keeps its two.
    b.remoteContents().resources.names.push_back("more");
    EXPECT_EQ(std::as_const(a).remoteContents().resources.names.size(), 2u);
    EXPECT_NE(a, b);
}

TEST(MivellState, ReachedThroughTheAppStateWithoutItsTypes) {
    TestAppState app;
    app.mivell = filledSlice();
    const Vornic::State& plain = app;
    // Starts from the base class on purpose, as code that does not know the app's state type
    // would. The address check below shows that the result is the member itself, so no copy is
    // involved.
    const Mivell::InternalMivellState& internal = Mivell::InternalMivellState::from(plain);
    EXPECT_EQ(&internal, &app.mivell);
    EXPECT_EQ(internal.review().softTriggerCount, 4);
    EXPECT_TRUE(internal.anyRemoteConfiguration().hasRemoteConfiguration());
    EXPECT_EQ(internal.anyRemoteContents().anyMetadata()->deploymentId, 12);

    Mivell::RemoteContentsState<TestContainer> contents;
    contents.resources.names = {"only"};
    // Passed as a named value, contents is copied and must keep its own names.
    app.mivell.setAnyRemoteContents(contents);
    EXPECT_EQ(app.mivell.remoteContents().resources.names, std::vector<std::string>{"only"});
    EXPECT_EQ(contents.resources.names, std::vector<std::string>{"only"}) << "a value set by reference is kept";

    // Set as a temporary, the container is taken over, not copied.
    Mivell::RemoteContentsState<TestContainer> moved;
    moved.resources.names = {"handed", "over"};
    // Moving a vector hands over its buffer, while copying allocates another. An unchanged address
    // after the call thus proves that the names were moved all the way.
    const std::string* storage = moved.resources.names.data();
    app.mivell.setAnyRemoteContents(std::move(moved));
    EXPECT_EQ(app.mivell.remoteContents().resources.names, (std::vector<std::string>{"handed", "over"}));
    EXPECT_EQ(app.mivell.remoteContents().resources.names.data(), storage) << "copied";
}

// Publishing a container keeps the slice's metadata and prefetch outcome and
// hands the action's container to the state without copying it.
TEST(MivellState, APublishedContainerReplacesOnlyTheContainer) {
    TestAppState app;
    app.mivell = filledSlice();
    // Gives the prefetch outcome a non-default value, since losing an empty one would go
    // unnoticed.
    app.mivell.remoteContents().highPriorityURLResult = Mivell::MultipleCacheResult{{}, std::nullopt, {{"k", {{"a", "b"}}}}};
    // A separate copy stands for the earlier state, so the test can check afterwards that the
    // update left it alone.
    const auto before = std::make_shared<const TestAppState>(app);

    TestContainer published;
    published.names = {"new", "content"};
    // Has to be taken before the container is moved into the action, after which published no
    // longer owns the buffer.
    const std::string* storage = published.names.data();
    const auto action = std::make_shared<const Mivell::RemoteContents::UpdateTypedResourceContainer<TestContainer>>(
        std::move(published));
    // The action is const and shared, yet this call takes the container out of it to avoid a copy.
    // An action can therefore be applied only once.
    const Vornic::AnyState next = action->updatedState(before);
    const auto& after = static_cast<const TestAppState&>(*next).mivell.remoteContents();

    EXPECT_EQ(after.resources.names, (std::vector<std::string>{"new", "content"}));
    EXPECT_EQ(after.resources.names.data(), storage) << "copied on the way to the state";
    EXPECT_EQ(after.metadata, before->mivell.remoteContents().metadata);
    EXPECT_EQ(after.highPriorityURLResult, before->mivell.remoteContents().highPriorityURLResult);
    EXPECT_EQ(before->mivell.remoteContents().resources.names, (std::vector<std::string>{"pose", "flow"}))
        << "the earlier state was changed";
    // The container is already gone from the action, so a second application must stop the program
    // instead of publishing an emptied one.
    ZAVE_EXPECT_FATAL((void)action->updatedState(next), "A published container was published again");
}

// A wrong type is treated as a programming error and stops the program. The expected messages name
// the type that the slice needs, not the one it was given. Googletest runs suites whose names end
// in DeathTest before the others.
TEST(MivellStateDeathTest, WrongTypesStopTheProgram) {
    TestAppState app;
    ZAVE_EXPECT_FATAL(app.mivell.setAnyRemoteContents(Mivell::RemoteContentsState<OtherContainer>()),
                      "The newValue is not of type RemoteContentsState<TestContainer>");
    // Repeats the check with a named const value, since setting by reference and setting from a
    // temporary behave differently and both must reject the type.
    const Mivell::RemoteContentsState<OtherContainer> other;
    ZAVE_EXPECT_FATAL(app.mivell.setAnyRemoteContents(other),
                      "The newValue is not of type RemoteContentsState<TestContainer>");
    ZAVE_EXPECT_FATAL(app.mivell.setAnyRemoteConfiguration(Mivell::RemoteConfigurations<OtherContainer>()),
                      "The newValue is not of type RemoteConfigurations<TestSettings>");
    // One differing type argument is enough: the settings type matches here and only the container
    // does not.
    ZAVE_EXPECT_FATAL(app.setAnyMivell(Mivell::MivellState<TestSettings, OtherContainer>()),
                      "The newValue is not of type MivellState<TestSettings, TestContainer>");
    // A state without the framework's slice has nothing to refer to, so the lookup stops the
    // program.
    ZAVE_EXPECT_FATAL(Mivell::InternalMivellState::from(PlainState()), "State does not conform to AnyStateWithMivell");
}

/*
 * Checks how backend answers turn into typed values, and which malformed answers are refused. Most
 * set-up tests parse the recorded answer, change one member, write it back to text and decode it
 * twice: once with the app's own settings and once without them. Framework faults must fail both
 * forms, whereas a fault in the app's settings must fail only the typed one. Other tests cover
 * diagnostics in the log, round trips through encoding, links to legal texts and the smaller
 * responses.
 */
#include "App/Backend/Settings.hpp"
#include "Mivell/Sources/Common/Networking/Augurel/AugurelResponses.hpp"
#include "Mivell/Sources/Common/Networking/Augurel/SetupResponse.hpp"
#include "Mivell/Tests/Augurel/AugurelTestSupport.hpp"
#include "Platform/Foundation/Coding/JSONDecoder.hpp"
#include "Platform/Foundation/Coding/JSONEncoder.hpp"
#include "Platform/Foundation/Coding/JSONSerialization.hpp"
#include "Platform/Runtime/Log.hpp"
#include "Tools/TestSupport/Coding.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace Augurel = Mivell::Augurel;
using AugurelTests::recordedSetup;
using Foundation::AnyJSON;

namespace {



// Parses the recorded text anew on each call and returns the object by value, so a test may edit
// its copy without affecting the next row or test.
AnyJSON::Object recorded() { return *Foundation::JSONSerialization::jsonObject(recordedSetup)->objectValue(); }

// Edited objects go back to text so that they take the same path through the decoder as an answer
// from the backend.
std::string text(const AnyJSON::Object& object) { return *Foundation::JSONSerialization::string(AnyJSON(object)); }

using TestSupport::decode;
using TestSupport::encode;

using Typed = Augurel::SetupResponse<Backend::Settings>;

// The log lines written while `body` runs.
std::vector<std::string> logged(const std::function<void()>& body) {
    // Collects only lines of the category "augurel", so output from other parts cannot upset the
    // counts. The sink is a global setting and is reset at the end; a nested call would therefore
    // end the collection of the outer one.
    std::vector<std::string> lines;
    Runtime::Log::setSink([&](const Runtime::Log::Entry& entry) {
        if (entry.category == "augurel") lines.push_back(entry.message);
    });
    body();
    Runtime::Log::resetSink();
    return lines;
}

} // namespace

TEST(SetupResponse, ARecordedAnswerDecodesTypedAndUntyped) {
    auto typed = decode<Typed>(recordedSetup);
    ASSERT_TRUE(typed) << typed.error().description();
    const auto& m = typed->settings.mivellSettings;
    EXPECT_EQ(m.softTriggersFactor, 3);
    // The answer carries the integer 86400, which decodes into a floating-point field. The reverse
    // is refused: 2.5 does not fit an integer field.
    EXPECT_EQ(m.reviewMinTimeBetweenRequests, 86400.0);
    EXPECT_EQ(m.reviewShowNativePromptChance, 0.25);
    EXPECT_EQ(m.tosURL.absoluteString(), "https://zave.test/legal/terms");
    EXPECT_EQ(m.tavloTecnicalEvents, (std::vector<std::string>{"AppOpened", "SessionStarted"}));
    EXPECT_EQ(m.experiments, (std::map<std::string, std::int64_t>{{"onboarding_v2", 1}, {"paywall", 0}}));
    EXPECT_EQ(m.minRequiredBuildVersion, Mivell::SemanticVersion(2, 10, 3));
    EXPECT_EQ(m.skanStrategy, Augurel::SKANStrategy::skan3);
    // The backend sends the duration as the text "15", not as a number, and it becomes an
    // enumerator.
    EXPECT_EQ(typed->settings.appSettings.recommendedOnboardingDuration,
              Backend::Settings::RecommendedOnboardingDurationType::m15);
    EXPECT_EQ(typed->settings.appSettings.privacyBannerCloseButtonAlpha, 0.6);
    // The null version of the accepted terms decodes as an absent value, while the acknowledged
    // privacy notice keeps its text "6".
    EXPECT_EQ(typed->userModel, (Augurel::UserModel{"user-42", true, {"6"}, {std::nullopt}}));
    EXPECT_EQ(typed->legalNotifications, (Augurel::LegalNotifications{true, false}));

    auto untyped = decode<Augurel::AnySetupResponse>(recordedSetup);
    ASSERT_TRUE(untyped) << untyped.error().description();
    // Dropping the app's settings from the typed answer must leave the same content as decoding
    // without them from the start, so the two ways are compared member by member.
    auto dropped = typed->any();
    EXPECT_EQ(untyped->mivellSettings, dropped.mivellSettings);
    EXPECT_EQ(untyped->userModel, dropped.userModel);
    EXPECT_EQ(untyped->legalNotifications, dropped.legalNotifications);
}

TEST(SetupResponse, FrameworkSettingsKeysRequiredOptionalNullAndWrongTypes) {
    using Check = std::function<void(const Augurel::MivellRemoteConfiguration&)>;
    struct Row {
        const char* key;
        std::optional<AnyJSON> value;  // none: the key is removed
        bool decodes;
        Check check;
    };
    // An empty optional makes the loop erase the key, whereas AnyJSON(nullptr) leaves the key in
    // place with a JSON null. Both are tried because a decoder can treat them differently.
    auto remove = std::optional<AnyJSON>();
    // The two event lists and the strategy may be missing and then take a default: an empty list
    // or `old`. A present value of the wrong type is still refused, as is a strategy in other
    // letter case. The effective date is kept as plain text, so "not a date" decodes.
    const Row rows[] = {
        {"tavlo_technical_events", remove, true, [](auto& m) { EXPECT_TRUE(m.tavloTecnicalEvents.empty()); }},
        {"tavlo_technical_events", AnyJSON(nullptr), true, [](auto& m) { EXPECT_TRUE(m.tavloTecnicalEvents.empty()); }},
        {"tavlo_profiling_only_events", remove, true, [](auto& m) { EXPECT_TRUE(m.tavloProfilingOnlyEvents.empty()); }},
        {"tavlo_profiling_only_events", AnyJSON(AnyJSON::Array{1}), false, {}},
        {"skan_strategy", remove, true, [](auto& m) { EXPECT_EQ(m.skanStrategy, Augurel::SKANStrategy::old); }},
        {"skan_strategy", AnyJSON(nullptr), true, [](auto& m) { EXPECT_EQ(m.skanStrategy, Augurel::SKANStrategy::old); }},
        {"skan_strategy", AnyJSON("skan4"), true, [](auto& m) { EXPECT_EQ(m.skanStrategy, Augurel::SKANStrategy::skan4); }},
        {"skan_strategy", AnyJSON("SKAN4"), false, {}},
        {"skan_strategy", AnyJSON("skan5"), false, {}},
        {"max_requests_per_version", AnyJSON(2.5), false, {}},
        {"max_requests_per_version", AnyJSON("2"), false, {}},
        {"min_time_between_requests", AnyJSON(86400), true, [](auto& m) { EXPECT_EQ(m.reviewMinTimeBetweenRequests, 86400.0); }},
        {"review_show_native_prompt_chance", AnyJSON(1), true, [](auto& m) { EXPECT_EQ(m.reviewShowNativePromptChance, 1.0); }},
        {"__experiments__", AnyJSON(AnyJSON::Object{}), true, [](auto& m) { EXPECT_TRUE(m.experiments.empty()); }},
        {"__experiments__", remove, false, {}},
        {"__experiments__", AnyJSON(AnyJSON::Object{{"a", 1.5}}), false, {}},
        {"__is_testflight__", AnyJSON(nullptr), false, {}},
        {"__is_baseline__", remove, false, {}},
        {"__terms_of_service_url__", remove, false, {}},
        {"__terms_of_service_url__", AnyJSON(5), false, {}},
        {"__privacy_policy_url__", AnyJSON(""), false, {}},
        {"__min_required_build_version__", AnyJSON(2), false, {}},
        {"__terms_of_service_effective_date__", AnyJSON("not a date"), true,
         [](auto& m) { EXPECT_EQ(m.tosEffectiveDateString, "not a date"); }},
        {"__encryption_public_key__", remove, false, {}},
    };
    for (const auto& row : rows) {
        auto answer = recorded();
        // A reference into `answer`, so the edits below show up in the text written from it. A
        // copy here would leave every row testing the unchanged answer.
        auto& settings = *answer["settings"].objectValue();
        if (row.value) settings[row.key] = *row.value;
        else settings.erase(row.key);
        auto decoded = decode<Augurel::AnySetupResponse>(text(answer));
        ASSERT_EQ(decoded.has_value(), row.decodes) << row.key << " " << (decoded ? "" : decoded.error().description());
        // Rows that must be refused carry an empty function, and calling one would throw, hence
        // the second condition.
        if (decoded && row.check) row.check(decoded->mivellSettings);
        // The typed answer fails exactly where the untyped one does.
        EXPECT_EQ(decode<Typed>(text(answer)).has_value(), row.decodes) << row.key;
    }

    // An unknown strategy is refused where it stands, with its text.
    auto answer = recorded();
    (*answer["settings"].objectValue())["skan_strategy"] = AnyJSON("skan5");
    auto refused = decode<Augurel::AnySetupResponse>(text(answer));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().debugDescription, "Cannot initialize SKANStrategy from invalid String value skan5");
    using Key = Foundation::CodingKey;
    // The path runs from the outermost key to the failing one, which lets a reader of the error
    // find the value in the answer.
    EXPECT_EQ(refused.error().codingPath, (Foundation::CodingPath{Key::key("settings"), Key::key("skan_strategy")}));
}

TEST(SetupResponse, UserAndLegalMembersRequiredOptionalAndNull) {
    struct Row {
        const char* name;
        std::function<void(AnyJSON::Object&)> change;
        bool decodes;
    };
    // The return type is spelled out because a lambda with a deduced type would return a copy, and
    // the edits made through it would be lost.
    auto me = [](AnyJSON::Object& a) -> AnyJSON::Object& { return *a["me"].objectValue(); };
    // The notice object itself is required but the version inside it is optional, so an empty
    // object decodes and a missing one does not.
    const Row rows[] = {
        {"empty privacy notice", [&](auto& a) { me(a)["privacy_notice"] = AnyJSON(AnyJSON::Object{}); }, true},
        {"missing privacy notice", [&](auto& a) { me(a).erase("privacy_notice"); }, false},
        {"missing terms of service", [&](auto& a) { me(a).erase("terms_of_service"); }, false},
        {"staff flag as text", [&](auto& a) { me(a)["is_quillferner"] = AnyJSON("true"); }, false},
        {"missing unique id", [&](auto& a) { me(a).erase("unique_id"); }, false},
        {"missing legal notifications", [](auto& a) { a.erase("legal_notifications"); }, false},
        {"legal notifications without terms",
         [](auto& a) { a["legal_notifications"].objectValue()->erase("to_notify_terms_of_service"); }, false},
        {"settings as an array", [](auto& a) { a["settings"] = AnyJSON(AnyJSON::Array{}); }, false},
    };
    for (const auto& row : rows) {
        auto answer = recorded();
        row.change(answer);
        auto decoded = decode<Augurel::AnySetupResponse>(text(answer));
        EXPECT_EQ(decoded.has_value(), row.decodes) << row.name;
        EXPECT_EQ(decode<Typed>(text(answer)).has_value(), row.decodes) << row.name;
        // Only the row with the empty privacy notice gets here; its version must be absent and not
        // an empty string.
        if (decoded) {
            EXPECT_EQ(decoded->userModel.privacyNotice.lastAcknowledgedVersion, std::nullopt) << row.name;
        }
    }
    // An answer that is valid JSON but has an array at the top level is refused as well.
    EXPECT_FALSE(decode<Augurel::AnySetupResponse>("[]"));
}

TEST(SetupResponse, TheAppsSettingsFailOnlyTheTypedAnswerWithItsDiagnostic) {
    auto answer = recorded();
    // This key belongs to the app's settings, so just the typed form looks at it.
    answer["settings"].objectValue()->erase("instagram_url");
    std::vector<std::string> typedLines = logged([&] { EXPECT_FALSE(decode<Typed>(text(answer))); });
    ASSERT_EQ(typedLines.size(), 1u);
    // The diagnostic names the type that could not be decoded, Settings here and
    // MivellRemoteConfiguration further down, which tells whether the app's part or the
    // framework's part was at fault.
    EXPECT_TRUE(typedLines[0].starts_with("Cannot decode data into Settings: ")) << typedLines[0];
    EXPECT_NE(typedLines[0].find("instagram_url"), std::string::npos) << typedLines[0];
    // The expectation inside the lambda checks that decoding succeeds, the outer one that it logs
    // nothing.
    EXPECT_TRUE(logged([&] { EXPECT_TRUE(decode<Augurel::AnySetupResponse>(text(answer))); }).empty());

    auto broken = recorded();
    broken["settings"].objectValue()->erase("__is_baseline__");
    typedLines = logged([&] { EXPECT_FALSE(decode<Typed>(text(broken))); });
    ASSERT_EQ(typedLines.size(), 1u);
    EXPECT_TRUE(typedLines[0].starts_with("Cannot decode data into MivellRemoteConfiguration: ")) << typedLines[0];
    // Here the untyped form fails too, yet it writes no line: the diagnostic comes with the typed
    // form alone.
    EXPECT_TRUE(logged([&] { EXPECT_FALSE(decode<Augurel::AnySetupResponse>(text(broken))); }).empty());
}

TEST(SetupResponse, RoundTripsAreEqualAndWriteEveryFrameworkKey) {
    auto answer = recorded();
    auto& settings = *answer["settings"].objectValue();
    // Removes the keys that have defaults, so the checks below can show that encoding writes the
    // defaults out and does not leave the keys absent.
    for (auto key : {"tavlo_technical_events", "tavlo_profiling_only_events", "skan_strategy"}) settings.erase(key);
    auto typed = decode<Typed>(text(answer));
    ASSERT_TRUE(typed);

    auto written = encode(*typed);
    auto again = decode<Typed>(written);
    ASSERT_TRUE(again) << again.error().description() << "\n" << written;
    EXPECT_EQ(again->settings.mivellSettings, typed->settings.mivellSettings);
    EXPECT_EQ(again->settings.appSettings, typed->settings.appSettings);
    EXPECT_EQ(again->userModel, typed->userModel);
    EXPECT_EQ(again->legalNotifications, typed->legalNotifications);

    auto untyped = typed->any();
    // The untyped form has to survive its own round trip, although it no longer holds the app's
    // settings.
    auto untypedAgain = decode<Augurel::AnySetupResponse>(encode(untyped));
    ASSERT_TRUE(untypedAgain);
    EXPECT_EQ(untypedAgain->mivellSettings, untyped.mivellSettings);

    // Parsed back into an object so that single keys can be checked whatever order the encoder
    // wrote them in.
    auto object = *Foundation::JSONSerialization::jsonObject(encode(typed->settings.mivellSettings))->objectValue();
    EXPECT_EQ(object["tavlo_technical_events"], AnyJSON(AnyJSON::Array{}));
    EXPECT_EQ(object["tavlo_profiling_only_events"], AnyJSON(AnyJSON::Array{}));
    EXPECT_EQ(object["skan_strategy"], AnyJSON("old"));
    EXPECT_EQ(object["__min_required_build_version__"], AnyJSON("2.10.3"));
    // Of the 21 framework keys, 18 came with the shortened answer and the three erased above are
    // written from their defaults. A new framework setting changes this number.
    EXPECT_EQ(object.size(), 21u);
    // An absent version is left out.
    EXPECT_EQ(encode(Augurel::PrivacyNotice{}), "{}");
}

TEST(SetupResponse, LegalTextsAreLinkedOnlyOverHTTPS) {
    struct Row {
        const char* url;
        bool linked;
    };
    // Each of these texts decodes as a URL, even the relative path and the script address, but a
    // link is offered only for the https one.
    for (auto [url, linked] : std::initializer_list<Row>{{"https://zave.test/legal/terms", true},
                                                         {"http://zave.test/legal/terms", false},
                                                         {"javascript:alert(1)", false},
                                                         {"ftp://zave.test/terms", false},
                                                         {"/legal/terms", false}}) {
        auto answer = recorded();
        (*answer["settings"].objectValue())["__terms_of_service_url__"] = AnyJSON(url);
        (*answer["settings"].objectValue())["__privacy_policy_url__"] = AnyJSON(url);
        auto decoded = decode<Augurel::AnySetupResponse>(text(answer));
        // Decoding must succeed for every row: the scheme decides when a link is asked for, and an
        // unsuitable address does not make the whole answer fail.
        ASSERT_TRUE(decoded) << url;
        EXPECT_EQ(decoded->mivellSettings.termsOfServiceLink().has_value(), linked) << url;
        EXPECT_EQ(decoded->mivellSettings.privacyNoticeLink().has_value(), linked) << url;
        // The answer itself is kept as sent.
        EXPECT_EQ(decoded->mivellSettings.tosURL.absoluteString(), url);
    }
}

TEST(AugurelResponses, EstimateAdNetworkAndExperimentsDecode) {
    // A missing estimate and a null one both decode as absent, and the integer 3 is accepted as
    // 3.0.
    EXPECT_EQ(decode<Augurel::LTVEstimateResponse>("{}")->estimate, std::nullopt);
    EXPECT_EQ(decode<Augurel::LTVEstimateResponse>(R"({"estimate":null})")->estimate, std::nullopt);
    EXPECT_EQ(decode<Augurel::LTVEstimateResponse>(R"({"estimate":3})")->estimate, 3.0);
    // An absent value is left out of the written object, not written as null.
    EXPECT_EQ(encode(Augurel::LTVEstimateResponse{}), "{}");

    using Coarse = Mivell::Models::Augurel::AdNetwork::CoarseConversionValue;
    EXPECT_EQ(*decode<Augurel::AdNetworkResponse>("{}"), (Augurel::AdNetworkResponse{std::nullopt, std::nullopt}));
    EXPECT_EQ(*decode<Augurel::AdNetworkResponse>(R"({"coarse_value":"medium"})"),
              (Augurel::AdNetworkResponse{std::nullopt, Coarse::medium}));
    EXPECT_EQ(*decode<Augurel::AdNetworkResponse>(R"({"conversion_value":12,"coarse_value":"high"})"),
              (Augurel::AdNetworkResponse{12, Coarse::high}));
    // The match is exact in letter case, so "Medium" is refused although "medium" decodes above.
    auto unknownCoarse = decode<Augurel::AdNetworkResponse>(R"({"coarse_value":"Medium"})");
    ASSERT_FALSE(unknownCoarse);
    EXPECT_EQ(unknownCoarse.error().debugDescription,
              "Cannot initialize CoarseConversionValue from invalid String value Medium");
    // The path has one element because this response is decoded at the top level, with no
    // enclosing key.
    EXPECT_EQ(unknownCoarse.error().codingPath, Foundation::CodingPath{Foundation::CodingKey::key("coarse_value")});
    EXPECT_FALSE(decode<Augurel::AdNetworkResponse>(R"({"conversion_value":2.5})"));
    // The text is compared exactly and so depends on the encoder's key order: "coarse_value" comes
    // before "conversion_value", although the members are given the other way round.
    EXPECT_EQ(encode(Augurel::AdNetworkResponse{12, Coarse::low}), R"({"coarse_value":"low","conversion_value":12})");
    EXPECT_EQ(encode(Augurel::AdNetworkResponse{}), "{}");

    // The names stand in reverse alphabetical order to show that the list keeps the order of the
    // answer. Empty countries and segments are allowed, and so is an empty description.
    auto list = decode<std::vector<Augurel::Experiment>>(
        R"([{"name":"b","description":"d","min_build_number":300,"available_countries":[],"segments":[]},
            {"name":"a","description":"","min_build_number":1,"available_countries":["IT"],
             "segments":[{"name":"control","weight":1},{"name":"test","weight":0.5}]}])");
    ASSERT_TRUE(list) << list.error().description();
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ((*list)[0].name, "b");
    EXPECT_EQ((*list)[1].segments[0].weight, 1.0);
    EXPECT_EQ((*list)[1].segments[1].name, "test");
    // Compares the written texts: encoding, decoding and encoding again must give the same result
    // as encoding once.
    EXPECT_EQ(encode(*decode<std::vector<Augurel::Experiment>>(encode(*list))), encode(*list));

    // One fault each: no description, a build number that is not whole, and a segment without its
    // weight. A fault deep inside one element makes the whole list fail.
    for (const char* broken : {R"([{"name":"a","min_build_number":1,"available_countries":[],"segments":[]}])",
                               R"([{"name":"a","description":"","min_build_number":1.5,"available_countries":[],"segments":[]}])",
                               R"([{"name":"a","description":"","min_build_number":1,"available_countries":[],"segments":[{"name":"s"}]}])"})
        EXPECT_FALSE(decode<std::vector<Augurel::Experiment>>(broken)) << broken;
}

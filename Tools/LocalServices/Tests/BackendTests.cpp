/*
 * Sends signed requests to a local backend and checks its answers, the user state it keeps and the
 * error codes of its refusals. The fixture's service, reached through local(), serves the Backend
 * tests, with callBackend for a whole exchange and backendRequest where a test must alter or
 * resend the signed request itself. Tests that need a state file or a movable clock start a
 * service of their own and sign again for its address. Inside a test the order of calls matters,
 * since users, acknowledgements and used request ids persist from one call to the next.
 */
#include "Tools/LocalServices/Tests/ServicesTestSupport.hpp"

#include "Platform/Crypto/Crypto.hpp"

#include <atomic>
#include <chrono>

using namespace ServicesTesting;
using LocalServices::Service;
using Json = nlohmann::json;

namespace {

class Backend : public ServicesTest {};

TEST_F(Backend, SetupAnswersTheSignedClientWithSettingsUserAndLegalState) {
    const auto answer = callBackend(call());
    // Stops the test here on a refusal: setup is const below, and indexing a const Json by a key
    // it lacks is undefined.
    ASSERT_EQ(answer.status, 200) << answer.body;
    const Json setup = answer.json();
    const Json& settings = setup["settings"];
    for (const char* key : {"soft_trigger_factor", "hard_trigger_factor", "max_requests_per_version",
                            "min_time_between_requests", "review_skip_survey", "review_show_native_prompt_chance",
                            "__terms_of_service_version__", "__terms_of_service_url__",
                            "__terms_of_service_effective_date__", "__privacy_policy_version__", "__privacy_policy_url__",
                            "__is_testflight__", "__is_baseline__", "__experiments__", "__min_required_build_version__",
                            "__encryption_algorithm__", "__encryption_key_id__", "__encryption_public_key__",
                            "instagram_url", "recommended_onboarding_duration", "is_tracking_consent_enabled"})
        EXPECT_TRUE(settings.contains(key)) << key;
    EXPECT_EQ(settings["__encryption_algorithm__"], "RSA2048PKCS1");
    EXPECT_EQ(settings["__experiments__"].size(), 2u);
    EXPECT_EQ(setup["me"]["privacy_notice"], Json::object());
    // The extra parentheses keep the commas inside the braces from being read as further macro
    // arguments.
    EXPECT_EQ(setup["legal_notifications"], (Json{{"to_notify_privacy_policy", false}, {"to_notify_terms_of_service", false}}));

    // The same device is the same user; another device is another.
    const std::string id = setup["me"]["unique_id"];
    EXPECT_EQ(callBackend(call()).json()["me"]["unique_id"], id);
    // A call without from() comes from KC-1, the id StaffPathsNeedAStaffUser switches on and off,
    // so KC-2 is a second device.
    EXPECT_NE(callBackend(call().from("KC-2")).json()["me"]["unique_id"], id);
    // The extra headers of the app's state arrive with the request.
    callBackend(call().withFixed({{"Campaign", "spring"}}));
    EXPECT_EQ(local().received(Service::backend).back().header("Campaign"), "spring");
}

// Runs one user through a sequence of legal changes, then through experiments and deletion. The
// steps share that user, so each row's expectation depends on the rows above it, and moving or
// removing a row changes what the later ones should see.
TEST_F(Backend, LegalAndStaffPathsChangeTheUsersState) {
    struct Step {
        const char* method;
        const char* path;
        const char* body;
        const char* accepted; // terms the user last accepted afterwards ("" none)
        bool notifyTerms;
        bool notifyPrivacy;
    };
    // The staff PUT on terms puts the user back to version "1" and raises the notice, and
    // accepting "2" clears it again. The staff PUT on privacy raises just the privacy notice,
    // leaving the accepted terms at "2". The DELETE on terms empties the accepted version without
    // raising a notice, which is why the next row expects "" together with a privacy notice.
    const Step steps[] = {
        {"POST", "/v2/users/legal", R"({"privacy_policy":{"version":"2"},"terms_of_service":{"version":"2"}})", "2", false, false},
        {"PUT", "/v2/secret/terms_of_service", "{}", "1", true, false},
        {"POST", "/v2/users/terms_of_service", R"({"version":"2","accepted":true})", "2", false, false},
        {"PUT", "/v2/secret/privacy_notice", "{}", "2", false, true},
        {"POST", "/v2/users/privacy_notice", R"({"version":"2"})", "2", false, false},
        {"DELETE", "/v2/secret/terms_of_service", "", "", false, false},
        {"PUT", "/v2/secret/privacy_notice", "{}", "", false, true},
        {"DELETE", "/v2/secret/privacy_notice", "", "", false, false},
    };
    for (const auto& step : steps) {
        const auto answer = callBackend(call(step.method, step.path, step.body));
        ASSERT_EQ(answer.status, 200) << step.path << " " << answer.body;
        const Json setup = answer.json();
        const Json terms = setup["me"]["terms_of_service"];
        // value() falls back to "" when the key is absent, so terms that were reset compare equal
        // to the "" in the table.
        EXPECT_EQ(terms.value("last_accepted_version", ""), step.accepted) << step.path;
        EXPECT_EQ(setup["legal_notifications"]["to_notify_terms_of_service"], step.notifyTerms) << step.path;
        EXPECT_EQ(setup["legal_notifications"]["to_notify_privacy_policy"], step.notifyPrivacy) << step.path;
    }
    // The last step reset the privacy notice: nothing is acknowledged.
    EXPECT_EQ(callBackend(call()).json()["me"]["privacy_notice"], Json::object());

    const auto experiments = callBackend(call("GET", "/v2/secret/experiments"));
    ASSERT_EQ(experiments.status, 200);
    EXPECT_EQ(experiments.json()[0]["name"], "onboarding_length");
    EXPECT_EQ(experiments.json()[0]["segments"].size(), 2u);
    const auto changed = callBackend(call("PUT", "/v2/secret/experiments", R"({"home_layout":1})"));
    EXPECT_EQ(changed.json()["settings"]["__experiments__"]["home_layout"], 1);

    const std::string before = callBackend(call()).json()["me"]["unique_id"];
    const auto deleted = callBackend(call("DELETE", "/v2/secret/users"));
    ASSERT_EQ(deleted.status, 200);
    // Deleting answers with a setup for a new user. The call after it must return that same new
    // id, which shows the replacement was stored and not made up for one answer.
    EXPECT_NE(deleted.json()["me"]["unique_id"], before);
    EXPECT_EQ(callBackend(call()).json()["me"]["unique_id"], deleted.json()["me"]["unique_id"]);
}

TEST_F(Backend, EstimateAndMarketingAnswers) {
    EXPECT_EQ(callBackend(call("GET", "/v2/rpft-estimate")).json(), (Json{{"estimate", 12.5}}));
    local().setEstimate(std::nullopt);
    // Without an estimate the answer is an empty object, not a null "estimate" field.
    EXPECT_EQ(callBackend(call("GET", "/v2/rpft-estimate")).json(), Json::object());
    EXPECT_EQ(callBackend(call("GET", "/v2/marketing/skan")).json(), (Json{{"conversion_value", 12}, {"coarse_value", "medium"}}));
    const auto reengaged = callBackend(call("POST", "/v2/marketing/re-engage",
                                             R"({"campaign_id":"c1","revanel_user_id":"r1","checksum":"abc"})"));
    ASSERT_EQ(reengaged.status, 200);
    EXPECT_TRUE(reengaged.json().contains("settings"));
}

// Signs the URL text as it is, without turning "https://" into "http://".
Headers signedOverSecureURL() {
    // The id and time must be well formed, or the request would be refused with 604, 606 or 602
    // before the signatures are compared.
    const std::string id = Foundation::UUID().uuidString();
    const std::string time = std::to_string(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count());
    // The two colons enclose the empty body of a setup call, matching the layout signedText
    // builds. The scheme is then the one difference from the text the service signs.
    const std::string text = services().baseURL(Service::backend) + "/v2/users/setup::" + time + ":" + id;
    // SHA-512 gives 128 hex digits. The protocol header is not replaced by this function, so it
    // must name Sha512 for the length to fit and the answer to be 603 and not 606.
    const auto mac = Crypto::hmacSHA512(Crypto::bytesOf(text), Crypto::bytesOf(signingKey));
    return {{"Kestrin-Timestamp", time},
            {"Kestrin-Request-Id", id},
            {"Kestrin-Signature", Crypto::hexString(std::span(mac.data(), mac.count()))}};
}

// Sends one request per refusal rule and expects its particular code. A change made after signing
// usually spoils the signature too, so the codes also pin the order of the checks in
// SignatureCheck.
TEST_F(Backend, RefusesWhatAStrictPeerRefuses) {
    const auto tenMinutesAgo = std::to_string(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count() -
        600000);
    struct Case {
        const char* name;
        BackendCall call;
        int status;
        // 0 would skip the look at the body.
        int errorCode;
    };
    // The old timestamp, the lower-case id and the Md5 protocol expect 602, 604 and 605, not 603,
    // because those checks come before the HMAC. Header changes through withFixed leave the
    // signature valid, as the signed text holds just the URL, body, timestamp and request id; such
    // a request is refused for the header itself.
    const Case cases[] = {
        {"another key", call().signedWith("not-the-key"), 400, 603},
        {"the https URL signed", call().afterSigningChange(signedOverSecureURL()), 400, 603},
        {"no signature", call().afterSigningChange({{"Kestrin-Signature", std::nullopt}}), 400, 606},
        {"unknown protocol", call().afterSigningChange({{"Kestrin-Protocol", "Md5"}}), 400, 605},
        {"lower-case request id", call().afterSigningChange({{"Kestrin-Request-Id", "5b0e6c2d-3f8a-4e1b-9c7d-2a6f8e4b1c3d"}}), 400, 604},
        {"an old timestamp", call().afterSigningChange({{"Kestrin-Timestamp", tenMinutesAgo}}), 400, 602},
        {"no Locale", call().withFixed({{"Locale", std::nullopt}}), 400, 1001},
        {"no IDFA", call().withFixed({{"IDFA", std::nullopt}}), 400, 1001},
        {"a strange Is-Old-User", call().withFixed({{"Is-Old-User", "maybe"}}), 400, 1002},
        {"another app", call().withFixed({{"Qfx-Id", "other-app"}}), 400, 1002},
        {"Language against Locale", call().withFixed({{"Language", "fr"}}), 400, 1004},
        {"a body that is not JSON", call("POST", "/v2/users/legal", "version=2"), 400, 904},
        {"an unknown legal version", call("POST", "/v2/users/terms_of_service", R"({"version":"7","accepted":true})"), 400, 904},
        {"terms not accepted", call("POST", "/v2/users/terms_of_service", R"({"version":"2","accepted":false})"), 400, 904},
        {"an unknown experiment", call("PUT", "/v2/secret/experiments", R"({"nope":1})"), 400, 400},
    };
    for (const auto& c : cases) {
        const auto answer = callBackend(c.call);
        EXPECT_EQ(answer.status, c.status) << c.name << ": " << answer.body;
        if (c.errorCode) {
            EXPECT_EQ(answer.json()["error_code"], c.errorCode) << c.name;
            EXPECT_TRUE(answer.json()["message"].is_string()) << c.name;
        }
    }
    // Each request is recorded with the answer it got.
    const auto received = local().received(Service::backend);
    // Must be an assertion, since the loop below indexes cases by the position in received. It
    // also needs a record that was empty when the test began.
    ASSERT_EQ(received.size(), std::size(cases));
    for (std::size_t i = 0; i < received.size(); ++i) EXPECT_EQ(received[i].status, cases[i].status) << cases[i].name;
}

TEST_F(Backend, ATamperedOrRepeatedRequestIsRefused) {
    auto tampered = backendRequest(call("POST", "/v2/users/privacy_notice", R"({"version":"2"})"));
    // Replaces the body after signing: the signature still covers version "2", so the HMAC over
    // "3" differs.
    tampered.httpBody = Foundation::Data::fromString(R"({"version":"3"})");
    EXPECT_EQ(perform(tampered).json()["error_code"], 603);

    const auto request = backendRequest(call());
    EXPECT_EQ(perform(request).status, 200);
    // An unchanged resend carries the same request id, and a valid signature does not help it: the
    // id was recorded when the first copy was accepted.
    const auto again = perform(request);
    EXPECT_EQ(again.status, 400);
    EXPECT_EQ(again.json()["error_code"], 601);
}

TEST_F(Backend, StaffPathsNeedAStaffUser) {
    local().setStaff("KC-1", false);
    for (const auto& [method, path] : {std::pair{"GET", "/v2/secret/experiments"}, {"DELETE", "/v2/secret/users"},
                                       {"PUT", "/v2/secret/terms_of_service"}}) {
        // method is a char pointer here, so it is turned into a string to compare the text and not
        // the address. The PUT gets a JSON body so that 403 can be put down to the missing staff
        // right.
        const auto answer = callBackend(call(method, path, std::string(method) == "PUT" ? "{}" : ""));
        EXPECT_EQ(answer.status, 403) << path;
    }
    // Setting the flag back is enough to open the path again, so the refusals above came from the
    // flag and nothing else.
    local().setStaff("KC-1", true);
    EXPECT_EQ(callBackend(call("GET", "/v2/secret/experiments")).status, 200);
}

// Starts a service twice on one state file and expects the same user id both times. The first
// service is gone when its pass through the loop ends, so the id can reach the second one just
// through the file.
TEST_F(Backend, UsersSurviveARestartWithAStateFile) {
    // The random part of the name makes the first run begin without a file and keeps parallel runs
    // apart.
    const auto file = std::filesystem::temp_directory_path() / ("zave-users-" + Foundation::UUID().uuidString() + ".json");
    std::string id;
    for (int run = 0; run < 2; ++run) {
        LocalServices::Options options;
        options.kestrinKey = signingKey;
        options.qfxID = "zave-test";
        options.stateFile = file;
        options.deployments = {};
        auto own = LocalServices::Services::start(options);
        ASSERT_TRUE(own);
        auto request = backendRequest(call());
        // backendRequest signed for the fixture's service. Host and port are part of the signed
        // text, so changing the URL alone would give 603, and the headers that follow replace the
        // old ones.
        request.url = *Foundation::URL::string(own->baseURL(Service::backend) + "/v2/users/setup");
        // Re-sign for this service's address.
        for (const auto& [name, value] : Tavlo::kestrinHeaders(request.url, std::nullopt, Foundation::Date::now(),
                                                               Foundation::UUID().uuidString(), signingKey))
            request.setValue(value, name);
        const auto answer = perform(request, trusting(*own));
        ASSERT_EQ(answer.status, 200) << answer.body;
        // The first pass stores the id and the second compares with it.
        if (run == 0) id = answer.json()["me"]["unique_id"];
        else EXPECT_EQ(answer.json()["me"]["unique_id"], id);
    }
    // The mask limits the comparison to the permission bits: the file must be readable and
    // writable by its owner and closed to group and others.
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    std::filesystem::remove(file);
}

// Drives the service by a clock the test moves, so the edge of the window can be hit to the
// millisecond without waiting. One signed request is sent four times, and its answer changes with
// the clock and with its id having been used.
TEST(LocalServicesClock, TimestampsAreJudgedByTheServicesClock) {
    // Shared with the lambda, which keeps the value alive as long as the service holds the
    // callback, and atomic because the service may read it on another thread.
    auto now = std::make_shared<std::atomic<std::int64_t>>(1780272000000);
    LocalServices::Options options;
    options.kestrinKey = signingKey;
    options.qfxID = "zave-test";
    options.deployments = {};
    options.maxClockSkew = std::chrono::minutes(5);
    options.nowMilliseconds = [now] { return now->load(); };
    auto own = LocalServices::Services::start(options);
    ASSERT_TRUE(own);
    auto ownSession = trusting(*own);

    auto request = backendRequest(call());
    request.url = *Foundation::URL::string(own->baseURL(Service::backend) + "/v2/users/setup");
    // Signed at the instant the clock shows, given here in seconds: 1780272000 s is 1780272000000
    // ms. The real time would lie outside the five minutes on nearly any day.
    for (const auto& [name, value] : Tavlo::kestrinHeaders(request.url, std::nullopt, Foundation::Date::timeIntervalSince1970(1780272000),
                                                           Foundation::UUID().uuidString(), signingKey))
        request.setValue(value, name);
    EXPECT_EQ(perform(request, ownSession).status, 200);
    EXPECT_EQ(perform(request, ownSession).json()["error_code"], 601);
    // Once the signed time is out of the window, the same request is refused as
    // too skewed, whether or not its id is still remembered.
    *now += 5 * 60 * 1000 + 1;
    EXPECT_EQ(perform(request, ownSession).json()["error_code"], 602);
    *now -= 15 * 60 * 1000;
    EXPECT_EQ(perform(request, ownSession).json()["error_code"], 602);
}

// Options left at their defaults carry no key, and start must then return nothing instead of a
// running service.
TEST(LocalServicesStart, NeedsASigningKey) { EXPECT_FALSE(LocalServices::Services::start({})); }

} // namespace

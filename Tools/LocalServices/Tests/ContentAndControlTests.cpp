/*
 * Tests the content service's metadata and documents, the faults that can be injected into a
 * service, the control path that scripts them over HTTP, and the settings file written for the
 * app. Requests go through three small helpers: get builds one, metadata adds the app's usual
 * headers, and control adds the token. Published deployments, injected faults and the record of
 * received requests are state of the running service, so later lines of a test build on earlier
 * ones until reset() clears the faults and the record.
 */
#include "Tools/LocalServices/Tests/ServicesTestSupport.hpp"

#include "Platform/Foundation/System/Bundle.hpp"

#include <chrono>
#include <fstream>

using namespace ServicesTesting;
using LocalServices::Fault;
using LocalServices::Service;
using Json = nlohmann::json;

namespace {

Foundation::URLRequest get(const std::string& address, const Headers& headers = {}) {
    // The address must parse, as the result is dereferenced unchecked.
    Foundation::URLRequest request(*Foundation::URL::string(address));
    for (const auto& [name, value] : headers)
        if (value) request.setValue(*value, name);
    return request;
}

Answer metadata(const std::string& path, const Headers& headers) {
    Headers all = {{"Qfx-Id", "zave-test"}, {"Language", "en"}, {"Locale", "US"}, {"Build", "42"}};
    // The caller's headers win over the defaults. Passing {"Qfx-Id", nullopt} therefore removes
    // that default, which is how the refusal table tests a missing header.
    for (const auto& [name, value] : headers) all[name] = value;
    return perform(get(services().baseURL(Service::content) + path, all));
}

class Content : public ServicesTest {};

// Adds a second deployment and checks which one each kind of request is sent to, then follows the
// returned link and compares the document itself.
TEST_F(Content, MetadataNamesTheDeploymentAndItsDocument) {
    LocalServices::Deployment second;
    second.id = 2;
    second.languages = {"en", "fr"};
    second.content.poses = 40;
    second.content.sequences = 100;
    second.content.seed = 7;
    // Added without being published, so the production rows still expect deployment 1 until
    // publish(2) near the end.
    local().addDeployment(second, false);
    local().publishForTag("qa", 2);

    struct Case {
        const char* name;
        const char* path;
        Headers headers;
        std::int64_t deployment;
        const char* language;
    };
    // Deployment 1 has no French, so a request for it falls back to "en"; the same header on the
    // tagged deployment gives "fr". An unknown tag falls back to deployment 1 without an error,
    // while the Deployment header picks 2 even though it is not published.
    const Case cases[] = {
        {"production", "/public/data", {}, 1, "en"},
        {"a language the deployment lacks", "/public/data", {{"Language", "fr"}}, 1, "en"},
        {"development with its tag", "/public/development", {{"Tag", "qa"}, {"Language", "fr"}}, 2, "fr"},
        {"development with an unknown tag", "/public/development", {{"Tag", "nightly"}}, 1, "en"},
        {"a forced deployment", "/public/data", {{"Deployment", "2"}}, 2, "en"},
    };
    for (const auto& c : cases) {
        const auto answer = metadata(c.path, c.headers);
        ASSERT_EQ(answer.status, 200) << c.name << ": " << answer.body;
        const Json meta = answer.json();
        EXPECT_EQ(meta["deployment_id"], c.deployment) << c.name;
        EXPECT_EQ(meta["language"], c.language) << c.name;
        EXPECT_TRUE(meta["timestamp"].is_number()) << c.name;
        const auto document = perform(get(meta["json_url"].get<std::string>()));
        ASSERT_EQ(document.status, 200) << c.name;
        const auto options = c.deployment == 2 ? second.content : services().options().deployments.front().content;
        // Built by the same generator from the same options, so an English document must match
        // byte for byte.
        std::string expected = SampleContent::deploymentJSON(options);
        // A French document is not compared by content. It must not carry the English language
        // mark, and its size must equal the English one, which fits since "fr" and "en" are
        // equally long.
        if (std::string(c.language) == "fr") {
            EXPECT_EQ(document.body.find("\"_language\":\"en\""), std::string::npos) << c.name;
            EXPECT_EQ(document.body.size(), expected.size()) << c.name;
        } else {
            EXPECT_EQ(document.body, expected) << c.name;
        }
    }

    // An upgrade while the app runs: the next metadata names the new deployment.
    ASSERT_TRUE(local().publish(2));
    EXPECT_EQ(metadata("/public/data", {}).json()["deployment_id"], 2);
    // There is no deployment 9, so publish reports failure.
    EXPECT_FALSE(local().publish(9));
}

TEST_F(Content, RefusesRequestsWithoutTheAppsHeaders) {
    struct Case {
        const char* name;
        const char* path;
        Headers headers;
        int status;
        int errorCode;
    };
    // The codes tell the reasons apart: 1001 for a header that is missing, 1002 for a wrong value,
    // 1003 for one that is not a number and 1004 for one that does not fit the path. A well-formed
    // but unknown deployment gives 404 in both fields.
    const Case cases[] = {
        {"no Qfx-Id", "/public/data", {{"Qfx-Id", std::nullopt}}, 400, 1001},
        {"another app", "/public/data", {{"Qfx-Id", "other"}}, 400, 1002},
        {"development without a tag", "/public/development", {}, 400, 1001},
        {"production with a tag", "/public/data", {{"Tag", "qa"}}, 400, 1004},
        {"a deployment that is not a number", "/public/data", {{"Deployment", "two"}}, 400, 1003},
        {"an unknown deployment", "/public/data", {{"Deployment", "99"}}, 404, 404},
    };
    for (const auto& c : cases) {
        const auto answer = metadata(c.path, c.headers);
        EXPECT_EQ(answer.status, c.status) << c.name;
        EXPECT_EQ(answer.json()["error_code"], c.errorCode) << c.name;
    }
}

TEST_F(Content, EveryServiceRefusesPlainHTTP) {
    for (auto service : {Service::backend, Service::content, Service::tracking, Service::monitoring}) {
        std::string address = local().baseURL(service);
        // Swaps the five letters of "https" for "http" and keeps host and port, so plain HTTP
        // reaches the TLS port. The path hardly matters, since the exchange fails before any HTTP
        // answer: status 0, an error, and nothing recorded.
        address.replace(0, 5, "http");
        const auto answer = perform(get(address + "/public/data"));
        EXPECT_EQ(answer.status, 0) << LocalServices::toString(service);
        EXPECT_TRUE(answer.error) << LocalServices::toString(service);
        EXPECT_TRUE(local().received(service).empty()) << LocalServices::toString(service);
    }
}

class Faults : public ServicesTest {};

TEST_F(Faults, EachKindReachesTheClientOnItsPathOnly) {
    struct Case {
        Fault fault;
        int status;          // 0: no answer at all
        bool json;           // the body reads as JSON
        const char* contentType;
    };
    // A malformed body still comes with status 200 and a JSON content type, so just parsing it
    // reveals the fault. Truncated and dropped answers count as no answer, hence 0. The delay row
    // passes 500 but expects 200: a delayed request gets its normal answer, and that number plays
    // no part.
    const Case cases[] = {
        {statusFault(503, R"({"message":"busy","error_code":503})"), 503, true, "application/json"},
        {kindFault(Fault::Kind::malformedBody), 200, false, "application/json"},
        {kindFault(Fault::Kind::htmlErrorPage, 502), 502, false, "text/html"},
        {kindFault(Fault::Kind::truncatedBody), 0, false, ""},
        {kindFault(Fault::Kind::dropConnection), 0, false, ""},
        {kindFault(Fault::Kind::delay, 500, std::chrono::milliseconds(200)), 200, true, "application/json"},
    };
    for (const auto& c : cases) {
        // Clears the previous row's fault, which would otherwise still apply to the same path.
        local().reset();
        local().injectFault(Service::content, "/public/data", c.fault);
        const auto started = std::chrono::steady_clock::now();
        const auto answer = metadata("/public/data", {});
        const auto took = std::chrono::steady_clock::now() - started;
        // A scoped enum has no stream output, so failures print its number.
        const auto kind = static_cast<int>(c.fault.kind);
        EXPECT_EQ(answer.status, c.status) << kind;
        EXPECT_EQ(!answer.json().is_discarded(), c.json) << kind << ": " << answer.body;
        // rfind from position 0 is a prefix test: "application/json; charset=utf-8" passes, and
        // the empty string in the table accepts any type.
        EXPECT_EQ(answer.contentType.rfind(c.contentType, 0), 0u) << kind << ": " << answer.contentType;
        // A lower bound only, since a slow machine may take longer than the 200 ms of the delay
        // row.
        EXPECT_GE(took, c.fault.delay) << kind;
        // Another path of the same service is untouched.
        EXPECT_EQ(metadata("/public/development", {{"Tag", "x"}}).status, 200) << kind;
    }
    local().reset();
    EXPECT_EQ(metadata("/public/data", {}).status, 200);
}

TEST_F(Faults, CountedFaultsWearOffAndResetClearsTheRest) {
    // The last argument is the number of uses: two calls fail with 500 and the third succeeds. The
    // fault on the next line has no count and lasts until reset.
    local().injectFault(Service::backend, "/v2/users/setup", statusFault(500, "", 2));
    local().injectFault(Service::backend, "/v2/rpft-estimate", statusFault(429));
    EXPECT_EQ(callBackend(call()).status, 500);
    EXPECT_EQ(callBackend(call()).status, 500);
    EXPECT_EQ(callBackend(call()).status, 200);
    EXPECT_EQ(callBackend(call("GET", "/v2/rpft-estimate")).status, 429);
    EXPECT_EQ(callBackend(call("GET", "/v2/rpft-estimate")).status, 429);
    local().reset();
    EXPECT_EQ(callBackend(call("GET", "/v2/rpft-estimate")).status, 200);
    // Five requests came before the reset and one after it, so a count of 1 shows that the reset
    // emptied the record too.
    EXPECT_EQ(local().received(Service::backend).size(), 1u);
}

// A control request with the token (or another one).
Answer control(const std::string& method, const std::string& path, const std::string& body = "",
               const std::string& token = services().controlToken()) {
    auto request = get(services().controlURL() + path, {{"Control-Token", token}});
    request.httpMethod = method;
    // An empty body is left unset, so GET requests go out without one.
    if (!body.empty()) request.httpBody = Foundation::Data::fromString(body);
    return perform(request);
}

TEST_F(Faults, TheControlPathScriptsFaultsAndReadsWhatCame) {
    EXPECT_EQ(control("GET", "/received?service=content", "", "wrong").status, 401);
    // With "times" at 1 the fault hits the first metadata call, which gets 502, the default status
    // of the html kind here, and the second is answered normally.
    EXPECT_EQ(control("POST", "/faults", R"({"service":"content","path":"/public/data","kind":"html","times":1})").status, 200);
    EXPECT_EQ(control("POST", "/faults", R"({"service":"nowhere","path":"/x","kind":"html"})").status, 400);
    EXPECT_EQ(metadata("/public/data", {}).status, 502);
    EXPECT_EQ(metadata("/public/data", {}).status, 200);

    const Json received = control("GET", "/received?service=content").json();
    // Control requests are not counted among those of the content service, so exactly the two
    // metadata calls appear, oldest first.
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0]["status"], 502);
    EXPECT_EQ(received[1]["path"], "/public/data");
    // The recorded answer is a string holding JSON, so it has to be parsed a second time.
    EXPECT_EQ(Json::parse(received[1]["answer"].get<std::string>())["deployment_id"], 1);

    // Publishing in the same request makes deployment 3 the production one at once, so the next
    // metadata call already links to its German document.
    EXPECT_EQ(control("POST", "/content/deployments", R"({"id":3,"languages":["en","de"],"poses":40,"sequences":100,"publish":true})").status, 200);
    EXPECT_EQ(metadata("/public/data", {{"Language", "de"}}).json()["json_url"],
              local().baseURL(Service::content) + "/public/content/3/de.json");
    EXPECT_EQ(control("POST", "/reset", "{}").status, 200);
    EXPECT_TRUE(control("GET", "/received?service=content").json().empty());
}

TEST_F(Faults, TheSettingsFileNamesEveryServiceForTheApp) {
    const auto folder = std::filesystem::temp_directory_path() / ("zave-settings-" + Foundation::UUID().uuidString());
    // The test never creates the folder, so writeSettings has to.
    ASSERT_TRUE(local().writeSettings(folder));
    auto bundle = Foundation::Bundle::atPath(folder);
    // A missing key or a value that is not a string reads as "", which then fails the comparison
    // with the expected setting.
    auto text = [&](const char* key) {
        auto value = bundle->objectForInfoDictionaryKey(key);
        return value && value->string() ? *value->string() : std::string();
    };
    EXPECT_EQ(text(LocalServices::InfoKeys::backendURL), local().baseURL(Service::backend));
    EXPECT_EQ(text(LocalServices::InfoKeys::contentServiceURL), local().baseURL(Service::content));
    EXPECT_EQ(text(LocalServices::InfoKeys::trackingURL), local().trackingEventsURL());
    EXPECT_EQ(text(LocalServices::InfoKeys::monitoringURL), local().baseURL(Service::monitoring));
    EXPECT_EQ(text(LocalServices::InfoKeys::monitoringAppID), "zave-test-app");
    EXPECT_EQ(text(LocalServices::InfoKeys::qfxID), "zave-test");
    EXPECT_EQ(text(LocalServices::InfoKeys::kestrinKey), signingKey);
    EXPECT_EQ(bundle->bundleIdentifier(), "app.zave.development");
    // These files must be readable and writable by their owner alone, as the settings include the
    // signing key.
    for (const char* name : {"Info.json", "ca.pem", "services.env"})
        EXPECT_EQ(std::filesystem::status(folder / name).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
            << name;
    // The written authorities are the ones the services' certificates chain to.
    std::ifstream written(folder / "ca.pem"), used(local().caFile());
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), std::string(std::istreambuf_iterator<char>(used), {}));
    std::filesystem::remove_all(folder);
}

} // namespace

/*
 * Checks what the request factory builds without sending anything: method, address, body, headers,
 * signature and the order of middlewares. Most tests start from the fake configuration, change one
 * part of it and compare the resulting headers with a fixed table, or build the full URL request
 * and verify its signature independently through OpenSSL. The last tests follow extra headers from
 * the stored state through JSON and back into the next request. Time comes from a fixed date,
 * while request identifiers are new for each build and have to be taken out before comparing.
 */
#include "App/Backend/Settings.hpp"
#include "Mivell/Sources/Common/Networking/Augurel/AdditionalHeaders.hpp"
#include "Mivell/Sources/Common/Networking/Augurel/RequestFactory.hpp"
#include "Mivell/Sources/Common/State/MivellState.hpp"
#include "Mivell/Tests/Augurel/AugurelTestSupport.hpp"
#include "Platform/Foundation/Coding/JSONDecoder.hpp"
#include "Platform/Foundation/Coding/JSONEncoder.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

using namespace AugurelTests;
namespace Augurel = Mivell::Augurel;
using Headers = std::map<std::string, std::string>;

namespace {

// The headers that the unchanged fake configuration must give, with tracking allowed. Tests copy
// this table and alter the copy, so a change to the fake configuration has to be repeated here.
const Headers fakeDeviceHeaders{
    {"Locale", "it_IT"},
    {"Country", "IT"},
    {"Language", "it"},
    {"OS-Version", "17.2"},
    {"Platform", "iOS"},
    {"Device-Manufacturer", "Apple"},
    {"Device-Model", "iPhone14,2"},
    {"Device-Type", "iPhone"},
    {"Qfx-Id", "qfx-test"},
    {"Build-Number", "321"},
    {"Build-Version", "4.5.6"},
    {"Is-Old-User", "true"},
    {"Environment", "Production"},
    {"Userdefaults-Id", "ud-1"},
    {"Keychain-Id", "kc-2"},
    {"Keychain-Userdefaults-Id", "kcud-3"},
    {"Not-Backup-Keychain-File-Id", "nb-4"},
    {"IDFA", "11111111-2222-4333-8444-555555555555"},
    {"IDFV", "0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9"},
};

// Collects the headers before signing, so no Kestrin header is among them. The map keeps the first
// of two equal names and would hide a duplicate; the override test therefore also counts the
// original list.
Headers headersOf(const Augurel::RequestBase& request) {
    Headers headers;
    for (const auto& header : request.headers()) headers.emplace(header.name, header.value);
    return headers;
}

// Reads the finished request instead, where the signing middleware has already added its headers.
Headers sentHeaders(const Foundation::URLRequest& request) {
    Headers headers;
    for (const auto& [name, value] : request.allHTTPHeaderFields.fields()) headers.emplace(name, value);
    return headers;
}

std::string milliseconds() {
    // Fractions of a millisecond are cut off, not rounded: 12.3459 seconds gives 12345. The text
    // must match the timestamp header digit for digit, as it is part of the signed message.
    return std::to_string(static_cast<std::uint64_t>(std::trunc(fixedDate().timeIntervalSince1970() * 1000.0)));
}

struct Wire {
    std::string method;
    std::string url;
    // Empty when the request has no body at all, which is different from a body of "{}".
    std::optional<std::string> body;
    Headers headers;
};

// What the request puts on the wire; its signature is checked against OpenSSL
// with the identifier it carries.
Wire wireOf(const Augurel::RequestBase& request) {
    auto built = request.asURLRequest();
    EXPECT_TRUE(built) << (built ? "" : built.error().localizedDescription());
    // An empty Wire makes the later comparisons fail by row name, where reading the missing
    // request would be undefined.
    if (!built) return {};
    Wire wire{built->httpMethod, built->url.absoluteString(), std::nullopt, sentHeaders(*built)};
    if (built->httpBody) wire.body = built->httpBody->toString();
    // A missing header reads as an empty string here, so an unsigned request fails the comparison
    // below and does not crash.
    const std::string id = wire.headers["Kestrin-Request-Id"];
    std::string signedURL = wire.url;
    // Only the signed text uses http; wire.url keeps the https address that the tables compare.
    signedURL.replace(0, 8, "http://");
    EXPECT_EQ(wire.headers["Kestrin-Signature"],
              opensslHMAC(testKey, signedURL + ":" + hexOf(wire.body.value_or("")) + ":" + milliseconds() + ":" + id))
        << wire.url;
    // The identifier changes with every build: leave it out of comparisons.
    wire.headers.erase("Kestrin-Request-Id");
    // The signature covers the identifier, so it changes along with it.
    wire.headers.erase("Kestrin-Signature");
    return wire;
}

// Adds what signing contributes, apart from the two erased values. Content-Type is expected only
// together with a JSON body.
Headers expectedHeaders(bool jsonBody) {
    Headers headers = fakeDeviceHeaders;
    headers.emplace("Kestrin-Timestamp", milliseconds());
    headers.emplace("Kestrin-Protocol", "Sha512");
    if (jsonBody) headers.emplace("Content-Type", "application/json");
    return headers;
}

// A middleware that records the request it is handed.
struct Recorder : ::Netrove::HTTPRequestMiddleware {
    // Stays empty until the middleware is called, so a test can tell whether it ran.
    std::optional<Foundation::URLRequest> seen;
    tl::expected<Foundation::URLRequest, Foundation::Error> willSendRequest(Foundation::URLRequest request) override {
        seen = request;
        // Hands the request on unchanged, so recording does not affect what is built.
        return request;
    }
};

} // namespace

TEST(AugurelRequest, EveryBuilderGivesItsExactWireForm) {
    const auto factory = fakeFactory();
    const auto legal = factory.legal();
    struct Row {
        const char* name;
        // Filled while the table is being set up, so the signature checks in wireOf run before the
        // loop and name the address, not the row.
        Wire wire;
        std::string method;
        std::string url;
        std::optional<std::string> body;
    };
    const std::string base = "https://backend.test";
    // Parameters of GET and DELETE go into the query, those of POST and PUT into a JSON body, with
    // sorted keys in both. In "custom GET" true becomes 1, the space becomes %20, and the list [1,
    // 2] repeats its encoded name: list%5B%5D=1&list%5B%5D=2. A PUT without parameters still sends
    // "{}", while a GET or DELETE without them has neither query nor body.
    const Row rows[] = {
        {"setup", wireOf(factory.setupRequest<Backend::Settings>()), "GET", base + "/v2/users/setup", std::nullopt},
        {"any setup", wireOf(factory.anySetupRequest()), "GET", base + "/v2/users/setup", std::nullopt},
        {"first acceptance", wireOf(legal.firstAcceptanceRequest("pp-1", "tos-2")), "POST", base + "/v2/users/legal",
         R"({"privacy_policy":{"version":"pp-1"},"terms_of_service":{"version":"tos-2"}})"},
        {"terms of service", wireOf(legal.termsOfServiceRequest("3")), "POST", base + "/v2/users/terms_of_service",
         R"({"accepted":true,"version":"3"})"},
        {"privacy notice", wireOf(legal.privacyNoticeRequest("4")), "POST", base + "/v2/users/privacy_notice",
         R"({"version":"4"})"},
        {"delete secret terms", wireOf(legal.deleteSecretTermsOfServiceRequest()), "DELETE",
         base + "/v2/secret/terms_of_service", std::nullopt},
        {"put secret terms", wireOf(legal.putSecretTermsOfServiceRequest()), "PUT", base + "/v2/secret/terms_of_service",
         "{}"},
        {"put secret privacy", wireOf(legal.putSecretPrivacyNoticeRequest()), "PUT", base + "/v2/secret/privacy_notice",
         "{}"},
        {"delete secret privacy", wireOf(legal.deleteSecretPrivacyNoticeRequest()), "DELETE",
         base + "/v2/secret/privacy_notice", std::nullopt},
        {"delete secret user", wireOf(factory.deleteSecretUserRequest()), "DELETE", base + "/v2/secret/users", std::nullopt},
        {"secret experiments", wireOf(factory.secretExperimentsRequest()), "GET", base + "/v2/secret/experiments",
         std::nullopt},
        {"update experiments", wireOf(factory.updateSecretExperimentsRequest({{"paywall", 0}, {"onboarding", 2}})), "PUT",
         base + "/v2/secret/experiments", R"({"onboarding":2,"paywall":0})"},
        {"estimate", wireOf(factory.ltvEstimateRequest()), "GET", base + "/v2/rpft-estimate", std::nullopt},
        {"ad network", wireOf(factory.adNetworkRequest()), "GET", base + "/v2/marketing/skan", std::nullopt},
        {"re-engage", wireOf(factory.reengageRequest<Backend::Settings>({"c-1", "u-2", "sum"})), "POST",
         base + "/v2/marketing/re-engage", R"({"campaign_id":"c-1","checksum":"sum","revanel_user_id":"u-2"})"},
        {"custom GET", wireOf(factory.request<Mornel::JSONValue>(HTTPClient::HTTPMethod::get, "/v2/custom",
                                                                  {{"q", "a b"}, {"flag", true}, {"list", Foundation::AnyJSON::Array{1, 2}}})),
         "GET", base + "/v2/custom?flag=1&list%5B%5D=1&list%5B%5D=2&q=a%20b", std::nullopt},
        {"custom DELETE", wireOf(factory.request<Mornel::JSONValue>(HTTPClient::HTTPMethod::delete_, "/v2/custom", {{"id", 7}})),
         "DELETE", base + "/v2/custom?id=7", std::nullopt},
        {"custom PUT", wireOf(factory.request<Mornel::JSONValue>(HTTPClient::HTTPMethod::put, "/v2/custom", {{"id", 7}})),
         "PUT", base + "/v2/custom", R"({"id":7})"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.wire.method, row.method) << row.name;
        EXPECT_EQ(row.wire.url, row.url) << row.name;
        EXPECT_EQ(row.wire.body, row.body) << row.name;
        // The whole map is compared, so a surplus header fails as well as a missing one.
        EXPECT_EQ(row.wire.headers, expectedHeaders(row.body.has_value())) << row.name;
    }
}

TEST(AugurelRequest, HeadersAreOverriddenByExtraThenByExplicitHeaders) {
    auto configuration = fakeConfiguration();
    // Two of these names exist already and one is new. The 19 device headers therefore grow to 20,
    // which is what the count at the end of the test expects.
    configuration.additionalHeaders = {{"Locale", "extra"}, {"Country", "XX"}, {"X-Experiment", "b"}};
    Augurel::RequestFactory factory{configuration, fakeKestrin()};

    auto fromState = headersOf(factory.anySetupRequest());
    EXPECT_EQ(fromState["Locale"], "extra");
    EXPECT_EQ(fromState["Country"], "XX");
    EXPECT_EQ(fromState["X-Experiment"], "b");

    // The last argument holds headers for this call alone. It wins over the configuration's extra
    // Locale, while Country, which it does not mention, keeps the extra value "XX".
    auto explicitOnes = headersOf(factory.request<Mornel::JSONValue>(HTTPClient::HTTPMethod::get, "/v2/x", {}, {},
                                                                      {{"Locale", "explicit"}, {"X-Call", "1"}}));
    EXPECT_EQ(explicitOnes["Locale"], "explicit");
    EXPECT_EQ(explicitOnes["Country"], "XX");
    EXPECT_EQ(explicitOnes["X-Call"], "1");
    // Every name once.
    EXPECT_EQ(factory.anySetupRequest().headers().size(), fakeDeviceHeaders.size() + 1);
}

TEST(AugurelRequest, AbsentValuesLeaveTheirHeadersOut) {
    auto configuration = fakeConfiguration();
    // A language without a region: Locale and Language both become "en", and Country has nothing
    // to report.
    configuration.locale = Foundation::Locale("en");
    // An empty info dictionary has no build number or version, so both headers disappear. They are
    // not sent empty.
    configuration.varnet = std::make_shared<Varnet::Varnet>(
        Foundation::Bundle::withInfoDictionary("/nonexistent", Foundation::PropertyListDictionary{}));
    // Set on the new Varnet object, since the one from the fake configuration has just been
    // replaced. The header says "Development" for debug.
    configuration.varnet->setEnvironment(Varnet::Varnet::Environment::debug);
    configuration.device.identifierForVendor = [] { return std::optional<Foundation::UUID>(); };
    // False is a value and not an absence, so the header stays and reads "false".
    configuration.installedBeforeTavlo = false;

    Headers expected = fakeDeviceHeaders;
    for (auto name : {"Country", "Build-Number", "Build-Version", "IDFV"}) expected.erase(name);
    expected["Locale"] = "en";
    expected["Language"] = "en";
    expected["Environment"] = "Development";
    expected["Is-Old-User"] = "false";
    EXPECT_EQ(headersOf(Augurel::RequestFactory{configuration, fakeKestrin()}.anySetupRequest()), expected);

    // The fixed headers come in the order of the header cases.
    std::vector<std::string> order;
    // Uses the unchanged configuration, in which no value is absent. Comparing the complete lists
    // means that a header case added without a matching fixed header, or in another position,
    // fails here.
    for (const auto& header : Augurel::RequestBase::fixedHeaders(fakeConfiguration())) order.push_back(header.name);
    std::vector<std::string> cases;
    for (auto header : Augurel::allHeaders()) cases.emplace_back(Augurel::toString(header));
    EXPECT_EQ(order, cases);
    EXPECT_EQ(Augurel::headerFromString("Not-Backup-Keychain-File-Id"), Augurel::Header::notBackuppableKeychainFileID);
    // The lookup is exact about upper and lower case, although HTTP itself treats header names as
    // case-insensitive.
    EXPECT_EQ(Augurel::headerFromString("not-backup-keychain-file-id"), std::nullopt);
}

TEST(AugurelRequest, TheAdvertisingIdentifierIsZeroUnlessTrackingIsAllowed) {
    EXPECT_EQ(headersOf(fakeFactory(true).anySetupRequest())["IDFA"], "11111111-2222-4333-8444-555555555555");
    // The header is still sent when tracking is not allowed, with the zero identifier in place of
    // the real one.
    EXPECT_EQ(headersOf(fakeFactory(false).anySetupRequest())["IDFA"], "00000000-0000-0000-0000-000000000000");
}

TEST(AugurelRequest, SigningRunsBeforeTheCallersMiddlewares) {
    auto recorder = std::make_shared<Recorder>();
    // The recorder is passed as the caller's own middleware, to be placed after the signing one.
    auto request = fakeFactory().request<Mornel::JSONValue>(HTTPClient::HTTPMethod::post, "/v2/x", {{"a", 1}}, {recorder});
    auto middlewares = request.middlewares();
    // Must stop the test on another size, because the next lines index the vector.
    ASSERT_EQ(middlewares.size(), 2u);
    EXPECT_TRUE(std::dynamic_pointer_cast<Mivell::Kestrin::SigningMiddleware>(middlewares[0]));
    EXPECT_EQ(middlewares[1], recorder);
    // Building the request is what runs the middlewares; before this line the recorder has seen
    // nothing.
    ASSERT_TRUE(request.asURLRequest());
    ASSERT_TRUE(recorder->seen);
    // The recorder could only see this header if signing ran first. A middleware that changed the
    // address or body after this point would make the signature wrong.
    EXPECT_TRUE(recorder->seen->value("Kestrin-Signature"));
    // No timeout was given, so this is the default.
    EXPECT_EQ(request.timeoutInterval(), 60.0);
}

TEST(AugurelRequest, APathThatCouldNameAnotherHostIsRefused) {
    struct Row {
        const char* path;
        bool accepted;
    };
    // A path must begin with one slash and contain neither a double slash nor an @, since those
    // can mark the start of a host in an address. The second row shows that a query and the
    // characters . - _ ~ are accepted.
    for (auto [path, accepted] : std::initializer_list<Row>{{"/v2/users/setup", true},
                                                            {"/v2/a.b-c_d~e?x=1", true},
                                                            {"v2/users", false},
                                                            {"", false},
                                                            {"//evil.test/x", false},
                                                            {"/v2//evil.test", false},
                                                            {"/@evil.test/x", false},
                                                            {"/v2/user@evil.test", false}}) {
        auto built = fakeFactory().request<Mornel::JSONValue>(HTTPClient::HTTPMethod::get, path).asURLRequest();
        EXPECT_EQ(built.has_value(), accepted) << path;
        if (!built) {
            // Stops before the next line reads through the result, which is empty for an error of
            // another type.
            ASSERT_TRUE(HTTPClient::asClientError(built.error())) << path;
            EXPECT_EQ(HTTPClient::asClientError(built.error())->kind, HTTPClient::ClientError::Kind::invalidURL) << path;
        } else {
            // Being accepted is not enough: the finished address must still point to the
            // configured host.
            EXPECT_EQ(built->url.host(), "backend.test") << path;
        }
    }
}

namespace {

// The smallest settings type that can fill the state template: one field and the keys that let it
// be encoded and decoded.
struct TestSettings {
    std::string greeting;
    static const Foundation::CodingKeys<TestSettings>& codingKeys() {
        // A function-local static is built once, on first use, so returning a reference to it is
        // valid for the rest of the run.
        static const Foundation::CodingKeys<TestSettings> keys{{"greeting", &TestSettings::greeting}};
        return keys;
    }
};
struct TestContainer {
    // Has a start value because a default-constructed state contains this type and is encoded
    // before anything sets the count.
    int count = 0;
    static const Foundation::CodingKeys<TestContainer>& codingKeys() {
        static const Foundation::CodingKeys<TestContainer> keys{{"count", &TestContainer::count}};
        return keys;
    }
};
using TestMivellState = Mivell::MivellState<TestSettings, TestContainer>;

// The state as it is stored and read back at the next launch.
TestMivellState persisted(const TestMivellState& state) {
    auto text = Foundation::JSONEncoder().encodeToString(state);
    EXPECT_TRUE(text);
    // If encoding failed, decoding an empty object lets the helper go on; the failed expectation
    // above has already marked the test.
    auto read = Foundation::JSONDecoder().decode<TestMivellState>(text.value_or("{}"));
    EXPECT_TRUE(read);
    // Falls back to a fresh state, so the caller's own checks report the lost headers.
    return read.value_or(TestMivellState());
}

Headers nextRequestHeaders(const TestMivellState& state) {
    auto configuration = fakeConfiguration();
    // This copy is the only link between the stored state and the request: the factory sees a
    // configuration and knows nothing of the state.
    configuration.additionalHeaders = state.augurelRequestsState().additionalHeaders;
    return headersOf(Augurel::RequestFactory{configuration, fakeKestrin()}.anySetupRequest());
}

} // namespace

TEST(AugurelRequest, ExtraHeadersPersistAndReachTheNextRequest) {
    TestMivellState state;
    Augurel::UpdateAdditionalHeader("X-Cohort", "a").updateState(state);
    // A second update of the same name replaces the value, so "b" remains and the map has two
    // entries after three updates.
    Augurel::UpdateAdditionalHeader("X-Cohort", "b").updateState(state);
    Augurel::UpdateAdditionalHeader("Locale", "override").updateState(state);
    EXPECT_EQ(state.augurelRequestsState().additionalHeaders,
              (std::map<std::string, std::string>{{"Locale", "override"}, {"X-Cohort", "b"}}));

    // Everything below works on the state that was read back, so the checks cover storage as well
    // as the updates.
    auto restored = persisted(state);
    auto headers = nextRequestHeaders(restored);
    EXPECT_EQ(headers["X-Cohort"], "b");
    EXPECT_EQ(headers["Locale"], "override");

    // Has to be a copy, which auto gives even if the call returns a reference; otherwise the
    // comparison after the removal would compare the state with itself.
    auto unchanged = restored.augurelRequestsState();
    // Removing a name that is not there changes nothing and is not an error.
    Augurel::RemoveAdditionalHeader("X-Absent").updateState(restored);
    EXPECT_EQ(restored.augurelRequestsState(), unchanged);
    Augurel::RemoveAdditionalHeader("X-Cohort").updateState(restored);
    Augurel::RemoveAdditionalHeader("Locale").updateState(restored);
    // Stored and read once more, to show that removals persist too. Without the override, Locale
    // falls back to the device's "it_IT".
    headers = nextRequestHeaders(persisted(restored));
    EXPECT_FALSE(headers.contains("X-Cohort"));
    EXPECT_EQ(headers["Locale"], "it_IT");
}

TEST(AugurelRequestsState, MissingOrNullHeadersReadAsNoneAndEmptyIsWritten) {
    struct Row {
        const char* json;
        std::optional<std::map<std::string, std::string>> headers;  // none: the reading fails
    };
    // A missing key and null both read as an empty map, so a state stored without extra headers
    // still loads. A wrong type is not forgiven: a number as a header value, or an array in place
    // of the object, fails the whole reading.
    for (const auto& [json, headers] : std::initializer_list<Row>{
             {"{}", std::map<std::string, std::string>{}},
             {R"({"additionalHeaders":null})", std::map<std::string, std::string>{}},
             {R"({"additionalHeaders":{"X-A":"1"}})", std::map<std::string, std::string>{{"X-A", "1"}}},
             {R"({"additionalHeaders":{"X-A":1}})", std::nullopt},
             {R"({"additionalHeaders":[]})", std::nullopt}}) {
        auto read = Foundation::JSONDecoder().decode<Mivell::AugurelRequestsState>(std::string(json));
        // Also guards the line below: once both sides agree, a successful reading means that the
        // expected map is present.
        ASSERT_EQ(read.has_value(), headers.has_value()) << json;
        if (read) {
            EXPECT_EQ(read->additionalHeaders, *headers) << json;
        }
    }
    // An empty map is written as {} and not left out, so the key is present even without headers.
    EXPECT_EQ(Foundation::JSONEncoder().encodeToString(Mivell::AugurelRequestsState{}).value(), R"({"additionalHeaders":{}})");
}

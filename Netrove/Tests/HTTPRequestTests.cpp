/*
 * Checks how a request description becomes a platform request, without sending anything. The tests
 * build with asURLRequest and compare the URL, method, headers and body, going from the defaults
 * through paths, headers, encodings and middlewares to JSON body models. Table rows set just the
 * properties they are about on a TestRequest, and the row's name or URLs are printed when a
 * comparison fails. The last test covers bodies that stop the program.
 */
#include "Netrove/Tests/TestRequests.hpp"

#include "Platform/HTTPClient/ClientError.hpp"
#include "Tools/TestSupport/TestSupport.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace NetroveTesting;
using Foundation::URLRequest;

namespace {

// Renamed members: the body is written under the keys its CodingKeys give.
struct Body {
    std::string name;
    double level = 0;
    static const Foundation::CodingKeys<Body>& codingKeys() {
        // A static local, because the function returns a reference; the keys are built once, on
        // first use.
        static const Foundation::CodingKeys<Body> keys{{"display_name", &Body::name}, {"level", &Body::level}};
        return keys;
    }
};

// The base URL has a path of its own and path() has no leading slash, so the joined URL must gain
// one: "/api" and "users/legal" give "/api/users/legal".
struct BodyRequest : Netrove::JSONRequest<Body> {
    Body body;
    HTTPClient::HTTPMethod method() const override { return HTTPClient::HTTPMethod::post; }
    Netrove::Service service() const override { return {url("https://primary.test/api"), {}}; }
    std::string path() const override { return "users/legal"; }
    // Returns the current `body`, so a test may change it up to the moment it reads the parameters
    // or builds the request.
    Body bodyModel() const override { return body; }
};

// Encodes without error to `[1,2]`, which is an array, so it gets past encoding and parsing and
// stops at the object check.
struct ListBodyRequest : Netrove::JSONRequest<std::vector<int>> {
    HTTPClient::HTTPMethod method() const override { return HTTPClient::HTTPMethod::post; }
    Netrove::Service service() const override { return {url("https://primary.test"), {}}; }
    std::string path() const override { return "/list"; }
    std::vector<int> bodyModel() const override { return {1, 2}; }
};

// `what` becomes the error's description, by which the middleware test tells who failed.
Foundation::Error failure(const char* what) { return Foundation::Error("Middleware", 1, what); }

} // namespace

TEST(HTTPRequest, DefaultsBuildAPlainRequestToThePrimaryURL) {
    TestRequest<> request;
    auto built = request.asURLRequest();
    ASSERT_TRUE(built);
    EXPECT_EQ(built->url.absoluteString(), "https://primary.test/v2/items");
    EXPECT_EQ(built->httpMethod, "GET");
    EXPECT_EQ(built->cachePolicy, Foundation::URLRequestCachePolicy::useProtocolCachePolicy);
    EXPECT_EQ(built->timeoutInterval, 60.0);
    // Without parameters the encoder adds no body and no Content-Type, so the header list stays
    // empty.
    EXPECT_TRUE(built->allHTTPHeaderFields.isEmpty());
    EXPECT_FALSE(built->httpBody);
    EXPECT_EQ(Netrove::HTTPRequestDefaults::timeoutInterval, 60.0);
}

TEST(HTTPRequest, PathJoinsTheBaseURLAsOneComponent) {
    struct Case { const char* base; const char* path; const char* expected; };
    // The first four rows pair a base with or without a trailing slash and a path with or without
    // a leading one; the join has exactly one slash in each. The last row shows that slashes
    // inside the path stay separators while a space becomes %20.
    for (const Case& c : std::initializer_list<Case>{
             {"https://primary.test", "/v2/users/setup", "https://primary.test/v2/users/setup"},
             {"https://primary.test/", "/v2/users/setup", "https://primary.test/v2/users/setup"},
             {"https://primary.test/api", "v2/users", "https://primary.test/api/v2/users"},
             {"https://primary.test/api/", "public/data", "https://primary.test/api/public/data"},
             {"https://primary.test", "/v2/public/apps/app id/events", "https://primary.test/v2/public/apps/app%20id/events"},
         }) {
        TestRequest<> request;
        request.ownBaseURL = url(c.base);
        request.route = c.path;
        EXPECT_EQ(request.asURLRequest()->url.absoluteString(), c.expected) << c.base << " + " << c.path;
    }
}

TEST(HTTPRequest, RepeatedHeadersAreJoinedInListOrder) {
    TestRequest<> request;
    // Names match without regard to case, so the "x-tag" value lands between the two "X-Tag"
    // values. Four entries become two fields.
    request.ownHeaders = HTTPClient::HTTPHeaders{{"Accept", "application/json"}, {"X-Tag", "a"}, {"x-tag", "b"}, {"X-Tag", "c"}};
    auto built = request.asURLRequest();
    EXPECT_EQ(built->value("X-Tag"), "a,b,c");
    EXPECT_EQ(built->value("Accept"), "application/json");
    EXPECT_EQ(built->allHTTPHeaderFields.fields().size(), 2u);
}

TEST(HTTPRequest, ParametersGoThroughTheChosenEncoding) {
    // Listed as tag, ids, on, but expected as ids, on, tag in both encodings: the output is sorted
    // by key.
    const HTTPClient::Parameters parameters = {{"tag", "dev"}, {"ids", Foundation::AnyJSON::Array{1, 2}}, {"on", true}};
    struct Case {
        const char* name;
        HTTPClient::HTTPMethod method;
        std::shared_ptr<const HTTPClient::ParameterEncoding> encoder;
        const char* url;
        std::optional<std::string> body;
        std::optional<std::string> contentType;
    };
    // The same parameters in three places. GET puts them in the query and sets no body or
    // Content-Type; POST leaves the URL alone and sends them as a form; JSON keeps types that the
    // form loses, so `true` stays true instead of becoming 1, and the list stays one array instead
    // of a repeated "ids[]".
    const std::vector<Case> cases = {
        {"default GET", HTTPClient::HTTPMethod::get, nullptr, "https://primary.test/v2/items?ids%5B%5D=1&ids%5B%5D=2&on=1&tag=dev",
         std::nullopt, std::nullopt},
        {"default POST", HTTPClient::HTTPMethod::post, nullptr, "https://primary.test/v2/items",
         "ids%5B%5D=1&ids%5B%5D=2&on=1&tag=dev", "application/x-www-form-urlencoded; charset=utf-8"},
        {"JSON", HTTPClient::HTTPMethod::put, HTTPClient::JSONEncoding::defaultEncoding(), "https://primary.test/v2/items",
         R"({"ids":[1,2],"on":true,"tag":"dev"})", "application/json"},
    };
    for (const auto& c : cases) {
        TestRequest<> request;
        request.verb = c.method;
        request.ownParameters = parameters;
        // Null in the two default rows, whose expected values are those of the default URL
        // encoding.
        request.ownEncoder = c.encoder;
        auto built = request.asURLRequest();
        ASSERT_TRUE(built) << c.name;
        EXPECT_EQ(built->url.absoluteString(), c.url) << c.name;
        // Compared as optionals, so a missing body is not taken for an empty one.
        EXPECT_EQ(built->httpBody ? std::optional(built->httpBody->toString()) : std::nullopt, c.body) << c.name;
        EXPECT_EQ(built->value("Content-Type"), c.contentType) << c.name;
    }
}

// Three chains of two middlewares, then an encoder that fails. The log shows who ran and what each
// one saw; the X-Seen header shows whose changes reached the next.
TEST(HTTPRequest, MiddlewaresRunInOrderOnTheEncodedRequestAndTheFirstFailureStops) {
    std::vector<std::string> log;
    auto stamp = [&](std::string name, bool fail) {
        auto middleware = std::make_shared<ClosureMiddleware>();
        // `name` and `fail` are captured by value because the hook outlives this call of `stamp`;
        // the log is shared by reference.
        middleware->onSend = [&log, name, fail](URLRequest request) -> tl::expected<URLRequest, Foundation::Error> {
            // Logged before the failure check, so a middleware that fails still leaves its line.
            // "-" stands for a request without X-Seen.
            log.push_back(name + " saw " + request.url.absoluteString() + " " + request.value("X-Seen").value_or("-"));
            if (fail) return tl::make_unexpected(failure(name.c_str()));
            // A second value is joined to the first by a comma, so the header records the order:
            // "A", then "A,B".
            request.addValue(name, "X-Seen");
            return request;
        };
        return middleware;
    };
    struct Case { const char* name; std::vector<std::pair<std::string, bool>> chain; std::vector<std::string> log; std::optional<std::string> error; };
    // The "?q=1" in the expected lines proves that the parameters were encoded before the first
    // middleware ran. When A fails there is no line for B; when B fails, A's line is still there.
    const std::vector<Case> cases = {
        {"A then B", {{"A", false}, {"B", false}},
         {"A saw https://primary.test/v2/items?q=1 -", "B saw https://primary.test/v2/items?q=1 A"}, std::nullopt},
        {"A fails", {{"A", true}, {"B", false}}, {"A saw https://primary.test/v2/items?q=1 -"}, "A"},
        {"B fails", {{"A", false}, {"B", true}},
         {"A saw https://primary.test/v2/items?q=1 -", "B saw https://primary.test/v2/items?q=1 A"}, "B"},
    };
    for (const auto& c : cases) {
        // The hooks write to one log, so lines of the previous case must go first.
        log.clear();
        TestRequest<> request;
        request.ownParameters = HTTPClient::Parameters{{"q", 1}};
        for (const auto& [name, fail] : c.chain) request.ownMiddlewares.push_back(stamp(name, fail));
        auto built = request.asURLRequest();
        EXPECT_EQ(log, c.log) << c.name;
        if (c.error) {
            ASSERT_FALSE(built) << c.name;
            EXPECT_EQ(built.error().localizedDescription(), *c.error) << c.name;
        } else {
            ASSERT_TRUE(built) << c.name;
            EXPECT_EQ(built->value("X-Seen"), "A,B") << c.name;
        }
    }

    // A failing encoder stops before any middleware.
    log.clear();
    TestRequest<> request;
    // JSON has no form for NaN, so the encoder returns an error, and the empty log below shows
    // that the middleware was not reached.
    request.ownParameters = HTTPClient::Parameters{{"q", std::nan("")}};
    request.ownEncoder = HTTPClient::JSONEncoding::defaultEncoding();
    request.ownMiddlewares.push_back(stamp("A", false));
    auto built = request.asURLRequest();
    ASSERT_FALSE(built);
    EXPECT_EQ(HTTPClient::asClientError(built.error())->kind, HTTPClient::ClientError::Kind::parameterEncodingFailed);
    EXPECT_TRUE(log.empty());
}

// Follows the model in two steps: first the parameters, already under the renamed key, then the
// request built from them.
TEST(JSONRequest, TheBodyModelBecomesTheJSONBody) {
    BodyRequest request;
    // 2.5 is exact in binary, so the number survives encoding, parsing and encoding again and can
    // be compared as text.
    request.body = {"Ada", 2.5};
    EXPECT_EQ(request.parameters(), (HTTPClient::Parameters{{"display_name", "Ada"}, {"level", 2.5}}));
    auto built = request.asURLRequest();
    ASSERT_TRUE(built);
    EXPECT_EQ(built->url.absoluteString(), "https://primary.test/api/users/legal");
    EXPECT_EQ(built->httpMethod, "POST");
    EXPECT_EQ(built->httpBody->toString(), R"({"display_name":"Ada","level":2.5})");
    EXPECT_EQ(built->value("Content-Type"), "application/json");
}

// GoogleTest runs suites whose names end in DeathTest before the others, ahead of tests that may
// start threads.
TEST(JSONRequestDeathTest, ABodyThatIsNotAnObjectOrCannotBeEncodedIsAProgrammingError) {
    ZAVE_EXPECT_FATAL(ListBodyRequest().parameters(), "The encoded data is not a [String: Any] dictionary");
    // A NaN is refused, never sent in another form.
    BodyRequest notANumber;
    notANumber.body = {"Ada", std::nan("")};
    // The expected text is taken from the encoder itself, since parametersOfEncodedBody stops with
    // that same description; a change of wording does not break the test.
    const auto refusal = Foundation::JSONEncoder().encode(notANumber.body).error().asError().localizedDescription();
    // Only parameters() is called: the program stops while reading them, before a request exists.
    ZAVE_EXPECT_FATAL(notANumber.parameters(), refusal);
}

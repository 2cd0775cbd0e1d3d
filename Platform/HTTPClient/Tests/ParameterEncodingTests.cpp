/*
 * Feeds hand-built requests and parameter maps to the URL and JSON encoders and compares the
 * resulting URL, body and Content-Type with literal text. Nothing is sent, so the host in the URLs
 * need not exist. The tests share no state: each builds its request through one helper, encodes it
 * and reads the returned copy.
 */
#include "Platform/HTTPClient/ClientError.hpp"
#include "Platform/HTTPClient/ParameterEncoding.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace HTTPClient;
using Foundation::URL;
using Foundation::URLRequest;
using Foundation::AnyJSON;
using Object = AnyJSON::Object;
using Array = AnyJSON::Array;

namespace {
// The parsed URL is dereferenced without a check, so pass only text that URL::string accepts.
URLRequest requestFor(const std::string& url, const std::string& method) {
    URLRequest request(*URL::string(url));
    request.httpMethod = method;
    return request;
}
} // namespace

TEST(URLEncoding, WritesSortedEscapedComponentsIntoTheQueryOrTheBody) {
    const Parameters parameters = {
        {"z", "last"},
        {"a b", "x&y=z/?"},
        {"flag", true},
        {"off", false},
        {"n", 3.5},
        {"list", Array{1, 2}},
        {"nested", Object{{"k", "v"}, {"deep", Object{{"x", 1}}}}},
        {"none", nullptr},
        {"emoji", "\xC3\xA9"},
    };
    // Keys come out sorted at each level, whatever order the map was written in: nested[deep]
    // precedes nested[k]. True becomes 1, false 0 and null an empty value, while "/" and "?" stay
    // readable inside a value and "&" and "=" are escaped.
    const std::string query = "a%20b=x%26y%3Dz/?&emoji=%C3%A9&flag=1&list[]=1&list[]=2&n=3.5&nested[deep][x]=1&"
                              "nested[k]=v&none=&off=0&z=last";
    // Brackets are percent-encoded too, as in any key.
    std::string escaped = query;
    for (auto [from, to] : {std::pair<std::string, std::string>{"[", "%5B"}, {"]", "%5D"}}) {
        // The search resumes after the inserted text, at + to.size(), so a replacement is not
        // scanned again. For example, list[]=1 ends as list%5B%5D=1.
        for (auto at = escaped.find(from); at != std::string::npos; at = escaped.find(from, at + to.size()))
            escaped.replace(at, from.size(), to);
    }
    // An absent body means the request must carry none, which differs from an empty one.
    struct Case { const char* method; std::string url; std::optional<std::string> body; };
    for (const Case& c : std::initializer_list<Case>{
             {"GET", "https://h.test/p?" + escaped, std::nullopt},
             {"DELETE", "https://h.test/p?" + escaped, std::nullopt},
             {"HEAD", "https://h.test/p?" + escaped, std::nullopt},
             {"POST", "https://h.test/p", escaped},
             {"PUT", "https://h.test/p", escaped},
         }) {
        auto encoded = URLEncoding::defaultEncoding()->encode(requestFor("https://h.test/p", c.method), parameters);
        ASSERT_TRUE(encoded) << c.method;
        EXPECT_EQ(encoded->url.absoluteString(), c.url) << c.method;
        EXPECT_EQ(encoded->httpBody ? std::optional(encoded->httpBody->toString()) : std::nullopt, c.body) << c.method;
        // A content type is expected exactly when the parameters went into the body.
        EXPECT_EQ(encoded->value("Content-Type").has_value(), c.body.has_value()) << c.method;
    }
}

TEST(URLEncoding, OptionsAndExistingQueries) {
    const Parameters parameters = {{"b", true}, {"l", Array{"x", "y"}}};
    struct Case { URLEncoding encoding; std::string url; std::string method; std::string expected; };
    // The first case forces a POST's parameters into the URL: they join q=1 with "&" and stay
    // ahead of the fragment. In the second, the query exists but is empty, so no "&" may precede
    // b=1.
    const std::vector<Case> cases = {
        {URLEncoding(URLEncoding::Destination::queryString, URLEncoding::ArrayEncoding::noBrackets,
                     URLEncoding::BoolEncoding::literal),
         "https://h.test/p?q=1#top", "POST", "https://h.test/p?q=1&b=true&l=x&l=y#top"},
        {URLEncoding(), "https://h.test/p?", "GET", "https://h.test/p?b=1&l%5B%5D=x&l%5B%5D=y"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.encoding.encode(requestFor(c.url, c.method), parameters)->url.absoluteString(), c.expected);

    // An empty map leaves a GET alone; a body keeps a content type already set.
    auto untouched = URLEncoding().encode(requestFor("https://h.test/p", "GET"), Parameters{});
    // No bare "?" may be appended either.
    EXPECT_EQ(untouched->url.absoluteString(), "https://h.test/p");
    auto post = requestFor("https://h.test/p", "POST");
    post.setValue("text/plain", "Content-Type");
    EXPECT_EQ(URLEncoding().encode(post, {{"a", 1}})->value("Content-Type"), "text/plain");
}

TEST(JSONEncoding, WritesTheObjectAsTheBody) {
    // Unlike the URL encoding, the JSON one writes a body even for a GET and leaves the URL as it
    // was.
    auto encoded = JSONEncoding::defaultEncoding()->encode(requestFor("https://h.test/p", "GET"),
                                                           {{"b", Array{1, "two"}}, {"a", nullptr}});
    ASSERT_TRUE(encoded);
    EXPECT_EQ(encoded->httpBody->toString(), R"({"a":null,"b":[1,"two"]})");
    EXPECT_EQ(encoded->value("Content-Type"), "application/json");
    EXPECT_EQ(encoded->url.absoluteString(), "https://h.test/p");

    // What JSON cannot hold is refused, never written in another form.
    for (const auto& [name, value] : std::initializer_list<std::pair<const char*, AnyJSON>>{
             {"text that is not UTF-8", std::string("\xff\xfe")},
             {"NaN", std::nan("")},
             {"infinity", Array{1, HUGE_VAL}},
         }) {
        // The infinity sits inside an array, so looking at top-level values alone would not be
        // enough to refuse it.
        auto refused = JSONEncoding().encode(requestFor("https://h.test/p", "POST"), {{"a", value}});
        ASSERT_FALSE(refused) << name << ": " << refused->httpBody->toString();
        EXPECT_EQ(asClientError(refused.error())->kind, ClientError::Kind::parameterEncodingFailed) << name;
        EXPECT_EQ(asClientError(refused.error())->category(), ClientError::Category::requestBuild) << name;
    }
}

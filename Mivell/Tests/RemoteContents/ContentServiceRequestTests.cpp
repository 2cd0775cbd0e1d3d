/*
 * Checks the request that asks the content service for metadata, first as an object and then as it
 * arrives at the local service. A configuration built from locale, build, forced deployment and
 * tag goes through the request factory, and the resulting path and headers are compared with a
 * table. Sending the same request shows that nothing is added or lost on the way. The other tests
 * cover decoding the answer and refusing header values that contain control characters.
 */
#include "Mivell/Sources/Components/RemoteContents/RemoteContentsRequest.hpp"
#include "Mivell/Tests/RemoteContents/RemoteContentsFlowSupport.hpp"

using namespace RemoteContentsTests;
namespace RC = Mivell::RemoteContents;
using LocalServices::Service;
using Headers = std::vector<std::pair<std::string, std::string>>;

namespace {

// Without a build the key is left out altogether and not set to an empty text, which is what makes
// the Build header disappear.
std::shared_ptr<Varnet::Varnet> bundleWithBuild(std::optional<std::string> build) {
    Foundation::PropertyListDictionary info{{"CFBundleIdentifier", std::string("app.zave.tests")}};
    if (build) info.emplace("CFBundleVersion", *build);
    return std::make_shared<Varnet::Varnet>(Foundation::Bundle::withInfoDictionary("/nonexistent", info));
}

RC::RequestConfiguration configuration(std::string locale, std::optional<std::string> build,
                                       std::optional<std::int64_t> forced, std::optional<std::string> tag) {
    RC::RequestConfiguration made;
    made.varnet = bundleWithBuild(std::move(build));
    made.locale = Foundation::Locale(locale);
    made.forceDeploymentID = forced;
    // Tests whether a tag is present, not whether it has text: an empty tag still selects the
    // development endpoint, and only a missing one selects production.
    made.endpoint = tag ? RC::RequestConfiguration::MercantaEndpoint::development(*tag)
                        : RC::RequestConfiguration::MercantaEndpoint::production();
    made.qfxID = "qfx-content-test";
    return made;
}

// Keeps the fields in their order and drops those that aren't among the content service's own
// headers, so general request fields don't disturb the comparison. If the request can't be built,
// the check fails and an empty list is returned, so nothing is read from the missing request.
Headers fieldsOf(const RC::Request& request) {
    auto urlRequest = request.asURLRequest();
    EXPECT_TRUE(urlRequest.has_value());
    Headers fields;
    if (!urlRequest) return fields;
    for (const auto& [name, value] : urlRequest->allHTTPHeaderFields.fields())
        if (RC::headerFromRawValue(name)) fields.emplace_back(name, value);
    return fields;
}

} // namespace

// The six headers, in their order, for the locale, build, forced-deployment and
// tag cases; each request is also sent to the content service, which must
// receive exactly those headers on the right path.
TEST_F(RemoteContentsFlow, TheMetadataRequestCarriesItsHeadersInOrder) {
    services().publishForTag("qa", 1);
    struct Case {
        const char* name;
        RC::RequestConfiguration configuration;
        const char* path;
        Headers headers;
    };
    // "en_US" is split into Language "en" and Locale "US", "fr" has no region and so sends no
    // Locale, and an empty locale sends neither. A forced deployment of 0 or -3 is still sent,
    // because its presence counts and not its value.
    const std::vector<Case> cases{
        {"production en_US with a build", configuration("en_US", "42", std::nullopt, std::nullopt), "/public/data",
         {{"Qfx-Id", "qfx-content-test"}, {"Language", "en"}, {"Locale", "US"}, {"Build", "42"}}},
        {"development tag, forced 1, no build", configuration("fr", std::nullopt, 1, "qa"), "/public/development",
         {{"Qfx-Id", "qfx-content-test"}, {"Language", "fr"}, {"Deployment", "1"}, {"Tag", "qa"}}},
        {"every header", configuration("de_AT", "7", 0, "qa"), "/public/development",
         {{"Qfx-Id", "qfx-content-test"}, {"Language", "de"}, {"Locale", "AT"}, {"Deployment", "0"}, {"Build", "7"},
          {"Tag", "qa"}}},
        {"an empty tag and a negative forced id", configuration("", "7", -3, ""), "/public/development",
         {{"Qfx-Id", "qfx-content-test"}, {"Deployment", "-3"}, {"Build", "7"}, {"Tag", ""}}},
    };
    const auto base = *Foundation::URL::string(services().baseURL(Service::content));
    for (const auto& c : cases) {
        // Empties the list of received requests, so exactly one is expected per case. It also
        // clears what was published, which is why the tag is published again on the next line.
        services().reset();
        services().publishForTag("qa", 1);
        const RC::Request request = RC::RequestFactory{c.configuration, base}.metadataRequest();
        EXPECT_EQ(request.path(), c.path) << c.name;
        EXPECT_EQ(fieldsOf(request), c.headers) << c.name;

        (void)settled(manager->environment->netrove->request(request, Dispatch::DispatchQueue("request-test")));
        // The result of sending was dropped on purpose: this test looks at what the service
        // received, not at how it answered.
        const auto received = services().received(Service::content);
        ASSERT_EQ(received.size(), 1u) << c.name;
        EXPECT_EQ(received[0].path, c.path) << c.name;
        EXPECT_EQ(received[0].query, "") << c.name << ": the tag never travels in the address";
        for (const auto& [name, value] : c.headers) EXPECT_EQ(received[0].header(name), value) << c.name << " " << name;
        // Goes through every known header and not just the expected ones, so a header that should
        // be absent but was sent is caught too.
        for (RC::Header header : RC::allHeaders) {
            const std::string name(RC::rawValue(header));
            auto listed = std::find_if(c.headers.begin(), c.headers.end(), [&](auto& h) { return h.first == name; });
            // The loopback server's HTTP library keeps no header without a
            // value; the empty tag is checked on the request above.
            if (listed != c.headers.end() && listed->second.empty()) continue;
            const bool expected = listed != c.headers.end();
            bool sent = false;
            // HTTP header names don't depend on case, and the receiving side may spell them
            // differently.
            for (const auto& field : received[0].headers) sent |= Foundation::caseInsensitiveEqual(field.first, name);
            EXPECT_EQ(sent, expected) << c.name << " " << name;
        }
    }
}

TEST_F(RemoteContentsFlow, TheMetadataRequestDecodesTheServicesAnswer) {
    const auto base = *Foundation::URL::string(services().baseURL(Service::content));
    auto request = RC::RequestFactory{configuration("en_US", "42", std::nullopt, std::nullopt), base}.metadataRequest();
    auto metadata = settled(manager->environment->netrove->request(request, Dispatch::DispatchQueue("request-test")));
    ASSERT_TRUE(metadata) << metadata.error().localizedDescription();
    // Equality with the expected metadata covers every compared field at once, so a field that is
    // decoded wrongly fails here.
    EXPECT_EQ(*metadata, metadataOf(1));
}

// Fault mended: a tag, locale or build holding a line break or NUL could add
// headers of its own to the request; such a request now fails unsent.
TEST_F(RemoteContentsFlow, HeaderValuesWithLineBreaksOrNULAreRefusedUnsent) {
    const auto base = *Foundation::URL::string(services().baseURL(Service::content));
    struct Case {
        const char* name;
        RC::RequestConfiguration configuration;
        const char* header;
    };
    // The length of 7 is given for "qa", the NUL and "more", because a string made from the bare
    // literal would end at the NUL and hold just "qa". In "en_U\rS" the carriage return falls in
    // the region part, so the error names Locale and not Language.
    const std::vector<Case> cases{
        {"CR LF in the tag", configuration("en_US", "42", std::nullopt, "qa\r\nX-Injected: yes"), "Tag"},
        {"LF in the build", configuration("en_US", "42\nX: y", std::nullopt, std::nullopt), "Build"},
        {"NUL in the tag", configuration("en_US", "42", std::nullopt, std::string("qa\0more", 7)), "Tag"},
        {"CR in the locale", configuration("en_U\rS", "42", std::nullopt, std::nullopt), "Locale"},
    };
    for (const auto& c : cases) {
        // Clears earlier requests, so the empty list checked at the end of the loop speaks for
        // this case.
        services().reset();
        const RC::Request request = RC::RequestFactory{c.configuration, base}.metadataRequest();
        auto urlRequest = request.asURLRequest();
        ASSERT_FALSE(urlRequest) << c.name;
        // The error names the header at fault, which tells a bad build from a bad tag.
        EXPECT_EQ(urlRequest.error(), RC::unsafeHeaderError(c.header)) << c.name;
        // Building the request has already failed above. Sending it through the network layer must
        // fail as well, and the service must have received nothing.
        auto sent = settled(manager->environment->netrove->request(request, Dispatch::DispatchQueue("request-test")));
        EXPECT_FALSE(sent) << c.name;
        EXPECT_TRUE(services().received(Service::content).empty()) << c.name;
    }
}

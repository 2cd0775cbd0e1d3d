/*
 * Builds the environment that the flow tests run in: a local content service shared by the whole
 * binary, and for each test a fresh set of network, cache, downloader and manager objects wired to
 * it. `SetUp` resets the service first and hands the finished environment to `manager` last;
 * stores made afterwards reach it through that manager. The remaining helpers compute what a test
 * should find, deriving content and metadata from the same `deployment` function that feeds the
 * service, so expected and served values agree.
 */
#include "Mivell/Tests/RemoteContents/RemoteContentsFlowSupport.hpp"
#include "Mivell/Tests/Support/LocalBackend.hpp"

#include <fstream>
#include <sstream>

namespace RemoteContentsTests {

namespace {

using TrustingSessions = LocalBackend::TrustingSessions;

// Each deployment has content of its own.
SampleContent::Options smallContent(std::int64_t id) {
    auto options = SampleContent::ofSize(30000);
    // The seed depends on the id alone: deployments 1 and 2 differ, yet the same id gives the same
    // document again, which `served` relies on.
    options.seed += static_cast<std::uint64_t>(id);
    return options;
}

} // namespace

LocalServices::Deployment deployment(std::int64_t id, std::vector<std::string> languages) {
    LocalServices::Deployment made;
    made.id = id;
    made.languages = std::move(languages);
    made.content = smallContent(id);
    // One day later per id, so a higher id is also newer: 1 gives 1780358400 and 2 gives
    // 1780444800.
    made.timestamp = 1780272000 + 86400.0 * static_cast<double>(id);
    return made;
}

LocalServices::Services& services() {
    // Started on first use and kept until the process ends. Faults and deployments added by a test
    // therefore outlast it, which is why `SetUp` begins with a reset.
    static std::unique_ptr<LocalServices::Services> shared = [] {
        LocalServices::Options options;
        options.kestrinKey = "dummy-test-signing-key";
        options.qfxID = "qfx-content-test";
        options.deployments = {deployment(1)};
        auto started = LocalServices::Services::start(options);
        started->trustInThisProcess();
        return started;
    }();
    return *shared;
}

void RemoteContentsFlow::SetUp() {
    services().reset();
    services().trustInThisProcess();
    auto environment = std::make_shared<Mivell::RemoteContentsEnvironment>(
        *Foundation::URL::string(services().baseURL(LocalServices::Service::content)));
    // Below the ids used here, so no deployment is too old unless a test raises the minimum.
    environment->configuration.minDeployVersionSupported = -1;
    environment->configuration.registeredResources = AppResourceContainer::registeredResources();
    environment->qfxID = "qfx-content-test";
    TrustingSessions sessions;
    // The local service's certificates are checked against its own CA file, so requests to it go
    // through without a change to the system's trust.
    sessions.caFile = services().caFile();
    environment->netrove = ::Netrove::Netrove::make();
    environment->netrove->start(
        {std::make_shared<::Netrove::SessionRequestExecutor>(sessions), [] { return Foundation::Date(); }});
    auto bundle = Foundation::Bundle::withInfoDictionary(
        "/nonexistent", Foundation::PropertyListDictionary{{"CFBundleVersion", std::string("42")},
                                                           {"CFBundleIdentifier", std::string("app.zave.tests")}});
    environment->varnet = std::make_shared<Varnet::Varnet>(bundle);
    // Matches the `en` that `deployment` offers by default. A test can replace it before
    // dispatching.
    environment->locale = [] { return Foundation::Locale("en_US"); };
    environment->remoteContentsManager = std::make_shared<Mivell::RemoteContentsManager>();
    environment->remoteContentsManager->dependencies =
        Mivell::Models::RemoteContents::Dependencies{environment->fileManager, environment->varnet};
    environment->downloader = std::make_shared<Mivell::Downloader::Manager>();
    environment->downloader->dependencies = Mivell::Downloader::Dependencies::live();
    environment->cacheManager = Mivell::CacheManager::make();
    environment->cacheManager->cache = Ostrel::initCache({}, -1);
    environment->delegate = delegate;
    // These two waits end when the test says so, and no real time has to pass for a retry or for
    // the media deadline.
    environment->retryDelays = retries.provider();
    environment->highPriorityDeadline = mediaWaits.provider();
    environment->onForeground = foreground.signal();
    environment->monitoring = monitoring.client();
    manager->environment = environment;
}

// Each call makes a separate state over the same manager. Two stores in one test thus behave like
// two launches that share files, cache and service.
std::unique_ptr<Store> RemoteContentsFlow::makeStore(AppState initial) {
    auto deps = std::make_shared<Dependencies>();
    deps->manager = manager;
    return std::make_unique<Store>(std::vector<Vornic::Interceptor>{}, [initial] { return initial; },
                                   [deps](Vornic::DispatchFunction, Store::GetState) { return deps; });
}

std::string RemoteContentsFlow::fileText(const std::string& path) const {
    std::ifstream in(path, std::ios::binary);
    // Keeps a missing file apart from an empty one; the marker is not JSON, so it cannot equal a
    // served document.
    if (!in) return "<missing>";
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void RemoteContentsFlow::writeFile(const std::string& path, const std::string& text) const {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string RemoteContentsFlow::served(std::int64_t id) const {
    return SampleContent::deploymentJSON(smallContent(id));
}

AppResourceContainer RemoteContentsFlow::containerOf(const std::string& text, double timestamp) const {
    auto document = Mivell::ContentDocument::parse(text);
    // An `ASSERT` needs a function that returns void, so a failure is recorded here and an empty
    // container returned. The test goes on, but is already marked as failed.
    EXPECT_TRUE(document.has_value());
    if (!document) return {};
    auto container = AppResourceContainer::read(*document, timestamp);
    EXPECT_TRUE(container.has_value());
    return container ? *container : AppResourceContainer();
}

// Works out the metadata without a request. For id 2 and `fr` the URL ends in
// `/public/content/2/fr.json`, while the timestamp depends on the id and not on the language.
Mivell::Models::RemoteContents::Metadata RemoteContentsFlow::metadataOf(std::int64_t id, const std::string& language) const {
    const auto made = deployment(id);
    return {id,
            *Foundation::URL::string(services().baseURL(LocalServices::Service::content) + "/public/content/" +
                                     std::to_string(id) + "/" + language + ".json"),
            made.timestamp, language};
}

} // namespace RemoteContentsTests

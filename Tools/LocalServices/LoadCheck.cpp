// Load check of the local services, run by hand (not a test):
//   zave-services-load [--clients 200] [--seconds 30]
// Each client is one device with its own HTTPS connections (kept alive, the
// services' authority trusted, verification on): it loops over a signed
// setup request, a signed gzip upload of three tracking events, a monitoring
// upload of two events and, every tenth round, the content metadata, each
// waiting for its answer. At the end every answer must have been a success and
// every event sent must have been received exactly once.
#include "Tools/LocalServices/LocalServices.hpp"

#include "Platform/Crypto/Crypto.hpp"
#include "Platform/Foundation/Values/UUID.hpp"
#include "Platform/Gzip/Gzip.hpp"
#include "Tavlo/Sources/Core/Netrove/KestrinSigning.hpp"
#include "Tavlo/Sources/Core/Netrove/TavloNetrove.hpp"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;
using LocalServices::Service;

// Shared by all client threads, which take the mutex for each update. main reads it without the
// lock, but only after joining them.
struct Tally {
    std::mutex mutex;
    std::vector<double> latencies; // milliseconds
    std::vector<std::string> failures;
    // Holds ids from uploads answered with success only, so an id missing on the service's side
    // means an acknowledged event was lost.
    std::set<std::string> trackingSent;
    std::set<std::string> monitoringSent;
    std::size_t requests = 0;
};

// One client's connections to the four services.
class Connections {
public:
    // Opens one client per service. Each thread builds its own Connections, so nothing in here
    // needs a lock.
    Connections(const LocalServices::Services& services) {
        for (auto service : {Service::backend, Service::content, Service::tracking, Service::monitoring}) {
            const std::string base = services.baseURL(service);
            const int port = std::atoi(base.substr(base.rfind(':') + 1).c_str());
            auto client = std::make_unique<httplib::SSLClient>("127.0.0.1", port);
            client->set_ca_cert_path(services.caFile().c_str());
            client->enable_server_certificate_verification(true);
            // Reuses the connection between rounds, so later requests are measured without a new
            // TLS handshake.
            client->set_keep_alive(true);
            // A service silent for 60 seconds ends the read with an error, which perform reports
            // as status 0.
            client->set_read_timeout(60, 0);
            clients_[static_cast<int>(service)] = std::move(client);
        }
    }

    // The status of one request (0 when it got no answer), and what went wrong.
    int perform(Service service, const Foundation::URLRequest& request, std::string& failure) {
        httplib::Headers headers;
        std::string contentType;
        for (const auto& [name, value] : request.allHTTPHeaderFields.fields()) {
            // httplib's Post takes the content type as an argument of its own, so it is kept out
            // of the header list to avoid sending it twice.
            if (name == "Content-Type") contentType = value;
            else headers.emplace(name, value);
        }
        const std::string path = request.url.path();
        auto& client = *clients_[static_cast<int>(service)];
        // Any method but POST goes out as GET. A POST must have its httpBody set, as it is
        // dereferenced here; passing the byte count keeps zero bytes inside gzip data intact.
        httplib::Result result = request.httpMethod == "POST"
                                     ? client.Post(path, headers,
                                                   std::string(reinterpret_cast<const char*>(request.httpBody->data()),
                                                               request.httpBody->count()),
                                                   contentType)
                                     : client.Get(path, headers);
        // An empty result means no HTTP answer at all, such as a refused connection, a failed TLS
        // check or a timeout. The 0 lies outside 200 to 299, so timed counts it as a failure.
        if (!result) {
            failure = httplib::to_string(result.error());
            return 0;
        }
        // Filled on success as well; timed uses it only for failures, and 200 characters keep the
        // report readable.
        failure = result->body.substr(0, 200);
        return result->status;
    }

private:
    // Indexed by the numeric value of Service, which therefore has to stay within 0 to 3.
    std::array<std::unique_ptr<httplib::SSLClient>, 4> clients_;
};

// The other ids derive from the keychain id, so a client appears as the same device in every
// round. "device-7" gets "UD-device-7", the same id its tracking uploads pass.
std::map<std::string, std::string> deviceHeaders(const std::string& keychainID, const std::string& qfxID) {
    return {{"Locale", "en_US"}, {"Country", "US"}, {"Language", "en"}, {"OS-Version", "17.4"}, {"Platform", "iOS"},
            {"Device-Manufacturer", "Apple"}, {"Device-Model", "iPhone15,2"}, {"Device-Type", "iPhone"},
            {"Qfx-Id", qfxID}, {"Build-Number", "42"}, {"Build-Version", "1.4.0"}, {"Is-Old-User", "false"},
            {"Environment", "Development"}, {"Userdefaults-Id", "UD-" + keychainID}, {"Keychain-Id", keychainID},
            {"Keychain-Userdefaults-Id", "KUD-" + keychainID}, {"Not-Backup-Keychain-File-Id", "NBK-" + keychainID},
            {"IDFA", "00000000-0000-0000-0000-000000000000"}};
}

// Runs one client on its own thread: setup, tracking, monitoring and sometimes content, one after
// the other. A failed request is recorded and the loop goes on, so one error does not reduce the
// load.
void runClient(int index, const LocalServices::Services& services, Clock::time_point deadline, Tally& tally) {
    Connections connections(services);
    const std::string device = "device-" + std::to_string(index);
    const auto& options = services.options();
    const auto setupURL = *Foundation::URL::string(services.baseURL(Service::backend) + "/v2/users/setup");
    const auto trackingURL = *Foundation::URL::string(services.trackingEventsURL());
    const auto monitoringURL = *Foundation::URL::string(services.monitoringEventsURL());
    const auto contentURL = *Foundation::URL::string(services.baseURL(Service::content) + "/public/data");
    const std::string user = Foundation::UUID().uuidString();

    // Sends a request and records its outcome. The time is taken before the lock, so waiting for
    // other threads at the tally does not count as latency. Failed requests add a latency as well.
    // The result tells the caller whether its event ids may count as sent.
    auto timed = [&](const char* what, Service service, const Foundation::URLRequest& request) {
        std::string failure;
        const auto started = Clock::now();
        const int status = connections.perform(service, request, failure);
        const double took = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
        std::lock_guard lock(tally.mutex);
        ++tally.requests;
        tally.latencies.push_back(took);
        if (status < 200 || status > 299)
            tally.failures.push_back(std::string(what) + " " + std::to_string(status) + ": " + failure);
        return status >= 200 && status <= 299;
    };

    // The deadline is checked only between rounds, so a round begun just before it still finishes
    // all its requests.
    for (int round = 0; Clock::now() < deadline; ++round) {
        // The signed setup request.
        Foundation::URLRequest setup(setupURL);
        for (const auto& [name, value] : deviceHeaders(device, options.qfxID)) setup.setValue(value, name);
        // Signed anew each round with the current time and a fresh UUID, so no two setup requests
        // share a signature input.
        for (const auto& [name, value] :
             Tavlo::kestrinHeaders(setupURL, std::nullopt, Foundation::Date::now(), Foundation::UUID().uuidString(),
                                   options.kestrinKey))
            setup.setValue(value, name);
        timed("setup", Service::backend, setup);

        // Three tracking events, gzip and signed.
        Json events = Json::array();
        std::vector<std::string> ids;
        for (int k = 0; k < 3; ++k) {
            // Unique over the whole run because it joins device, round and position, as in
            // "device-7-12-0". The duplicate count in main relies on this.
            ids.push_back(device + "-" + std::to_string(round) + "-" + std::to_string(k));
            events.push_back({{"type", "UserAction"}, {"id", ids.back()}, {"timestamp", 1780272000.0 + round},
                              {"request_timestamp", 1780272000.0 + round}, {"app", "zave"},
                              {"user", {{"info", Json::object()}, {"ids", Json::object()}}},
                              {"data", {{"round", round}}}});
        }
        const std::string text = Json{{"events", events}}.dump();
        auto packed = Gzip::compress(Crypto::bytesOf(text));
        auto upload = Tavlo::Tavlo::TavloNetroveImpl::prepareURLRequest(trackingURL, "UD-" + device, true, options.qfxID,
                                                                         "iOS-4.0.0", *packed, options.kestrinKey,
                                                                         Foundation::UUID(), Foundation::Date::now());
        // The ids are entered only after a success. If the service stored an upload whose answer
        // got lost, its events show up as received but not sent, which the size comparison in main
        // notices.
        if (timed("tracking", Service::tracking, upload)) {
            std::lock_guard lock(tally.mutex);
            tally.trackingSent.insert(ids.begin(), ids.end());
        }

        // Two monitoring events.
        Json payloads = Json::array();
        std::vector<std::string> payloadIDs;
        for (int k = 0; k < 2; ++k) {
            // Random ids instead of counted ones; they serve the same comparison by id at the end.
            payloadIDs.push_back(Foundation::UUID().uuidString());
            payloads.push_back({{"id", payloadIDs.back()}, {"severity", "info"}, {"categories", {"load", "check"}},
                                {"info", {{"round", round}}}, {"created_at", 1780272000.0 + round}});
        }
        Foundation::URLRequest monitoring(monitoringURL);
        monitoring.httpMethod = "POST";
        monitoring.setValue("application/json", "Content-Type");
        monitoring.httpBody = Foundation::Data::fromString(
            Json{{"payloads", payloads}, {"sent_at", 1780272000.0 + round}, {"user_id", user}}.dump(2));
        if (timed("monitoring", Service::monitoring, monitoring)) {
            std::lock_guard lock(tally.mutex);
            tally.monitoringSent.insert(payloadIDs.begin(), payloadIDs.end());
        }

        // Round 0 qualifies too, so even a client that manages a single round asks for the
        // metadata. 25 rounds make three requests, in rounds 0, 10 and 20.
        if (round % 10 == 0) {
            Foundation::URLRequest content(contentURL);
            content.setValue(options.qfxID, "Qfx-Id");
            content.setValue("en", "Language");
            timed("content", Service::content, content);
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    int clients = 200;
    int seconds = 30;
    // Reads flag and value in pairs. A last flag without a value is ignored, as are unknown pairs.
    // atoi gives 0 for text that is no number, and max raises that to 1.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--clients")) clients = std::max(1, std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--seconds")) seconds = std::max(1, std::atoi(argv[i + 1]));
    }
    LocalServices::Options options;
    // Made new for each run. The services get it through the options, and the clients read it back
    // from services.options() to sign with the same key.
    options.kestrinKey = Foundation::UUID().uuidString() + Foundation::UUID().uuidString();
    // Grows with the clients so that there is more than one worker for each: 200 clients give 216.
    options.workerThreads = clients + 16;
    options.receivedLimit = 1000;
    // Cuts down the poses and sequences; the id, languages and other fields keep their defaults.
    LocalServices::Deployment small;
    small.content.poses = 40;
    small.content.sequences = 100;
    options.deployments = {small};
    auto services = LocalServices::Services::start(options);
    if (!services) return 1;
    services->trustInThisProcess();
    for (auto service : {Service::backend, Service::content, Service::tracking, Service::monitoring})
        std::printf("%-10s %s\n", LocalServices::toString(service), services->baseURL(service).c_str());

    Tally tally;
    const auto started = Clock::now();
    // One deadline for all, fixed before the threads start, so a thread that starts late runs for
    // less time and they all stop together.
    const auto deadline = started + std::chrono::seconds(seconds);
    std::vector<std::thread> threads;
    // Each thread copies i, which changes as the loop goes on. The rest is captured by reference
    // and stays valid because main joins the threads before it leaves.
    for (int i = 0; i < clients; ++i)
        threads.emplace_back([&, i] { runClient(i, *services, deadline, tally); });
    for (auto& thread : threads) thread.join();
    // Taken after the last join, so it includes the rounds that ran past the deadline, and the
    // rate is computed from the real duration.
    const double elapsed = std::chrono::duration<double>(Clock::now() - started).count();

    std::set<std::string> trackingReceived;
    std::size_t trackingDuplicates = 0;
    // insert reports false for an id already seen. Receiving a, b, a gives two received and one
    // duplicated.
    for (const auto& text : services->trackingEvents())
        if (!trackingReceived.insert(Json::parse(text)["id"].get<std::string>()).second) ++trackingDuplicates;
    std::set<std::string> monitoringReceived;
    std::size_t monitoringDuplicates = 0;
    for (const auto& text : services->monitoringPayloads())
        if (!monitoringReceived.insert(Json::parse(text)["id"].get<std::string>()).second) ++monitoringDuplicates;
    // Counts the ids sent but not received. The opposite case, received but not sent, is left to
    // the size comparison below.
    auto missing = [](const std::set<std::string>& sent, const std::set<std::string>& received) {
        return std::count_if(sent.begin(), sent.end(), [&](const std::string& id) { return !received.contains(id); });
    };
    const auto trackingLost = missing(tally.trackingSent, trackingReceived);
    const auto monitoringLost = missing(tally.monitoringSent, monitoringReceived);

    // percentile indexes into the latencies and needs them in ascending order.
    std::sort(tally.latencies.begin(), tally.latencies.end());
    // Picks an existing sample by rounding the position down: with 1000 latencies, p99 is 0.99 *
    // 999 = 989.01, so index 989, and 1.0 gives the last one. The empty case returns early because
    // size() - 1 would wrap around.
    auto percentile = [&](double p) {
        return tally.latencies.empty() ? 0.0 : tally.latencies[static_cast<std::size_t>(p * (tally.latencies.size() - 1))];
    };
    std::printf("clients %d, %.1f s: %zu requests (%.0f/s), %zu failed\n", clients, elapsed, tally.requests,
                tally.requests / elapsed, tally.failures.size());
    std::printf("latency ms: p50 %.1f, p99 %.1f, max %.1f\n", percentile(0.5), percentile(0.99), percentile(1.0));
    std::printf("tracking events: %zu sent, %zu received, %ld lost, %zu duplicated\n", tally.trackingSent.size(),
                trackingReceived.size(), static_cast<long>(trackingLost), trackingDuplicates);
    std::printf("monitoring events: %zu sent, %zu received, %ld lost, %zu duplicated\n", tally.monitoringSent.size(),
                monitoringReceived.size(), static_cast<long>(monitoringLost), monitoringDuplicates);
    // Prints five at most, since an outage could fail thousands of requests in the same way.
    for (std::size_t i = 0; i < std::min<std::size_t>(tally.failures.size(), 5); ++i)
        std::printf("failure: %s\n", tally.failures[i].c_str());
    // With nothing lost, equal sizes mean the two sets are identical. Six ids sent and seven
    // received loses none, yet fails here because of the extra one.
    const bool ok = tally.failures.empty() && trackingLost == 0 && monitoringLost == 0 && trackingDuplicates == 0 &&
                    monitoringDuplicates == 0 && trackingReceived.size() == tally.trackingSent.size() &&
                    monitoringReceived.size() == tally.monitoringSent.size();
    std::printf("%s\n", ok ? "PASS" : "FAIL");
    // The exit code carries the verdict, so a script can use it without reading the output.
    return ok ? 0 : 1;
}

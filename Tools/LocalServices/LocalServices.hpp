#pragma once

#include "Tools/SampleContent/SampleContent.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Local stand-ins for the four services the app talks to, each on its own
// loopback HTTPS port: the backend, the content service, event tracking and
// monitoring. They check what they receive as a strict peer would (signature,
// fixed headers, scheme, bodies), keep what they accepted so that tests can
// read it back, and take scripted faults per path. One more loopback port
// serves the control interface (see controlURL()).
namespace LocalServices {

enum class Service { backend, content, tracking, monitoring };
const char* toString(Service service);
std::optional<Service> serviceFromString(const std::string& text);

// A scripted misbehaviour of one path of one service.
struct Fault {
    enum class Kind {
        status,         // answer `status` with `body` (a JSON error body, for example)
        delay,          // answer normally after `delay`
        malformedBody,  // status 200 with a body that is not JSON
        truncatedBody,  // the normal answer announced whole, half of it sent, then the connection closed
        dropConnection, // close the connection without any answer
        htmlErrorPage,  // `status` (502 unless given) with an HTML page, as a proxy in front would send
    };
    Kind kind = Kind::status;
    int status = 500;
    std::string body;
    std::chrono::milliseconds delay{0};
    // How many requests it hits; 0: every request until reset.
    int times = 0;
};
std::optional<Fault::Kind> faultKindFromString(const std::string& text);

// One request a service received, and how it answered.
struct Received {
    std::string method;
    std::string path;
    std::string query;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;        // as sent (still compressed for tracking)
    std::string decodedBody; // the JSON text after decompression ("" when it did not inflate)
    int status = 0;          // the answer's status (0: the connection was dropped)
    std::string answer;      // a picture or sound: "<size> bytes of <type>"

    std::string header(const std::string& name) const;
};

// A content deployment: its id, the languages it has (the first one answers
// any other language), and the sample content it is made from (the same
// options give the same documents).
struct Deployment {
    std::int64_t id = 1;
    std::vector<std::string> languages = {"en"};
    SampleContent::Options content = SampleContent::standard();
    double timestamp = 1780272000; // 2026-06-01
};

struct Options {
    // The signing key the backend and tracking verify with; never built in.
    std::string kestrinKey;
    // The app's identifier, expected in "Qfx-Id" by every service.
    std::string qfxID = "zave-local";
    // The app identifier in the monitoring path "/v2/public/apps/<id>/events".
    std::string monitoringAppID = "zave-local";
    // Backend users (by "Keychain-Id") kept in this file as well as in memory.
    std::optional<std::filesystem::path> stateFile;
    // Largest difference between a signed time and the service's clock; 0: any.
    std::chrono::milliseconds maxClockSkew{std::chrono::minutes(5)};
    // The services' clock in milliseconds since 1970 (system clock if empty).
    std::function<std::int64_t()> nowMilliseconds;
    // Whether a new backend user is staff (may use the "/v2/secret/" paths).
    bool newUsersAreStaff = true;
    // Deployments of the content service; the last one is published.
    std::vector<Deployment> deployments = {Deployment{}};
    // Connections each service serves at the same time.
    int workerThreads = 32;
    // Requests kept per service for received(); the oldest go first.
    std::size_t receivedLimit = 10000;
    // Whether the content service is the deployments' media host: each
    // deployment's media addresses become "<content>/media/<deployment id>/..."
    // (options() shows the deployments so) and the service answers them with
    // the sequences' and poses' stream playlists (master and one variant,
    // whose segments add up to the sequence's duration; a pose's video lasts
    // 8 s), their H.264 segments (drawn: a figure moving in the record's
    // colour, its name and a clock; made on first request and kept in the
    // build folder's movie cache) and generated pictures.
    // Other media paths are 404. Off, the documents keep the sample media host.
    bool serveMedia = false;
    // Pictures and sounds are made once, kept as files in the build folder's
    // movie cache (where a later run finds them), and their bytes kept in
    // memory up to this many bytes (the least recently served go first); a
    // picture no longer kept in memory is read or made again when asked for.
    std::size_t keptMediaBytes = 64u << 20;
    // The content service's port; 0, or a port that cannot be had, takes a
    // free one. A program that runs again can keep its media addresses so.
    int contentPort = 0;
};

class Services {
public:
    // Starts the five listeners on free loopback ports. Fails (nothing) when
    // the options lack a signing key.
    static std::unique_ptr<Services> start(Options options);
    ~Services();

    // "https://127.0.0.1:<port>" of a service.
    std::string baseURL(Service service) const;
    // Where a deployment's media lie when the service serves them.
    std::string mediaBaseURL(std::int64_t deploymentID) const;
    // The tracking endpoint, "<tracking base>/v4/events".
    std::string trackingEventsURL() const;
    // The monitoring ingestion URL of the configured app.
    std::string monitoringEventsURL() const;
    // The control interface, "https://127.0.0.1:<port>" (see ControlTests).
    std::string controlURL() const;
    // The token the control interface expects in "Control-Token".
    const std::string& controlToken() const;
    // One PEM file with the authorities of all five listeners.
    const std::filesystem::path& caFile() const;
    // Points ZAVE_EXTRA_CA_FILE of this process at caFile().
    void trustInThisProcess() const;
    const Options& options() const;

    // Scripts a fault for requests to `path` (without query) of `service`.
    void injectFault(Service service, const std::string& path, Fault fault);
    // Clears faults, received requests, uploads, seen request ids and the
    // backend's settings and answers; the deployments return to those of the
    // options; backend users stay unless `users` is set.
    void reset(bool users = false);

    std::vector<Received> received(Service service) const;
    // Each event of the accepted tracking batches, as JSON text, in arrival order.
    std::vector<std::string> trackingEvents() const;
    // Each payload of the accepted monitoring uploads, as JSON text.
    std::vector<std::string> monitoringPayloads() const;

    // Backend: the "settings" object of the setup answer (JSON text), and one
    // member of it replaced (value as JSON text).
    std::string settingsJSON() const;
    bool setSetting(const std::string& key, const std::string& valueJSON);
    // Backend: a user's record (JSON text) by "Keychain-Id", or nothing.
    std::optional<std::string> userJSON(const std::string& keychainID) const;
    void setStaff(const std::string& keychainID, bool staff);
    // Backend: the answers of "/v2/rpft-estimate" and "/v2/marketing/skan".
    void setEstimate(std::optional<double> estimate);
    void setAdNetworkValues(std::optional<std::int64_t> fine, std::optional<std::string> coarse);

    // Content: adds (or replaces) a deployment; `publish` makes it the one
    // "/public/data" names. A development tag serves a deployment of its own
    // through "/public/development". With serveMedia the deployment's media
    // base is replaced by this service's.
    void addDeployment(Deployment deployment, bool publish);
    bool publish(std::int64_t deploymentID);
    bool publishForTag(const std::string& tag, std::int64_t deploymentID);
    // How many times a picture or sound was made (drawn and encoded, or read
    // from the kept folder) rather than served from the bytes kept in memory.
    std::size_t mediaMade() const;
    // Makes the published deployment's documents before it returns, as a
    // content host holds a published file before anyone asks for it, and
    // from then on (with serveMedia) makes a deployment's pictures and sounds
    // that are not kept yet in the background as soon as its document is
    // first asked for (while the kept bytes are within their limit), so that
    // the requests that follow find them made. An app that already has the
    // content costs nothing more.
    void prepareContent();

    // The settings file the app is pointed at, in the bundle information form:
    // the development bundle keys plus the service addresses and keys.
    std::string infoJSON() const;
    // Writes Info.json, ca.pem and services.env into `folder` (created, mode
    // 0700; the files 0600 since Info.json holds the signing key).
    bool writeSettings(const std::filesystem::path& folder) const;

    struct Impl;

private:
    explicit Services(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// The information keys under which infoJSON() names the services.
namespace InfoKeys {
inline constexpr const char* backendURL = "ZaveBackendURL";
inline constexpr const char* contentServiceURL = "ZaveContentServiceURL";
inline constexpr const char* trackingURL = "ZaveTrackingURL";
inline constexpr const char* trackingStagingURL = "ZaveTrackingStagingURL";
inline constexpr const char* monitoringURL = "ZaveMonitoringURL";
inline constexpr const char* monitoringStagingURL = "ZaveMonitoringStagingURL";
inline constexpr const char* monitoringAppID = "ZaveMonitoringAppID";
inline constexpr const char* qfxID = "ZaveQfxID";
inline constexpr const char* kestrinKey = "ZaveKestrinKey";
} // namespace InfoKeys

} // namespace LocalServices

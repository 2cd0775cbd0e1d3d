#pragma once
// The inside of LocalServices::Services, shared by its source files.

#include "Tools/LocalServices/LocalServices.hpp"
#include "Tools/LoopbackServer/LoopbackServer.hpp"
#include "Platform/Dispatch/DispatchGroup.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <atomic>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace LocalServices {

using Json = nlohmann::json;
using LoopbackServer::Request;
using LoopbackServer::Response;

// A gzip body inflated (at most 64 MB), or nothing when it is not gzip.
std::optional<std::string> inflate(const std::string& body);
// A JSON answer.
Response jsonResponse(int status, const Json& body);
// The backend's error body {"message", "error_code", "dev_message"}.
Response errorResponse(int status, int errorCode, const std::string& message, const std::string& devMessage = "");
// The tracking service's error body {"error_code", "message"}.
Response trackingError(int status, int errorCode, const std::string& message);

// A fault described as {"kind", "status", "body", "delay_ms", "times"}.
std::optional<Fault> faultFromJSON(const Json& body);

// Whether `text` is a UUID in its 36-character upper-case form.
bool isUppercaseUUID(const std::string& text);
// A new random UUID text (upper case).
std::string newUUID();
// `count` random bytes as lower-case hexadecimal.
std::string randomHex(std::size_t count);

// What the request signing check found wrong, with the backend's error code.
struct SignatureProblem {
    int errorCode = 0; // 601...606
    std::string message;
    std::string detail;
};

// Checks the four signing headers of a request against the key, the clock
// and the request ids already seen (a good request's id is added).
class SignatureCheck {
public:
    SignatureCheck(std::string key, std::chrono::milliseconds maxSkew, std::function<std::int64_t()> now);
    std::optional<SignatureProblem> check(const Request& request, int port);
    void forgetSeen();

    // The text that is signed: "<url with http://>:<hex body>:<ms>:<id>".
    static std::string signedText(const std::string& url, const std::string& body, const std::string& timestamp,
                                  const std::string& requestID);

private:
    std::string key_;
    std::chrono::milliseconds maxSkew_;
    std::function<std::int64_t()> now_;
    std::mutex mutex_;
    // Request ids of accepted requests, and the same by signed time: ids older
    // than the allowed skew are forgotten, as their timestamps no longer pass.
    std::set<std::string> seen_;
    std::multimap<std::int64_t, std::string> seenByTime_;
};

struct ScriptedFault {
    Fault fault;
    int remaining = 0; // 0: until reset
};

// One media file of a deployment: a playlist's text, what a picture shows, or a sound.
struct MediaFile {
    enum class Kind { playlist, jpeg, png, wav, segment };
    // What a photograph's stand-in shows.
    enum class Picture { figure, cover };
    Kind kind = Kind::playlist;
    std::string id;    // the record the picture's colour comes from
    std::string label; // the name whose initials an icon shows
    bool selected = false;
    int width = 0, height = 0;
    std::string text;
    Picture picture = Picture::figure;
    int number = 0; // which of the record's covers
    // A stream segment: the part [from, to) of a clip of `seconds`.
    double from = 0, to = 0, seconds = 0;
};

// Pictures and sounds as served, each made once and then kept: answers for
// the same key share the bytes, and a request for one that is being made
// waits for it instead of making it again. The kept bytes stay within a limit,
// the least recently served going first. Safe to use from any thread.
class MediaCache {
public:
    explicit MediaCache(std::size_t limitBytes) : limit_(limitBytes) {}

    // The bytes kept under `key`, else `make()`'s (kept unless empty, which a
    // failure gives, so that the next request tries again).
    std::shared_ptr<const std::string> get(const std::string& key, const std::function<std::string()>& make);
    // Whether `key` is kept or being made.
    bool holds(const std::string& key) const;
    // How many times `make` was called, and the bytes now kept.
    std::size_t made() const;
    std::size_t keptBytes() const;
    std::size_t limit() const { return limit_; }

private:
    struct Entry;
    void evictBeyondLimit(); // mutex_ held

    const std::size_t limit_;
    mutable std::mutex mutex_;
    std::map<std::string, std::shared_ptr<Entry>> entries_;
    std::list<std::string> recent_; // made keys, the most recently served first
    std::size_t kept_ = 0;
    std::size_t made_ = 0;
};

struct Services::Impl {
    Options options;
    std::array<std::unique_ptr<LoopbackServer::Server>, 4> servers;
    std::unique_ptr<LoopbackServer::Server> control;
    std::string token;
    std::filesystem::path folder;
    std::filesystem::path caPath;
    std::unique_ptr<SignatureCheck> signatures;

    mutable std::mutex mutex;
    std::map<std::pair<Service, std::string>, ScriptedFault> faults;
    std::array<std::deque<Received>, 4> received;
    std::vector<std::string> trackingEvents;
    std::vector<std::string> monitoringPayloads;

    // Backend state.
    Json settings;
    Json experiments;
    std::string publicKeyPEM;
    std::map<std::string, Json> users; // by "Keychain-Id"
    std::optional<double> estimate = 12.5;
    std::optional<std::int64_t> fineValue = 12;
    std::optional<std::string> coarseValue = "medium";

    // Content state.
    std::map<std::int64_t, Deployment> deployments;
    std::int64_t published = 0;
    std::map<std::string, std::int64_t> tagged;
    std::map<std::string, std::shared_ptr<const std::string>> documents; // by path
    std::set<std::string> contentRoutes;
    std::map<std::int64_t, std::map<std::string, MediaFile>> media; // by deployment, then path
    // By deployment: its pictures and sounds, listed once as its media are routed.
    std::map<std::int64_t, std::shared_ptr<const std::vector<MediaFile>>> madeOnceMedia;
    std::set<std::string> mediaRoutes;
    std::unique_ptr<MediaCache> keptMedia;
    // Preparing content ahead (prepareContent): the work's group, the flag
    // that stops it early, whether media are prepared too, and for which
    // deployments they were.
    Dispatch::DispatchGroup preparing;
    std::atomic<bool> stopPreparing{false};
    bool preparingMedia = false;             // mutex held
    std::set<std::int64_t> mediaPrepared;    // deployments whose media are being made (mutex held)

    LoopbackServer::Server& server(Service service) { return *servers[static_cast<int>(service)]; }
    std::int64_t now() const;

    // Registers a handler that honours scripted faults and records what came and went.
    void serve(Service service, const std::string& method, const std::string& path,
               std::function<Response(const Request&)> handler);
    std::optional<Response> takeFault(Service service, const std::string& path, const std::function<Response()>& normal);

    void reset(bool clearUsers);
    void installBackend();
    void installContent();
    void installUploads();
    void installControl();

    // Backend helpers (mutex held).
    Json& userFor(const std::string& keychainID);
    Json newUser() const;
    Json setupAnswer(const Json& user) const;
    void saveUsers() const;
    void loadUsers();
    Json defaultSettings() const;

    // Content helpers.
    void routeDeployment(const Deployment& deployment);
    std::string documentPath(std::int64_t id, const std::string& language) const;
    // Media (with serveMedia): "<content>/media/<deployment id>", the files
    // a deployment names there, and their routes (mutex held).
    std::string mediaBase(std::int64_t id) const;
    std::map<std::string, MediaFile> mediaOf(const Deployment& deployment) const;
    void routeMedia(const Deployment& deployment);
    // The published deployment's documents made in the background, and from
    // then on a deployment's pictures and sounds once its document is asked
    // for (see Services::prepareContent).
    void prepareContent();
    void prepareMedia(std::int64_t id);
    // A deployment's document in a language, made once and kept; nothing
    // when there is no such deployment.
    std::shared_ptr<const std::string> documentText(std::int64_t id, const std::string& language);
    // The deployment as served: with serveMedia, its media on this service.
    Deployment served(Deployment deployment) const;
};

} // namespace LocalServices

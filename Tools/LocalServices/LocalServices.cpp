/*
 * Builds, runs and tears down one Services object: start() opens the listeners, joins their
 * certificates into one bundle and installs the routes. A route registered through serve() lets
 * takeFault() replace or alter the handler's answer, then records the request together with what
 * was answered. Request threads and the public setters and readers share the state in Impl, so
 * access to its changing parts goes through the mutex. reset() returns that state to what the
 * options describe, and writeSettings() passes addresses, key and certificates to another process
 * through files.
 */
#include "Tools/LocalServices/ServicesImpl.hpp"

#include "Platform/Gzip/Gzip.hpp"

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace LocalServices {
namespace {

// Indexed by the numeric value of Service, so the order must follow the enum: Service::tracking is
// 2 and gives "tracking". A new service needs an entry here, and the 4 in serviceFromString()
// raised with it.
constexpr std::array<const char*, 4> serviceNames = {"backend", "content", "tracking", "monitoring"};

// Pairs each kind with its text form, so the order here is free. A kind left out still works
// through injectFault() but cannot be reached by faultKindFromString().
constexpr std::array<std::pair<Fault::Kind, const char*>, 6> faultKinds = {{
    {Fault::Kind::status, "status"},
    {Fault::Kind::delay, "delay"},
    {Fault::Kind::malformedBody, "malformed"},
    {Fault::Kind::truncatedBody, "truncated"},
    {Fault::Kind::dropConnection, "drop"},
    {Fault::Kind::htmlErrorPage, "html"},
}};

std::string lowercase(std::string text) {
    // std::tolower is undefined for negative values other than EOF, and a plain char above 127 can
    // be negative, hence the step through unsigned char.
    for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string htmlPage(int status) {
    const std::string title = std::to_string(status) + (status == 503 ? " Service Unavailable" : " Bad Gateway");
    return "<!DOCTYPE html>\n<html><head><title>" + title + "</title></head><body><center><h1>" + title +
           "</h1></center><hr><center>gateway</center></body></html>\n";
}

} // namespace

const char* toString(Service service) { return serviceNames[static_cast<int>(service)]; }

// The match is exact and case-sensitive: "content" gives Service::content, while "Content" gives
// nullopt.
std::optional<Service> serviceFromString(const std::string& text) {
    for (int i = 0; i < 4; ++i)
        if (text == serviceNames[i]) return static_cast<Service>(i);
    return std::nullopt;
}

std::optional<Fault::Kind> faultKindFromString(const std::string& text) {
    for (const auto& [kind, name] : faultKinds)
        if (text == name) return kind;
    return std::nullopt;
}

// Names compare without regard to case, and the first match wins when a header is repeated. A
// missing header and one with an empty value both give "".
std::string Received::header(const std::string& name) const {
    for (const auto& [key, value] : headers)
        if (lowercase(key) == lowercase(name)) return value;
    return "";
}

// Gives nullopt when decompression fails; serve() turns that into an empty decodedBody, so the
// request is still recorded.
std::optional<std::string> inflate(const std::string& body) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(body.data());
    auto inflated = Gzip::decompress(std::span(bytes, body.size()), Gzip::Format::gzip, 64u << 20);
    if (!inflated) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(inflated->data()), inflated->count());
}

Response jsonResponse(int status, const Json& body) { return Response(status, body.dump()); }

// The dev_message member is left out altogether when devMessage is empty, rather than sent as an
// empty string.
Response errorResponse(int status, int errorCode, const std::string& message, const std::string& devMessage) {
    Json body = {{"message", message}, {"error_code", errorCode}};
    if (!devMessage.empty()) body["dev_message"] = devMessage;
    return jsonResponse(status, body);
}

Response trackingError(int status, int errorCode, const std::string& message) {
    return jsonResponse(status, Json{{"error_code", errorCode}, {"message", message}});
}

// start() hands this clock to the SignatureCheck, so a clock set in the options also governs how
// signed times are judged.
std::int64_t Services::Impl::now() const {
    if (options.nowMilliseconds) return options.nowMilliseconds();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Gives nullopt when nothing is scripted for this exact service and path, and the caller then runs
// the handler itself. Only the delay and truncated kinds call normal(); with the other kinds the
// handler never runs, so the request leaves none of the handler's effects behind.
std::optional<Response> Services::Impl::takeFault(Service service, const std::string& path,
                                                  const std::function<Response()>& normal) {
    Fault fault;
    {
        // The lock covers only the lookup and the count. The fault is copied out because its entry
        // may be erased here, and normal() runs later without the mutex held by this function.
        std::lock_guard lock(mutex);
        auto it = faults.find({service, path});
        if (it == faults.end()) return std::nullopt;
        fault = it->second.fault;
        // With times = 2 the first hit leaves 1 and the second reaches 0 and erases the entry, so
        // the third request is answered normally. A count that starts at 0 fails the first test
        // and is never lowered, so that fault stays until it is replaced or reset.
        if (it->second.remaining > 0 && --it->second.remaining == 0) faults.erase(it);
    }
    switch (fault.kind) {
    case Fault::Kind::status:
        return Response(fault.status, fault.body);
    case Fault::Kind::delay:
        return normal().delayed(fault.delay);
    case Fault::Kind::malformedBody:
        // The doubled comma and the unmatched bracket make this invalid JSON, while status 200 and
        // the JSON content type let a client get as far as parsing it.
        return Response(200, "{\"settings\": {\"soft_trigger_factor\": 3,, ]", "application/json");
    case Fault::Kind::truncatedBody: {
        Response response = normal();
        // Integer division: a body of 101 bytes is cut after 50. The body itself stays whole, so
        // serve() records the full text as the answer.
        response.truncateAfter = response.body.size() / 2;
        return response;
    }
    case Fault::Kind::dropConnection: {
        Response response;
        response.dropConnection = true;
        return response;
    }
    case Fault::Kind::htmlErrorPage: {
        const int status = fault.status >= 400 ? fault.status : 502;
        return Response(status, htmlPage(status), "text/html; charset=utf-8");
    }
    }
    return std::nullopt;
}

// Wraps the handler so that faults and recording apply to each route registered here. The wrapper
// keeps a raw pointer to this Impl, so the servers must have stopped before the Impl is destroyed;
// ~Services() sees to that order.
void Services::Impl::serve(Service service, const std::string& method, const std::string& path,
                           std::function<Response(const Request&)> handler) {
    server(service).route(method, path, [this, service, handler = std::move(handler)](const Request& request) {
        // Captures by reference, which holds because takeFault() calls it, if at all, before this
        // request's wrapper returns.
        auto normal = [&] { return handler(request); };
        Response response;
        if (auto faulty = takeFault(service, request.path, normal)) response = std::move(*faulty);
        else response = normal();
        // The record is made once the answer is known, so a request still being handled does not
        // show in received(), and concurrent requests are listed in the order they finish.
        Received entry{request.method, request.path, request.query, request.headers, request.body, "", 0, ""};
        if (request.header("Content-Encoding") == "gzip") entry.decodedBody = inflate(request.body).value_or("");
        else entry.decodedBody = request.body;
        entry.status = response.dropConnection ? 0 : response.status;
        // Pictures and sounds are kept as their size: the record stays text.
        const bool binary = response.contentType.rfind("image/", 0) == 0 || response.contentType.rfind("audio/", 0) == 0;
        entry.answer = binary ? std::to_string(response.body.size()) + " bytes of " + response.contentType : response.body;
        std::lock_guard lock(mutex);
        // Room is made before adding: with a limit of 3 and 3 entries kept, the oldest goes and
        // the new one makes 3 again. A limit of 0 skips the loop and keeps everything.
        auto& list = received[static_cast<int>(service)];
        while (options.receivedLimit > 0 && list.size() >= options.receivedLimit) list.pop_front();
        list.push_back(std::move(entry));
        return response;
    });
}

Services::Services(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// The order matters: the listeners stop first so that no handler runs on, then the background work
// is awaited, and only then is the folder removed.
Services::~Services() {
    if (!impl_) return;
    impl_->stopPreparing = true;
    if (impl_->control) impl_->control->stop();
    for (auto& server : impl_->servers)
        if (server) server->stop();
    // After the servers: a request's handler can start more preparing.
    impl_->preparing.wait();
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    if (!impl_->folder.empty()) std::filesystem::remove_all(impl_->folder, ignored);
}

std::unique_ptr<Services> Services::start(Options options) {
    if (options.kestrinKey.empty()) return nullptr;
    auto impl = std::make_unique<Impl>();
    impl->options = std::move(options);
    impl->token = randomHex(16);
    impl->keptMedia = std::make_unique<MediaCache>(impl->options.keptMediaBytes);
    LoopbackServer::Options serverOptions;
    serverOptions.keepBodiesAsSent = true;
    serverOptions.workerThreads = impl->options.workerThreads;
    serverOptions.recordRequests = false;
    for (auto& server : impl->servers) {
        // Only the content service gets the configured port; it is recognised by comparing
        // addresses, as the loop carries no index. The others pass 0.
        serverOptions.port = &server == &impl->servers[static_cast<int>(Service::content)] ? impl->options.contentPort : 0;
        server = LoopbackServer::Server::start(serverOptions);
    }
    LoopbackServer::Options controlOptions;
    controlOptions.workerThreads = 4;
    controlOptions.recordRequests = false;
    impl->control = LoopbackServer::Server::start(controlOptions);

    std::string pattern = (std::filesystem::temp_directory_path() / "zave-services-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in place, so pattern holds the real folder name
    // afterwards. The template must end in those six characters.
    if (!mkdtemp(pattern.data())) return nullptr;
    impl->folder = pattern;
    impl->caPath = impl->folder / "ca.pem";
    {
        std::ofstream bundle(impl->caPath, std::ios::binary);
        for (auto* server : {impl->servers[0].get(), impl->servers[1].get(), impl->servers[2].get(),
                             impl->servers[3].get(), impl->control.get()}) {
            std::ifstream one(server->caFile(), std::ios::binary);
            bundle << one.rdbuf();
        }
        // Inserting a stream buffer that yields no characters sets the failbit, so a certificate
        // file that is empty or cannot be opened also makes start() fail here.
        if (!bundle) return nullptr;
    }
    // The clock callback needs a pointer that outlives the move below. Moving the unique_ptr does
    // not move the Impl itself, so raw stays valid as long as the Services object lives.
    Impl* raw = impl.get();
    impl->signatures = std::make_unique<SignatureCheck>(impl->options.kestrinKey, impl->options.maxClockSkew,
                                                        [raw] { return raw->now(); });
    impl->installBackend();
    impl->installContent();
    impl->installUploads();
    impl->installControl();
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<Services>(new Services(std::move(impl)));
}

std::string Services::baseURL(Service service) const { return impl_->servers[static_cast<int>(service)]->baseURL(); }
std::string Services::trackingEventsURL() const { return baseURL(Service::tracking) + "/v4/events"; }
// With the default app id the path is "/v2/public/apps/zave-local/events".
std::string Services::monitoringEventsURL() const {
    return baseURL(Service::monitoring) + "/v2/public/apps/" + impl_->options.monitoringAppID + "/events";
}
std::string Services::controlURL() const { return impl_->control->baseURL(); }
const std::string& Services::controlToken() const { return impl_->token; }
const std::filesystem::path& Services::caFile() const { return impl_->caPath; }
// The final 1 overwrites a value already set. The path lies in the folder that ~Services()
// deletes, so it is of use only while this object lives.
void Services::trustInThisProcess() const { setenv("ZAVE_EXTRA_CA_FILE", impl_->caPath.c_str(), 1); }
const Options& Services::options() const { return impl_->options; }

// Scripting the same service and path again replaces the earlier fault and starts its count
// afresh: after one hit of three, a new fault with times = 3 has all three left.
void Services::injectFault(Service service, const std::string& path, Fault fault) {
    std::lock_guard lock(impl_->mutex);
    const int times = fault.times;
    impl_->faults[{service, path}] = ScriptedFault{std::move(fault), times};
}

void Services::Impl::reset(bool clearUsers) {
    {
        std::lock_guard lock(mutex);
        faults.clear();
        for (auto& list : received) list.clear();
        trackingEvents.clear();
        monitoringPayloads.clear();
        tagged.clear();
        documents.clear();
        // Empties the map but keeps the old deployments, so that the media step below can tell
        // which ones really changed.
        const auto before = std::exchange(deployments, {});
        for (const auto& deployment : options.deployments) {
            deployments[deployment.id] = deployment;
            published = deployment.id;
        }
        if (options.serveMedia) {
            // Media of deployments added since go; one that replaced a first one gives its media back.
            std::erase_if(media, [&](const auto& entry) { return !deployments.contains(entry.first); });
            // If the options hold 1 and 2, and since then 2 was replaced and 3 added, the media of
            // 3 are dropped above, 2 is routed again here and 1 is left alone. routeMedia() runs
            // with the mutex held.
            for (const auto& [id, deployment] : deployments)
                if (auto it = before.find(id); it == before.end() || !(it->second.content == deployment.content))
                    routeMedia(deployment);
        }
        estimate = 12.5;
        fineValue = 12;
        coarseValue = "medium";
        settings = defaultSettings();
        if (clearUsers) {
            users.clear();
            saveUsers();
        }
    }
    signatures->forgetSeen();
}

void Services::reset(bool users) { impl_->reset(users); }

// Returns a copy taken under the lock, so the caller can walk it while requests keep arriving. The
// other readers below copy or dump under the lock for the same reason.
std::vector<Received> Services::received(Service service) const {
    std::lock_guard lock(impl_->mutex);
    const auto& list = impl_->received[static_cast<int>(service)];
    return {list.begin(), list.end()};
}

std::vector<std::string> Services::trackingEvents() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->trackingEvents;
}

std::vector<std::string> Services::monitoringPayloads() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->monitoringPayloads;
}

std::string Services::settingsJSON() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->settings.dump();
}

// The text must be complete JSON, so a string value needs its own quotes: "medium" with them is
// accepted, the bare word is not. Parsing comes first and reports failure without throwing, so bad
// text leaves the settings untouched.
bool Services::setSetting(const std::string& key, const std::string& valueJSON) {
    Json value = Json::parse(valueJSON, nullptr, false);
    if (value.is_discarded()) return false;
    std::lock_guard lock(impl_->mutex);
    impl_->settings[key] = std::move(value);
    return true;
}

std::optional<std::string> Services::userJSON(const std::string& keychainID) const {
    std::lock_guard lock(impl_->mutex);
    auto it = impl_->users.find(keychainID);
    if (it == impl_->users.end()) return std::nullopt;
    return it->second.dump();
}

// The change and the save happen under one lock, so no other holder of the mutex can alter the
// users between them.
void Services::setStaff(const std::string& keychainID, bool staff) {
    std::lock_guard lock(impl_->mutex);
    impl_->userFor(keychainID)["is_quillferner"] = staff;
    impl_->saveUsers();
}

// Replaces the 12.5 that reset() restores; nullopt is stored as it is.
void Services::setEstimate(std::optional<double> estimate) {
    std::lock_guard lock(impl_->mutex);
    impl_->estimate = estimate;
}

void Services::setAdNetworkValues(std::optional<std::int64_t> fine, std::optional<std::string> coarse) {
    std::lock_guard lock(impl_->mutex);
    impl_->fineValue = fine;
    impl_->coarseValue = std::move(coarse);
}

// Needs the running listeners, since their addresses contain the ports in use. The staging keys
// repeat the normal addresses, and monitoring is given as its base address with the app id under a
// key of its own, unlike the full tracking endpoint.
std::string Services::infoJSON() const {
    Json info = {
        {"CFBundleIdentifier", "app.zave.development"},
        {"CFBundleName", "Zave"},
        {"CFBundleDisplayName", "Zave (local services)"},
        {"CFBundleShortVersionString", "0.0.0-development"},
        {"CFBundleVersion", "0"},
        {"ZaveDistributionEnvironment", "debug"},
        {InfoKeys::backendURL, baseURL(Service::backend)},
        {InfoKeys::contentServiceURL, baseURL(Service::content)},
        {InfoKeys::trackingURL, trackingEventsURL()},
        {InfoKeys::trackingStagingURL, trackingEventsURL()},
        {InfoKeys::monitoringURL, baseURL(Service::monitoring)},
        {InfoKeys::monitoringStagingURL, baseURL(Service::monitoring)},
        {InfoKeys::monitoringAppID, impl_->options.monitoringAppID},
        {InfoKeys::qfxID, impl_->options.qfxID},
        {InfoKeys::kestrinKey, impl_->options.kestrinKey},
    };
    return info.dump(2) + "\n";
}

bool Services::writeSettings(const std::filesystem::path& folder) const {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return false;
    ::chmod(folder.c_str(), 0700);
    // Writes to a temporary name and renames it into place, so a reader finds either the previous
    // file or the complete new one. Both names are in the same folder, which keeps the rename
    // within one file system.
    auto write = [&](const std::string& name, const std::string& text) {
        const auto path = folder / name;
        const auto temporary = folder / (name + ".tmp");
        {
            // The mode is narrowed while the file is still empty, before any of the text goes in.
            std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
            if (!file) return false;
            ::chmod(temporary.c_str(), 0600);
            file << text;
            // Flushing brings a write error to light, such as a full disk, before the rename could
            // replace a good file.
            if (!file.flush()) return false;
        }
        std::filesystem::rename(temporary, path, error);
        return !error;
    };
    std::ifstream ca(impl_->caPath, std::ios::binary);
    std::stringstream authorities;
    authorities << ca.rdbuf();
    // Names the copy of the bundle in this folder, not the one in the temporary folder that goes
    // away with the Services object.
    const std::string environment = "ZAVE_EXTRA_CA_FILE=" + (folder / "ca.pem").string() +
                                    "\nZAVE_SERVICES_CONTROL_URL=" + controlURL() +
                                    "\nZAVE_SERVICES_CONTROL_TOKEN=" + impl_->token + "\n";
    // Info.json comes last: whoever waits for it (the launch script, the
    // roads) then finds the authorities and the environment of this run.
    return write("ca.pem", authorities.str()) && write("services.env", environment) && write("Info.json", infoJSON());
}

} // namespace LocalServices

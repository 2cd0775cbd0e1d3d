/*
 * Gives the service tests their fixture, their HTTP helpers and a builder for signed backend
 * requests. A test describes a request as a BackendCall value, backendRequest turns it into a
 * signed URLRequest, and send or perform carries it through a session and folds the outcome into
 * an Answer. The services and the default session live in function-local statics, so tests in one
 * binary share them and rely on the reset in ServicesTest::SetUp. The services must be started
 * before that session is built, and session() sees to this itself.
 */
#pragma once
// One set of services per test binary, reset before every test, and a
// blocking request helper over the platform's URL session.

#include "Tools/LocalServices/LocalServices.hpp"

#include "Platform/Foundation/Networking/URLSession.hpp"
#include "Platform/Foundation/Values/UUID.hpp"
#include "Tavlo/Sources/Core/Netrove/KestrinSigning.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace ServicesTesting {

// The services are started with this key and BackendCall signs with it by default, so a test gets
// a signature that does not match by changing BackendCall::key alone.
inline const std::string signingKey = "local-services-test-key";

// Starts the services on the first call; later calls return the same instance, with whatever state
// the running test has given it.
inline LocalServices::Services& services() {
    static std::unique_ptr<LocalServices::Services> shared = [] {
        LocalServices::Options options;
        options.kestrinKey = signingKey;
        options.qfxID = "zave-test";
        options.monitoringAppID = "zave-test-app";
        LocalServices::Deployment small;
        small.content.poses = 40;
        small.content.sequences = 120;
        options.deployments = {small};
        auto made = LocalServices::Services::start(options);
        made->trustInThisProcess();
        return made;
    }();
    return *shared;
}

inline std::shared_ptr<Foundation::URLSession> session() {
    static auto shared = [] {
        services(); // the CA setting must be in place before the session reads it
        return Foundation::URLSession::make(Foundation::URLSessionConfiguration::defaultConfiguration());
    }();
    return shared;
}

// Every test starts from the services' initial state.
class ServicesTest : public ::testing::Test {
protected:
    // The result of session() is dropped on purpose: the call makes sure that the services run and
    // the shared session exists before the test body starts.
    void SetUp() override {
        session();
        services().reset(true);
    }
    LocalServices::Services& local() { return services(); }
};

struct Answer {
    int status = 0; // 0: no HTTP answer
    std::string body;
    std::string contentType;
    // When this is set, status is 0 even if a response had begun to arrive.
    std::optional<Foundation::Error> error;

    // Parses without exceptions: a body that is not JSON gives a discarded value, which
    // is_discarded() tells apart from a JSON null.
    nlohmann::json json() const { return nlohmann::json::parse(body, nullptr, false); }
};

// A session that trusts the authority of `own`, services a test started itself.
inline std::shared_ptr<Foundation::URLSession> trusting(const LocalServices::Services& own) {
    // The authority is named in the configuration of this one session, so the shared session()
    // stays as it is.
    auto configuration = Foundation::URLSessionConfiguration::defaultConfiguration();
    configuration.additionalTrustedCAFile = own.caFile();
    return Foundation::URLSession::make(configuration);
}

// Sends `request`; its answer comes through the future.
inline std::future<Answer> send(Foundation::URLRequest request, std::shared_ptr<Foundation::URLSession> via = session()) {
    // The promise is shared because the handler runs after this function has returned, and a
    // std::promise cannot be copied along with the handler.
    auto promise = std::make_shared<std::promise<Answer>>();
    auto future = promise->get_future();
    via->dataTask(std::move(request),
                   [promise](std::optional<Foundation::Data> data, std::optional<Foundation::HTTPURLResponse> response,
                             std::optional<Foundation::Error> error) {
                       Answer answer;
                       if (response) {
                           answer.status = response->statusCode();
                           answer.contentType = response->value("Content-Type").value_or("");
                       }
                       // Copies by length, so zero bytes in a binary body are kept.
                       if (data) answer.body.assign(reinterpret_cast<const char*>(data->data()), data->count());
                       answer.error = std::move(error);
                       // A transfer can fail after its headers came, for example 200 and then a
                       // cut-off body. Such a request counts as unanswered, though contentType and
                       // any body received stay readable.
                       if (answer.error) answer.status = 0;
                       promise->set_value(std::move(answer));
                   })
        ->resume();
    return future;
}

// Blocks until the handler has run, so the calling thread must not be the one that runs the
// session's handlers.
inline Answer perform(Foundation::URLRequest request, std::shared_ptr<Foundation::URLSession> via = session()) {
    return send(std::move(request), std::move(via)).get();
}

using Headers = std::map<std::string, std::optional<std::string>>;

// The fixed headers of a backend request from one device.
inline Headers deviceHeaders(const std::string& keychainID = "KC-1") {
    // The map compares names case-sensitively, so an override must spell a name exactly as here:
    // "qfx-id" would add a second entry instead of replacing "Qfx-Id".
    return {{"Locale", "en_US"},
            {"Country", "US"},
            {"Language", "en"},
            {"OS-Version", "17.4"},
            {"Platform", "iOS"},
            {"Device-Manufacturer", "Apple"},
            {"Device-Model", "iPhone15,2"},
            {"Device-Type", "iPhone"},
            {"Qfx-Id", "zave-test"},
            {"Build-Number", "42"},
            {"Build-Version", "1.4.0"},
            {"Is-Old-User", "false"},
            {"Environment", "Development"},
            {"Userdefaults-Id", "UD-1"},
            {"Keychain-Id", keychainID},
            {"Keychain-Userdefaults-Id", "KUD-1"},
            {"Not-Backup-Keychain-File-Id", "NBK-1"},
            {"IDFA", "00000000-0000-0000-0000-000000000000"},
            {"IDFV", "5B0E6C2D-3F8A-4E1B-9C7D-2A6F8E4B1C3D"}};
}

// A request described by value. Each modifier returns a changed copy, so one base call can be
// varied in a chain, as in call("POST", path, body).from("KC-2").signedWith("other"), without
// affecting the base.
struct BackendCall {
    std::string method = "GET";
    std::string path = "/v2/users/setup";
    std::string body;
    // Changes to the fixed headers (nothing removes one) before signing.
    Headers fixed;
    // Changes to any header after signing.
    Headers afterSigning;
    std::string key = signingKey;
    std::string keychainID = "KC-1";

    // Sets all three parts at once: leaving out newBody clears a body the call had before.
    BackendCall to(std::string newMethod, std::string newPath, std::string newBody = "") const {
        BackendCall copy = *this;
        copy.method = std::move(newMethod);
        copy.path = std::move(newPath);
        copy.body = std::move(newBody);
        return copy;
    }
    // Replaces the whole set of changes; a second withFixed in a chain discards the first.
    BackendCall withFixed(Headers changes) const {
        BackendCall copy = *this;
        copy.fixed = std::move(changes);
        return copy;
    }
    BackendCall afterSigningChange(Headers changes) const {
        BackendCall copy = *this;
        copy.afterSigning = std::move(changes);
        return copy;
    }
    BackendCall signedWith(std::string otherKey) const {
        BackendCall copy = *this;
        copy.key = std::move(otherKey);
        return copy;
    }
    // Changes Keychain-Id only; the other device identifiers stay those of deviceHeaders.
    BackendCall from(std::string device) const {
        BackendCall copy = *this;
        copy.keychainID = std::move(device);
        return copy;
    }
};

inline BackendCall call(std::string method = "GET", std::string path = "/v2/users/setup", std::string body = "") {
    return BackendCall{}.to(std::move(method), std::move(path), std::move(body));
}

// Faults in one line.
inline LocalServices::Fault statusFault(int status, std::string body = "", int times = 0) {
    LocalServices::Fault fault;
    fault.status = status;
    fault.body = std::move(body);
    fault.times = times;
    return fault;
}
inline LocalServices::Fault kindFault(LocalServices::Fault::Kind kind, int status = 500,
                                      std::chrono::milliseconds delay = std::chrono::milliseconds(0)) {
    LocalServices::Fault fault;
    fault.kind = kind;
    fault.status = status;
    fault.delay = delay;
    return fault;
}

// A backend request signed with the tracking library's signing (the same
// scheme as the backend's).
inline Foundation::URLRequest backendRequest(const BackendCall& call) {
    // The path is joined as it stands, so it must bring its own leading slash and form a valid URL
    // with the base; the result is dereferenced without a test.
    const std::string address = services().baseURL(LocalServices::Service::backend) + call.path;
    Foundation::URLRequest request(*Foundation::URL::string(address));
    request.httpMethod = call.method;
    std::optional<Foundation::Data> body;
    // An empty string means no body: the signature is then made over an absent body, and no
    // Content-Type is set.
    if (!call.body.empty()) {
        body = Foundation::Data::fromString(call.body);
        request.httpBody = body;
        request.setValue("application/json", "Content-Type");
    }
    // The headers are built in layers, and a later layer wins: device, fixed, signature,
    // afterSigning. A fixed change to a signature header is therefore overwritten, while the same
    // change in afterSigning reaches the service.
    Headers headers = deviceHeaders(call.keychainID);
    for (const auto& [name, value] : call.fixed) headers[name] = value;
    // The time and the UUID are new on each call, so building twice from one BackendCall gives two
    // distinct requests; sending one built request twice repeats both.
    for (const auto& [name, value] : Tavlo::kestrinHeaders(request.url, body, Foundation::Date::now(),
                                                           Foundation::UUID().uuidString(), call.key))
        headers[name] = value;
    for (const auto& [name, value] : call.afterSigning) headers[name] = value;
    // An entry without a value is skipped, which is how a test leaves a header out. It does not
    // take back the Content-Type set above for a body.
    for (const auto& [name, value] : headers)
        if (value) request.setValue(*value, name);
    return request;
}

inline Answer callBackend(const BackendCall& call) { return perform(backendRequest(call)); }

} // namespace ServicesTesting

/*
 * Sends requests from the factory through a running Netrove manager to a local HTTPS server, which
 * recomputes the signature from what arrived and answers 200 or refuses with code 603. The fixture
 * starts the server first, because the routes, the manager's trusted certificate and the factory's
 * base address all come from it. Tests then call send, which blocks until the answer is in, and
 * look at three places: the result, the requests the server recorded, and the shared list of
 * signature reports.
 */
#include "Mivell/Sources/Common/Networking/Augurel/AugurelError.hpp"
#include "Mivell/Tests/Support/LocalBackend.hpp"
#include "Mivell/Sources/Common/Networking/Augurel/RequestFactory.hpp"
#include "Mivell/Tests/Augurel/AugurelTestSupport.hpp"
#include "Netrove/Sources/Core/Netrove.hpp"
#include "Netrove/Sources/Core/SessionRequestExecutor.hpp"
#include "Tools/LoopbackServer/LoopbackServer.hpp"
#include "Tools/TestSupport/MainQueuePump.hpp"

#include <gtest/gtest.h>


using namespace AugurelTests;
namespace Augurel = Mivell::Augurel;
using LoopbackServer::Response;

namespace {

using TrustingFactory = LocalBackend::TrustingSessions;

// The backend's side of the signature: recomputed from what arrived.
bool signatureHolds(const LoopbackServer::Request& request, const std::string& base) {
    std::string address = base + request.path + (request.query.empty() ? "" : "?" + request.query);
    address.replace(0, 8, "http://");
    // The order is address, body in hex, timestamp, request identifier, joined by colons.
    // Timestamp and identifier are taken from the headers, so the check needs no clock of its own.
    const std::string message = address + ":" + hexOf(request.body) + ":" + request.header("Kestrin-Timestamp") + ":" +
                                request.header("Kestrin-Request-Id");
    return request.header("Kestrin-Protocol") == "Sha512" &&
           request.header("Kestrin-Signature") == opensslHMAC(testKey, message);
}

class AugurelLoopback : public testing::Test {
protected:
    void SetUp() override {
        server = LoopbackServer::Server::start();
        const std::string base = server->baseURL();
        // Holds its own copy of the base address, because the server calls it long after SetUp has
        // returned.
        auto answer = [base](const LoopbackServer::Request& request) {
            if (!signatureHolds(request, base)) return Response(400, R"({"message":"bad signature","error_code":603})");
            return Response(200, recordedSetup);
        };
        server->route("GET", "/v2/users/setup", answer);
        server->route("POST", "/v2/users/privacy_notice", answer);
        // Refuses without looking at the signature, which gives the tests a 400 that has nothing
        // to do with signing.
        server->route("GET", "/v2/rpft-estimate", [](auto&) {
            return Response(400, R"({"message":"no estimate","error_code":1400})");
        });

        TrustingFactory sessions;
        // Set before the executor is built from these sessions, so that the local server's
        // certificate is accepted.
        sessions.caFile = server->caFile();
        manager = ::Netrove::Netrove::make();
        manager->start({std::make_shared<::Netrove::SessionRequestExecutor>(sessions), [] { return Foundation::Date(); }});

        // Shared between the fake Kestrin, which adds to it, and the tests, which read it.
        reports = std::make_shared<std::vector<SignatureReport>>();
        factory = Augurel::RequestFactory{fakeConfiguration(true, base), fakeKestrin(reports)};
        // Replaces the fake's clock with the current time. The server reads the timestamp from the
        // header, so the signature still holds.
        factory.kestrin.now = [] { return Foundation::Date::now(); };
    }

    // Turns the asynchronous call into a blocking one by pumping the main queue until the promise
    // settles or the limit of 20 is reached.
    template <class Request>
    tl::expected<typename Request::Result, Foundation::Error> send(const Request& request) {
        auto promise = manager->request(request, Dispatch::DispatchQueue("augurel-test"));
        EXPECT_TRUE(TestSupport::pumpMainQueueUntil([&] { return !promise.isPending(); }, 20));
        auto result = promise.result();
        // After a timeout the result is still empty. Returning an error lets the calling test fail
        // at its own check instead of reading an empty optional.
        if (!result) return tl::make_unexpected(Foundation::Error("test", -1, "pending"));
        return *result;
    }

    // Members are destroyed in reverse order, so the fixture lets go of the factory and the
    // manager before the server stops.
    std::unique_ptr<LoopbackServer::Server> server;
    std::shared_ptr<::Netrove::Netrove> manager;
    std::shared_ptr<std::vector<SignatureReport>> reports;
    Augurel::RequestFactory factory;
};

} // namespace

TEST_F(AugurelLoopback, SignedRequestsPassTheBackendsCheck) {
    auto setup = send(factory.anySetupRequest());
    ASSERT_TRUE(setup) << setup.error().localizedDescription();
    EXPECT_EQ(setup->userModel.id, "user-42");

    auto notice = send(factory.legal().privacyNoticeRequest("7"));
    ASSERT_TRUE(notice) << notice.error().localizedDescription();

    // The order is certain because send waits for the first answer before the second request is
    // made.
    auto seen = server->requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].header("Qfx-Id"), "qfx-test");
    EXPECT_EQ(seen[0].header("IDFA"), "11111111-2222-4333-8444-555555555555");
    EXPECT_EQ(seen[0].body, "");
    EXPECT_EQ(seen[1].body, R"({"version":"7"})");
    EXPECT_EQ(seen[1].header("Content-Type"), "application/json");
    EXPECT_TRUE(reports->empty());
}

TEST_F(AugurelLoopback, ARefusedSignatureIsReportedAndMapped) {
    // Changed on the factory only, so the request is signed with this key while the server keeps
    // checking with testKey and answers 603.
    factory.kestrin.secret = "another-dummy-key";
    auto refused = send(factory.anySetupRequest());
    ASSERT_FALSE(refused);
    EXPECT_EQ(Augurel::Error::fromRequestFailure(refused.error(), Augurel::Error::DecodingFailureAt200::readAsErrorBody),
              Augurel::Error::simple(Augurel::Error::Case::kestrinSignatureMismatch));
    // Stops the test if nothing was reported, since front() on an empty vector is undefined.
    ASSERT_EQ(reports->size(), 1u);
    EXPECT_EQ(reports->front().statusCode, 400);
    EXPECT_EQ(reports->front().body->toString(), R"({"message":"bad signature","error_code":603})");

    // Another refusal is mapped but not reported as a signature problem.
    auto estimate = send(factory.ltvEstimateRequest());
    ASSERT_FALSE(estimate);
    EXPECT_EQ(Augurel::Error::fromRequestFailure(estimate.error(), Augurel::Error::DecodingFailureAt200::readAsErrorBody),
              Augurel::Error::simple(Augurel::Error::Case::ltvNotSupported));
    // Still one: the refusal with code 1400 has the same status 400, so the status alone does not
    // cause a report.
    EXPECT_EQ(reports->size(), 1u);
}

TEST_F(AugurelLoopback, AnUndecodableAnswerAndAnUnsafePath) {
    // The set-up answer does not decode as a list of experiments: typed calls
    // call that decodingFailed, the others read it as an error body.
    server->route("GET", "/v2/secret/experiments", [](auto&) { return Response(200, R"({"not":"a list"})"); });
    auto experiments = send(factory.secretExperimentsRequest());
    ASSERT_FALSE(experiments);
    EXPECT_EQ(Augurel::Error::fromRequestFailure(experiments.error(), Augurel::Error::DecodingFailureAt200::isDecodingFailed)
                  .kind(),
              Augurel::Error::Case::decodingFailed);
    EXPECT_EQ(Augurel::Error::fromRequestFailure(experiments.error(), Augurel::Error::DecodingFailureAt200::readAsErrorBody),
              Augurel::Error::malformedErrorMessage(Foundation::Data::fromString(R"({"not":"a list"})")));

    // Forgets the experiments request, so the count of zero at the end speaks only for the request
    // that follows.
    server->clearRequests();
    // A path starting with two slashes is refused while the request is built. There is no body to
    // read, which makes the error noData, and nothing reaches the server.
    auto unsafe = send(factory.request<Mornel::JSONValue>(HTTPClient::HTTPMethod::get, "//127.0.0.2/v2/users/setup"));
    ASSERT_FALSE(unsafe);
    EXPECT_EQ(Augurel::Error::fromRequestFailure(unsafe.error(), Augurel::Error::DecodingFailureAt200::readAsErrorBody).kind(),
              Augurel::Error::Case::noData);
    EXPECT_EQ(server->requestCount(), 0u);
}

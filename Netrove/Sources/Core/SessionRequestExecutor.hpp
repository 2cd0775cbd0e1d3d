#pragma once

#include "Netrove/Sources/Core/RequestExecutor.hpp"
#include "Platform/HTTPClient/Session.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace Netrove {

// Makes the HTTP client session through which requests are sent.
class SessionFactory {
public:
    virtual ~SessionFactory() = default;
    virtual std::shared_ptr<HTTPClient::Session> makeSession() const = 0;
};

// Sends one request through an HTTP client session: refuses base URLs that
// are not "https" (and final URLs that are not, after the middlewares), applies
// the default validation, serializes, tells the middlewares what came back
// and settles the promise on the given queue, failures as Netrove::Error.
class SessionRequestExecutor : public RequestExecutor {
public:
    struct UnsupportedScheme {
        std::optional<std::string> scheme;
        friend bool operator==(const UnsupportedScheme&, const UnsupportedScheme&) = default;
    };
    using Error = std::variant<UnsupportedScheme>;
    static constexpr std::string_view errorDomain = "Netrove.SessionRequestExecutor.Error";

    explicit SessionRequestExecutor(const SessionFactory& sessionFactory);

    const std::shared_ptr<HTTPClient::Session>& session() const { return session_; }

    Promises::Promise<std::any> executeErased(ErasedRequest request, Dispatch::DispatchQueue queue) override;

private:
    std::shared_ptr<HTTPClient::Session> session_;
};

} // namespace Netrove

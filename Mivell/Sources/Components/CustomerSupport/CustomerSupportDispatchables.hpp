#pragma once

#include "Mivell/Sources/Components/CustomerSupport/CustomerSupport.hpp"
#include "Platform/Promises/Promise.hpp"
#include "Platform/Vornic/Dispatchable.hpp"
#include "Platform/Vornic/SideEffectContext.hpp"

#include <functional>
#include <optional>
#include <string>

namespace Mivell {

// Implemented by the framework manager: what the support e-mail reads and
// reaches (configuration, sealing settings, bundle texts, mail apps, alert).
// The app's custom payload is asked with the store's dependencies container
// of the side effect that composes the message.
class CustomerSupportServicesProvider {
public:
    virtual ~CustomerSupportServicesProvider() = default;
    virtual CustomerSupport::EmailEnvironment
    emailEnvironment(const std::shared_ptr<Vornic::SideEffectDependencyContainer>& storeDependencies) const = 0;
};

namespace CustomerSupport {

// Whether a mail URL can be opened; none: the environment's check.
using CanOpenURL = std::function<bool(const Foundation::URL&)>;

// Hands a finished message to the first mail app that takes it, else shows
// the fallback alert; fails only when opening fails with an error.
struct OpenEmail final : Vornic::ReturningSideEffect<void> {
    OpenEmail(std::string address, std::string subject, std::string body,
              Models::CustomerSupport::CustomerSupportAlertDialogModel fallbackAlertModel, CanOpenURL canOpenURL = nullptr)
        : address(std::move(address)), subject(std::move(subject)), body(std::move(body)),
          fallbackAlertModel(std::move(fallbackAlertModel)), canOpenURL(std::move(canOpenURL)) {}
    std::string address;
    std::string subject;
    std::string body;
    Models::CustomerSupport::CustomerSupportAlertDialogModel fallbackAlertModel;
    CanOpenURL canOpenURL;
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};

// Composes the support or privacy e-mail with its sealed block and opens it
// through OpenEmail; without sealing settings only the alert is shown.
struct OpenCustomerSupportEmail final : Vornic::ReturningSideEffect<void> {
    OpenCustomerSupportEmail(std::string intent, std::optional<std::string> subject, std::optional<std::string> content,
                             RequestType requestType, CanOpenURL canOpenURL = nullptr)
        : intent(std::move(intent)), subject(std::move(subject)), content(std::move(content)), requestType(requestType),
          canOpenURL(std::move(canOpenURL)) {}
    std::string intent;
    std::optional<std::string> subject;
    std::optional<std::string> content;
    RequestType requestType;
    CanOpenURL canOpenURL;
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};

} // namespace CustomerSupport

// The support e-mail for the app: no content, the subject given or the bundle's.
struct CustomerSupportWitness {
    std::function<Promises::Promise<void>(const std::string& intent, const std::optional<std::string>& subject,
                                          CustomerSupport::RequestType requestType)>
        openSupportEmail;

    static CustomerSupportWitness live(Vornic::DispatchFunction dispatch);
};

} // namespace Mivell

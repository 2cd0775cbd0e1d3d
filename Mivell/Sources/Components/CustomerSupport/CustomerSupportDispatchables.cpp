/*
 * Runs the support e-mail functions as side effects of a Vornic store. Both side effects first
 * resolve an environment through the store's dependencies. The composing one then dispatches the
 * opening one and waits for it, so the opening passes through the store as an action of its own.
 * The witness wraps the composing action in a plain function that returns a promise.
 */
#include "Mivell/Sources/Components/CustomerSupport/CustomerSupportDispatchables.hpp"

#include "Mivell/Sources/Common/Bridge/MivellManagerProvider.hpp"

namespace Mivell {
namespace CustomerSupport {
namespace {

tl::expected<EmailEnvironment, Foundation::Error> environment(const Vornic::AnySideEffectContext& context,
                                                              const CanOpenURL& canOpenURL) {
    auto provider = std::dynamic_pointer_cast<MivellManagerProvider>(context.anyDependencies());
    auto manager = provider ? provider->mivellManager() : nullptr;
    // Casting a null pointer gives null again, so the one check below covers a foreign container,
    // a missing manager and a manager without this interface.
    auto services = std::dynamic_pointer_cast<const CustomerSupportServicesProvider>(manager);
    if (!services)
        return tl::unexpected(Foundation::Error("Mivell.CustomerSupport", 1, "The framework manager gives no support e-mail services"));
    auto made = services->emailEnvironment(context.anyDependencies());
    // An empty function tests false, which keeps the environment's own check.
    if (canOpenURL) made.canOpenURL = canOpenURL;
    return made;
}

} // namespace

tl::expected<void, Foundation::Error> OpenEmail::sideEffect(const Vornic::AnySideEffectContext& context) const {
    auto env = environment(context, canOpenURL);
    if (!env) return tl::unexpected(std::move(env.error()));
    return openEmail(address, subject, body, fallbackAlertModel, *env);
}

tl::expected<void, Foundation::Error> OpenCustomerSupportEmail::sideEffect(const Vornic::AnySideEffectContext& context) const {
    auto env = environment(context, canOpenURL);
    if (!env) return tl::unexpected(std::move(env.error()));
    auto email = composeSupportEmail(intent, subject, content, requestType, *env);
    if (!email) return {};
    // The override is passed along because OpenEmail resolves a fresh environment and would
    // otherwise lose it. The wait blocks this side effect until the opening has settled, so its
    // error can be returned from here.
    auto opened = context.dispatch(OpenEmail(email->address, email->subject, email->body,
                                             env->configurations.alertDialogModel, canOpenURL))
                      .wait();
    if (!opened) return tl::unexpected(std::move(opened.error()));
    return {};
}

} // namespace CustomerSupport

CustomerSupportWitness CustomerSupportWitness::live(Vornic::DispatchFunction dispatch) {
    return {[dispatch = std::move(dispatch)](const std::string& intent, const std::optional<std::string>& subject,
                                             CustomerSupport::RequestType requestType) {
        return dispatch(std::make_shared<const CustomerSupport::OpenCustomerSupportEmail>(intent, subject, std::nullopt,
                                                                                         requestType))
            .then([](const std::any&) { return Promises::Promise<void>::resolved(); });
    }};
}

} // namespace Mivell

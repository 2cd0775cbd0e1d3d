#include "Platform/MessageUI/MFMailComposeViewController.hpp"

#include "Platform/Foundation/System/Bundle.hpp"
#include "Platform/MessageUI/MailComposer.hpp"
#include "Platform/Runtime/Settings.hpp"

#include <cstdlib>
#include <string_view>

namespace MessageUI {

bool MFMailComposeViewController::canSendMail() {
    if (const auto setting = Runtime::Settings::environment().canSendMail) return *setting;
    auto info = Foundation::Bundle::main()->objectForInfoDictionaryKey("ZaveCanSendMail");
    return info && info->boolean() && *info->boolean();
}

void MFMailComposeViewController::send() {
    if (!canSendMail())
        return finish(Result::failed, Foundation::Error(errorDomain, sendFailed, "Mail services are not available."));
    MailComposer::deliver(message_);
    finish(Result::sent, std::nullopt);
}

void MFMailComposeViewController::cancel() { finish(Result::cancelled, std::nullopt); }

void MFMailComposeViewController::finish(Result result, const std::optional<Foundation::Error>& error) {
    if (auto delegate = delegate_.lock()) delegate->mailComposeControllerDidFinish(*this, result, error);
}

} // namespace MessageUI

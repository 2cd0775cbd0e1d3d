/*
 * Turns the person's choice to send or cancel into one result for the delegate, passing the
 * message to MailComposer only when mail can be sent.
 */
#include "Platform/MessageUI/MFMailComposeViewController.hpp"

#include "Platform/Foundation/System/InfoSettings.hpp"
#include "Platform/MessageUI/MailComposer.hpp"

#include <cstdlib>
#include <string_view>

namespace MessageUI {

bool MFMailComposeViewController::canSendMail() {
    return Foundation::InfoSettings::System::current().canSendMail;
}

void MFMailComposeViewController::send() {
    if (!canSendMail())
        return finish(Result::failed, Foundation::Error(errorDomain, sendFailed, "Mail services are not available."));
    // No completion is passed, so "sent" means handed over, whether or not the desktop's opener
    // takes it.
    MailComposer::deliver(message_);
    finish(Result::sent, std::nullopt);
}

void MFMailComposeViewController::cancel() { finish(Result::cancelled, std::nullopt); }

void MFMailComposeViewController::finish(Result result, const std::optional<Foundation::Error>& error) {
    // If the delegate is gone, the result is dropped.
    if (auto delegate = delegate_.lock()) delegate->mailComposeControllerDidFinish(*this, result, error);
}

} // namespace MessageUI

#pragma once

#include "Platform/MessageUI/MailMessage.hpp"

#include <functional>
#include <vector>

// Where composed mail goes. There is no mail account here: a mail is logged
// and recorded and, when ZAVE_OPEN_URLS is "desktop", its "mailto:" URL is
// handed to the desktop's opener (xdg-open), which starts the person's mail
// client.
namespace MessageUI::MailComposer {

// Hands the message over; `completion` runs on the main queue with whether
// the desktop's opener took it.
void deliver(const MailMessage& message, std::function<void(bool opened)> completion = {});

// Opens a "mailto:" URL as a mail client would: the message it describes is
// delivered. False, with nothing delivered, for another URL or while mail
// cannot be sent (MFMailComposeViewController::canSendMail).
bool openMailtoURL(const Foundation::URL& url, std::function<void(bool opened)> completion = {});

// The messages handed over in this process, oldest first.
std::vector<MailMessage> deliveredMessages();

} // namespace MessageUI::MailComposer

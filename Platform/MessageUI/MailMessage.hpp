#pragma once

#include "Platform/Foundation/Values/Error.hpp"
#include "Platform/Foundation/Values/URL.hpp"

#include <tl/expected.hpp>

#include <string>
#include <vector>

namespace MessageUI {

// A composed e-mail.
struct MailMessage {
    std::vector<std::string> toRecipients;
    std::vector<std::string> ccRecipients;
    std::vector<std::string> bccRecipients;
    std::string subject;
    std::string body;
    bool isHTML = false;

    // The "mailto:" URL of the message (every field percent-encoded).
    Foundation::URL mailtoURL() const;
    // The message a "mailto:" URL describes (recipients before "?", then the
    // fields "to", "cc", "bcc", "subject" and "body" of the query).
    static tl::expected<MailMessage, Foundation::Error> fromMailtoURL(const Foundation::URL& url);

    friend bool operator==(const MailMessage&, const MailMessage&) = default;
};

} // namespace MessageUI

#pragma once

#include "Platform/Foundation/Values/Error.hpp"
#include "Platform/MessageUI/MailMessage.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace MessageUI {

// The mail composer: the app fills in a message and the person sends or
// cancels it (here the driver does, through send() and cancel()). Sent mail
// goes to MailComposer::deliver.
//
// Whether mail can be sent is a setting: ZAVE_CAN_SEND_MAIL in the environment
// ("1", "true" or "yes"; anything else is no), else the boolean
// "ZaveCanSendMail" in the main bundle's information; no without one.
class MFMailComposeViewController {
public:
    enum class Result { cancelled = 0, saved = 1, sent = 2, failed = 3 };
    static constexpr const char* errorDomain = "MFMailComposeErrorDomain";
    enum ErrorCode : long { saveFailed = 0, sendFailed = 1 };

    class Delegate {
    public:
        virtual ~Delegate() = default;
        virtual void mailComposeControllerDidFinish(MFMailComposeViewController& controller, Result result,
                                                    const std::optional<Foundation::Error>& error) = 0;
    };

    static bool canSendMail();

    void setToRecipients(std::vector<std::string> recipients) { message_.toRecipients = std::move(recipients); }
    void setCcRecipients(std::vector<std::string> recipients) { message_.ccRecipients = std::move(recipients); }
    void setBccRecipients(std::vector<std::string> recipients) { message_.bccRecipients = std::move(recipients); }
    void setSubject(std::string subject) { message_.subject = std::move(subject); }
    void setMessageBody(std::string body, bool isHTML) {
        message_.body = std::move(body);
        message_.isHTML = isHTML;
    }
    const MailMessage& message() const { return message_; }

    // Held weakly.
    void setMailComposeDelegate(const std::shared_ptr<Delegate>& delegate) { delegate_ = delegate; }

    // Driver: the person sends the mail (failed with sendFailed when mail
    // cannot be sent) or cancels it.
    void send();
    void cancel();

private:
    void finish(Result result, const std::optional<Foundation::Error>& error);

    MailMessage message_;
    std::weak_ptr<Delegate> delegate_;
};

} // namespace MessageUI

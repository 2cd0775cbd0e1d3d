/*
 * Converts a message to a "mailto:" URL and back. Writing joins the addresses with commas and puts
 * the other fields in the query; reading splits the query into fields and decodes each value. The
 * HTML flag has no place in the URL, so a message that was read back has its default.
 */
#include "Platform/MessageUI/MailMessage.hpp"

#include <algorithm>
#include <cctype>
#include <sstream>

namespace MessageUI {
namespace {

constexpr const char* errorDomain = "MessageUI.MailMessage";

std::string joined(const std::vector<std::string>& addresses) {
    std::string text;
    for (const auto& address : addresses) {
        if (!text.empty()) text += ',';
        text += Foundation::URL::percentEncoded(address, "@");
    }
    return text;
}

// Drops empty parts: "a,,b" gives two addresses, and empty text gives none.
std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> parts;
    std::stringstream stream(text);
    std::string part;
    while (std::getline(stream, part, ','))
        if (!part.empty()) parts.push_back(part);
    return parts;
}

std::string lowercased(std::string text) {
    // The parameter is unsigned because tolower is undefined for negative values, which a plain
    // char can hold.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

} // namespace

Foundation::URL MailMessage::mailtoURL() const {
    std::string text = "mailto:" + joined(toRecipients);
    std::vector<std::pair<const char*, std::string>> fields;
    if (!ccRecipients.empty()) fields.emplace_back("cc", joined(ccRecipients));
    if (!bccRecipients.empty()) fields.emplace_back("bcc", joined(bccRecipients));
    // Subject and body are written even when empty, unlike cc and bcc, so a message with neither
    // ends in "?subject=&body=".
    fields.emplace_back("subject", Foundation::URL::percentEncoded(subject, ""));
    fields.emplace_back("body", Foundation::URL::percentEncoded(body, ""));
    char separator = '?';
    for (const auto& [name, value] : fields) {
        text += separator;
        text += name;
        text += '=';
        text += value;
        separator = '&';
    }
    return *Foundation::URL::string(text);
}

tl::expected<MailMessage, Foundation::Error> MailMessage::fromMailtoURL(const Foundation::URL& url) {
    auto fail = [](const std::string& why) {
        return tl::unexpected(Foundation::Error(errorDomain, 1, why));
    };
    // Schemes are case-insensitive, so "MAILTO:" is accepted too.
    if (!url.scheme() || lowercased(*url.scheme()) != "mailto") return fail("Not a mailto URL: " + url.absoluteString());
    MailMessage message;
    auto recipients = Foundation::URL::percentDecoded(url.percentEncodedPath());
    if (!recipients) return fail("Malformed recipients in " + url.absoluteString());
    message.toRecipients = split(*recipients);
    std::stringstream query(url.query().value_or(""));
    std::string field;
    // Fields are separated before their values are decoded, so an encoded '&' within a value does
    // not cut it short.
    while (std::getline(query, field, '&')) {
        auto equals = field.find('=');
        auto name = lowercased(field.substr(0, equals));
        // A field without '=' has an empty value; its name is the whole field, as substr stops at
        // the end of the text.
        auto value = Foundation::URL::percentDecoded(equals == std::string::npos ? "" : field.substr(equals + 1));
        // Checked before the name is looked at, so a malformed value fails the whole URL even in a
        // field that would be ignored.
        if (!value) return fail("Malformed field \"" + name + "\" in " + url.absoluteString());
        // "to" adds to the recipients from the path, whereas a repeated cc, bcc, subject or body
        // replaces the earlier one. Other names are skipped.
        if (name == "to") {
            auto more = split(*value);
            message.toRecipients.insert(message.toRecipients.end(), more.begin(), more.end());
        } else if (name == "cc") {
            message.ccRecipients = split(*value);
        } else if (name == "bcc") {
            message.bccRecipients = split(*value);
        } else if (name == "subject") {
            message.subject = *value;
        } else if (name == "body") {
            message.body = *value;
        }
    }
    return message;
}

} // namespace MessageUI

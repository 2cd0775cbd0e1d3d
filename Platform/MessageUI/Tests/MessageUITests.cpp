/*
 * These tests check mail composing, the conversion between messages and mailto URLs, and the
 * hand-over of mail to the desktop's opener. Behaviour is steered through environment variables,
 * which a scope guard sets and puts back, so each case must make its call while its guard is
 * alive. Delivered messages are kept in a list that outlives a single test, so tests compare
 * against the size it had beforehand. The opener tests put a script of their own first on PATH and
 * pump the main queue until the completion callback has run.
 */
#include "Platform/MessageUI/MFMailComposeViewController.hpp"
#include "Platform/MessageUI/MailComposer.hpp"

#include "Tools/TestSupport/MainQueuePump.hpp"
#include "Tools/TestSupport/TestSupport.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

using namespace MessageUI;
using Result = MFMailComposeViewController::Result;

// Sets an environment variable for the scope, putting back what was there.
class ScopedVariable {
public:
    // A null value unsets the variable for the scope. Only the pointer to the name is kept, so the
    // name must outlive the guard; the string literals used here do.
    ScopedVariable(const char* name, const char* value) : name_(name) {
        // The old value is copied before the change, because setenv or unsetenv may invalidate the
        // pointer getenv returned.
        if (const char* old = std::getenv(name)) old_ = old;
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    // A variable that was absent is removed again instead of being left as an empty string.
    ~ScopedVariable() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }

private:
    const char* name_;
    // Empty when the variable was not set at all, which differs from being set to an empty string.
    std::optional<std::string> old_;
};

// Records each callback in order as the result and the error's code, or no code when there was no
// error, so a whole sequence can be compared at once.
struct Finish : MFMailComposeViewController::Delegate {
    std::vector<std::pair<Result, std::optional<long>>> results;
    void mailComposeControllerDidFinish(MFMailComposeViewController&, Result result,
                                        const std::optional<Foundation::Error>& error) override {
        results.emplace_back(result, error ? std::optional(error->code()) : std::nullopt);
    }
};

TEST(MailComposer, CanSendMailIsASettingAndAWrongValueIsReported) {
    struct Case {
        const char* value;
        bool expected;
        bool wrong;
    };
    // Matching is exact and case-sensitive: "true" allows mail, while "TRUE" counts as a wrong
    // value, which means no mail and one logged error. An unset variable also means no mail, but
    // logs nothing.
    for (const auto& c : std::initializer_list<Case>{{nullptr, false, false},
                                                     {"1", true, false},
                                                     {"true", true, false},
                                                     {"yes", true, false},
                                                     {"0", false, false},
                                                     {"false", false, false},
                                                     {"no", false, false},
                                                     {"on", false, true},
                                                     {"TRUE", false, true},
                                                     {"2", false, true}}) {
        ScopedVariable setting("ZAVE_CAN_SEND_MAIL", c.value);
        bool canSend = false;
        auto errors = TestSupport::errorsLoggedBy([&] { canSend = MFMailComposeViewController::canSendMail(); });
        const std::string shown = c.value ? c.value : "unset";
        EXPECT_EQ(canSend, c.expected) << shown;
        // This has to be an ASSERT, since front() below is undefined on an empty list.
        ASSERT_EQ(errors.size(), c.wrong ? 1u : 0u) << shown;
        if (c.wrong) {
            EXPECT_EQ(errors.front(), "ZAVE_CAN_SEND_MAIL in the environment is \"" + shown +
                                          "\", which is none of 1, true, yes, 0, false, no; mail cannot be sent");
        }
    }
}

TEST(MailComposer, SentMailIsRecordedAndCancelledOrImpossibleMailIsNot) {
    auto finish = std::make_shared<Finish>();
    auto before = MailComposer::deliveredMessages().size();
    MFMailComposeViewController composer;
    composer.setMailComposeDelegate(finish);
    composer.setToRecipients({"support@example.org"});
    composer.setSubject("Help");
    composer.setMessageBody("Hello", false);
    {
        // The same composer is used for all three attempts, so the setting has to be taken into
        // account at each send, not once at construction.
        ScopedVariable setting("ZAVE_CAN_SEND_MAIL", "0");
        composer.send();
    }
    composer.cancel();
    {
        ScopedVariable setting("ZAVE_CAN_SEND_MAIL", "1");
        composer.send();
    }
    EXPECT_EQ(finish->results, (std::vector<std::pair<Result, std::optional<long>>>{
                                   {Result::failed, MFMailComposeViewController::sendFailed},
                                   {Result::cancelled, std::nullopt},
                                   {Result::sent, std::nullopt}}));
    auto delivered = MailComposer::deliveredMessages();
    // Three attempts add exactly one message: the failed and the cancelled one leave no record.
    ASSERT_EQ(delivered.size(), before + 1);
    EXPECT_EQ(delivered.back(), composer.message());
}

TEST(MailMessage, MailtoURLsCarryEveryFieldBothWays) {
    MailMessage message;
    message.toRecipients = {"support@example.org", "privacy+team@example.org"};
    message.ccRecipients = {"copy@example.org"};
    message.subject = "Q&A = 1+1? / \"quoted\"";
    message.body = "Line 1\nLine 2 ü\n---AA---\n";
    auto url = message.mailtoURL();
    // rfind with position 0 matches only at the start, so this is a prefix test. The comma between
    // recipients stays literal, while the plus in "privacy+team" becomes %2B.
    EXPECT_EQ(url.absoluteString().rfind("mailto:support@example.org,privacy%2Bteam@example.org?cc=", 0), 0u)
        << url.absoluteString();
    auto back = MailMessage::fromMailtoURL(url);
    ASSERT_TRUE(back) << back.error().localizedDescription();
    EXPECT_EQ(*back, message);

    // A URL written by hand checks the parser independently of the encoder: %20 must become a
    // space and %0A a newline.
    auto written = MailMessage::fromMailtoURL(*Foundation::URL::string("mailto:a@example.org?subject=Hi%20there&body=x%0Ay"));
    ASSERT_TRUE(written);
    EXPECT_EQ(written->toRecipients, std::vector<std::string>{"a@example.org"});
    EXPECT_EQ(written->subject, "Hi there");
    EXPECT_EQ(written->body, "x\ny");
    EXPECT_FALSE(MailMessage::fromMailtoURL(*Foundation::URL::string("https://example.org")));
}

TEST(MailComposer, OpeningAMailtoURLDeliversItsMessageWhenMailCanBeSent) {
    auto url = *Foundation::URL::string("mailto:support@example.org?subject=Help&body=Hello%0Athere");
    auto before = MailComposer::deliveredMessages().size();
    {
        ScopedVariable setting("ZAVE_CAN_SEND_MAIL", nullptr);
        EXPECT_FALSE(MailComposer::openMailtoURL(url));
    }
    ScopedVariable setting("ZAVE_CAN_SEND_MAIL", "1");
    EXPECT_FALSE(MailComposer::openMailtoURL(*Foundation::URL::string("https://example.org/contact")));
    // Neither refusal left a record: not the mailto URL while the setting was absent, nor the
    // https URL while mail could be sent.
    EXPECT_EQ(MailComposer::deliveredMessages().size(), before);
    EXPECT_TRUE(MailComposer::openMailtoURL(url));
    auto delivered = MailComposer::deliveredMessages();
    ASSERT_EQ(delivered.size(), before + 1);
    EXPECT_EQ(delivered.back(), *MailMessage::fromMailtoURL(url));
    EXPECT_EQ(delivered.back().body, "Hello\nthere");
}

// A stand-in for the desktop's opener that writes its arguments, one a line.
class FakeOpener {
public:
    // Constructing path_ with null saves the old PATH and unsets it; the setenv in the body then
    // installs the new one, and path_'s destructor restores the original. The script's folder
    // comes first, so its xdg-open is found before a real one.
    explicit FakeOpener(int exitCode = 0) : folder_(TestSupport::sandboxRoot() / "bin"), path_("PATH", nullptr) {
        std::filesystem::create_directories(folder_);
        auto script = folder_ / "xdg-open";
        // The temporary stream closes at the end of this statement, so the script is completely
        // written before it can run. It records its arguments before exiting, so even a failing
        // exit code leaves the output file behind.
        std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" << output().string()
                              << "\"\nexit " << exitCode << "\n";
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        setenv("PATH", (folder_.string() + ":/usr/bin:/bin").c_str(), 1);
    }
    std::filesystem::path output() const { return folder_ / "opened.txt"; }
    // Gives nullopt when the output file can't be opened, as when the script never ran, which
    // differs from a run that wrote nothing.
    std::optional<std::string> opened() const {
        std::ifstream in(output());
        if (!in) return std::nullopt;
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    std::filesystem::path folder_;
    ScopedVariable path_;
};

TEST(MailComposer, TheDesktopOpenerGetsTheMailOnlyWhenTheSettingSaysSo) {
    FakeOpener opener;
    MailMessage message;
    message.toRecipients = {"support@example.org"};
    // Quotes, backticks and $( ) would be changed or executed if the address passed through a
    // shell unquoted.
    message.subject = "it's $(id); `x`";
    message.body = "a b";
    // The cast gives both elements the type const char*; a bare nullptr beside a string literal
    // would stop the list's type from being deduced.
    for (const char* setting : {static_cast<const char*>(nullptr), "none"}) {
        ScopedVariable urls("ZAVE_OPEN_URLS", setting);
        std::optional<bool> opened;
        MailComposer::deliver(message, [&](bool o) { opened = o; });
        // The callback writes to a local by reference, so the queue is pumped before that local
        // goes out of scope; stopping here on failure also protects the dereference below.
        ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return opened.has_value(); }));
        EXPECT_FALSE(*opened);
        EXPECT_EQ(opener.opened(), std::nullopt);
    }
    ScopedVariable urls("ZAVE_OPEN_URLS", "desktop");
    std::optional<bool> opened;
    MailComposer::deliver(message, [&](bool o) { opened = o; });
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return opened.has_value(); }, 30));
    EXPECT_TRUE(*opened);
    // The script prints one line per argument, so equality with the URL plus one newline shows it
    // received the whole URL as its single argument.
    EXPECT_EQ(opener.opened(), message.mailtoURL().absoluteString() + "\n");
}

TEST(MailComposer, AnOpenerThatFailsIsReported) {
    // The script still writes its arguments but exits with 3, so a false result can be told apart
    // from an opener that never started.
    FakeOpener opener(3);
    ScopedVariable urls("ZAVE_OPEN_URLS", "desktop");
    MailMessage message;
    message.toRecipients = {"support@example.org"};
    std::optional<bool> opened;
    MailComposer::deliver(message, [&](bool o) { opened = o; });
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return opened.has_value(); }, 30));
    EXPECT_FALSE(*opened);
    EXPECT_TRUE(opener.opened()); // it ran, and said no
}

} // namespace

/*
 * Records each mail handed over and, if the settings allow, starts the desktop's opener on its
 * "mailto:" URL. The caller does not wait for the opener: a background block does, and the outcome
 * then goes to the main queue. openMailtoURL is a checked way into the same path, parsing the URL
 * into a message first.
 */
#include "Platform/MessageUI/MailComposer.hpp"

#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Dispatch/ThreadPool.hpp"
#include "Platform/MessageUI/MFMailComposeViewController.hpp"
#include "Platform/Runtime/Log.hpp"
#include "Platform/Runtime/Settings.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

// POSIX leaves this declaration to the program; passing it on gives the opener this process's
// environment.
extern char** environ;

namespace MessageUI::MailComposer {
namespace {

// Guards `delivered`, which grows for the life of the process.
std::mutex mutex;
std::vector<MailMessage> delivered;

void log(Runtime::Log::Level level, const std::string& message) {
    Runtime::Log::write(level, "MessageUI", "mail", message);
}

// Queues the completion even when the outcome is already known, so it does not run inside deliver.
void finish(const std::function<void(bool)>& completion, bool opened) {
    if (completion) Dispatch::DispatchQueue::main().async([completion, opened] { completion(opened); });
}

} // namespace

void deliver(const MailMessage& message, std::function<void(bool)> completion) {
    {
        // Recording comes first, so a mail counts as delivered even if no opener starts. The lock
        // ends here, before logging and spawning.
        std::lock_guard lock(mutex);
        delivered.push_back(message);
    }
    std::string recipients;
    for (const auto& address : message.toRecipients) recipients += (recipients.empty() ? "" : ", ") + address;
    log(Runtime::Log::Level::notice, "Mail to " + recipients + ", subject \"" + message.subject + "\", " +
                                         std::to_string(message.body.size()) + " bytes of body");
    if (!Runtime::Settings::environment().opensURLsOnDesktop) return finish(completion, false);

    // The URL goes to the opener as one argument, never through a shell.
    std::string url = message.mailtoURL().absoluteString();
    // argv takes pointers to writable characters, hence an array and not a literal.
    char program[] = "xdg-open";
    char* argv[] = {program, url.data(), nullptr};
    pid_t child = 0;
    int spawned = posix_spawnp(&child, program, nullptr, nullptr, argv, environ);
    // posix_spawnp returns the error number instead of setting errno.
    if (spawned != 0) {
        log(Runtime::Log::Level::error, std::string("The desktop's opener could not be started: ") + std::strerror(spawned));
        return finish(completion, false);
    }
    // Waiting also reaps the child, which would otherwise remain as a zombie once it exits.
    Dispatch::DispatchQueue::global(Dispatch::DispatchQoS::utility).async([child, completion] {
        int status = 0;
        pid_t waited = -1;
        {
            Dispatch::BlockingScope blocking;
            do {
                // A signal can interrupt the wait with EINTR while the child is still running, so
                // it is repeated.
                waited = waitpid(child, &status, 0);
            } while (waited < 0 && errno == EINTR);
        }
        // An opener killed by a signal or leaving with a non-zero code counts as not opened.
        bool opened = waited == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (!opened) log(Runtime::Log::Level::error, "The desktop's opener did not take the mail");
        finish(completion, opened);
    });
}

// True means the message was handed over, not that it opened. When it returns false, `completion`
// is not called.
bool openMailtoURL(const Foundation::URL& url, std::function<void(bool)> completion) {
    if (!MFMailComposeViewController::canSendMail()) {
        log(Runtime::Log::Level::notice, "Mail cannot be sent; " + url.absoluteString() + " not opened");
        return false;
    }
    auto message = MailMessage::fromMailtoURL(url);
    if (!message) {
        log(Runtime::Log::Level::error, message.error().localizedDescription());
        return false;
    }
    deliver(*message, std::move(completion));
    return true;
}

std::vector<MailMessage> deliveredMessages() {
    std::lock_guard lock(mutex);
    return delivered;
}

} // namespace MessageUI::MailComposer

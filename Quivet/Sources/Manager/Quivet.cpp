/*
 * Makes and adapts the client through which events are tracked. A client is a value made of
 * closures: make wires them to a live track operation, noop fills them with ones that do nothing,
 * and scoped and withDefaults return a copy whose track wraps the previous one. An event therefore
 * passes through the newest wrapper first and reaches the original track last. The log level is
 * the one piece of state that all clients in the process share.
 */
#include "Quivet/Sources/Manager/Quivet.hpp"

#include <atomic>

namespace Quivet {
namespace {

std::atomic<LogLevel> currentLogLevel{LogLevel::error};

// Repeats the message in the info under "description", beside the event's own description field.
Info messageInfo(const std::string& message) { return Info{{"description", Mornel::JSONValue(message)}}; }

} // namespace

const Foundation::CodingKeys<Quivet::UserID>& Quivet::UserID::codingKeys() {
    static const Foundation::CodingKeys<UserID> keys{{"id", &UserID::id}};
    return keys;
}

void Quivet::trackAssertionFailure(const DebugEvent& event, std::string_view file, std::string_view function,
                                   std::uint32_t line) const {
    // An event without a description still gives the assertion closure something to show: its
    // debug text.
    const std::string message = event.description ? *event.description : event.debugDescription();
    // The closure runs before track, so the event is tracked only once the closure has returned.
    // In clients from make and noop it does nothing.
    assertionFailureClosure(message, file, line);
    track(event, file, function, line);
}

void Quivet::trackAssertionFailure(const std::string& message, std::string_view file, std::string_view function,
                                   std::uint32_t line) const {
    trackAssertionFailure(DebugEvent(DebugEvent::Severity::critical, std::vector<std::string>{"assertion_failure"}, message,
                                     std::nullopt, messageInfo(message)),
                          file, function, line);
}

void Quivet::trackFatal(const DebugEvent& event, std::string_view file, std::string_view function, std::uint32_t line) const {
    // Tracking must come first: the closure on the next line waits for events to be persisted and
    // then crashes, so an event handed over later would be lost.
    track(event, file, function, line);
    waitForEventsPersistenceAndCrash(event.description.value_or(""), file, line);
}

void Quivet::trackFatal(const std::string& message, std::string_view file, std::string_view function,
                        std::uint32_t line) const {
    trackFatal(DebugEvent(DebugEvent::Severity::critical, std::vector<std::string>{"fatal_error"}, message, std::nullopt,
                          messageInfo(message)),
               file, function, line);
}

// Scopes nest from the outside in. With scoped({"a"}).scoped({"b"}), an event in category "c"
// first becomes b, c in the newer wrapper and then a, b, c in the older one. The receiver isn't
// changed, and the wrapper keeps its own copy of the old track, so it doesn't depend on the
// receiver's lifetime.
Quivet Quivet::scoped(const std::vector<std::string>& prefix) const {
    Quivet client = *this;
    client.track = [base = track, prefix](const DebugEvent& event, std::string_view file, std::string_view function,
                                          std::uint32_t line) {
        std::vector<std::string> categories = prefix;
        categories.insert(categories.end(), event.categories.begin(), event.categories.end());
        base(DebugEvent(event.severity, std::move(categories), event.description, event.errorCode, event.info), file, function,
             line);
    };
    // Both operation sets report through a track they were given when made, not through
    // client.track, so the prefix has to be passed to them separately.
    client.failableOperations = failableOperations.pullback(prefix);
    client.manualFailableOperations = manualFailableOperations.pullback(prefix);
    return client;
}

Quivet Quivet::withDefaults(InfoProviders infoProviders) const {
    Quivet client = *this;
    client.track = [base = track, providers = std::move(infoProviders)](const DebugEvent& event, std::string_view file,
                                                                         std::string_view function, std::uint32_t line) {
        // Providers run again for every event, so a value that changes, such as the locale, is
        // current each time. The event's own entries then overwrite them: a default "region" of
        // "US" gives way to an event's "FR". With chained calls the newer defaults reach the event
        // first and so win over the older ones.
        Info info = evaluate(providers);
        for (const auto& [key, value] : event.info) info.insert_or_assign(key, value);
        base(DebugEvent(event.severity, event.categories, event.description, event.errorCode, std::move(info)), file, function,
             line);
    };
    return client;
}

Quivet Quivet::withDefaults(const Info& info) const {
    InfoProviders providers;
    // Each fixed value is copied into a provider that returns it, so later changes to the caller's
    // info have no effect.
    for (const auto& entry : info) providers.emplace(entry.first, [value = entry.second] { return value; });
    return withDefaults(std::move(providers));
}

// Relaxed order is enough because the level stands alone: no other data is published through it.
LogLevel Quivet::logLevel() { return currentLogLevel.load(std::memory_order_relaxed); }
void Quivet::setLogLevel(LogLevel level) { currentLogLevel.store(level, std::memory_order_relaxed); }

InfoProviders Quivet::libraryDefinedDefaults(std::shared_ptr<const MockableLocale> locale,
                                             std::shared_ptr<const MockableDevice> device,
                                             std::shared_ptr<const MockableBundle> bundle, Foundation::UUID processID) {
    // Nothing is read from the locale, device or bundle here, only when a provider runs. The
    // captured shared pointers keep these objects alive as long as the providers, and they are
    // dereferenced unchecked, so none may be null.
    InfoProviders providers;
    providers.emplace("region", [locale] {
        auto region = locale->regionCode();
        // An unknown region is written as JSON null, so the key is present in either case; the
        // version and build number below follow the same rule.
        return region ? Mornel::JSONValue(*region) : Mornel::JSONValue::null();
    });
    providers.emplace("locale", [locale] { return Mornel::JSONValue(locale->identifier()); });
    providers.emplace("device", [device] { return Mornel::JSONValue(std::string(Mornel::toString(device->platformName()))); });
    providers.emplace("os_version", [device] { return Mornel::JSONValue(device->systemVersion()); });
    providers.emplace("app_version", [bundle] {
        auto version = bundle->appVersion();
        return version ? Mornel::JSONValue(*version) : Mornel::JSONValue::null();
    });
    providers.emplace("app_build_number", [bundle] {
        auto number = bundle->buildNumber();
        return number ? Mornel::JSONValue::int_(*number) : Mornel::JSONValue::null();
    });
    // The id is captured by value, so every event from these providers carries the same one.
    providers.emplace("process_id", [processID] { return Mornel::JSONValue(processID.uuidString()); });
    return providers;
}

Quivet Quivet::make(TrackOperation track, CrashOperation waitForEventsPersistenceAndCrash, Oclund::TimeProvider timeProvider) {
    Quivet client;
    // Copied rather than moved, since both operation sets below need the same track.
    client.track = track;
    client.waitForEventsPersistenceAndCrash = std::move(waitForEventsPersistenceAndCrash);
    client.assertionFailureClosure = [](const std::string&, std::string_view, std::uint32_t) {};
    client.failableOperations = FailableOperations::live(track, TimingCache::live(timeProvider));
    // The category list starts empty; scoped adds a prefix later through pullback. Each call of
    // the id provider makes a new UUID text.
    client.manualFailableOperations = ManualFailableOperations::live(
        track, {}, [] { return Foundation::UUID().uuidString(); }, timeProvider);
    return client;
}

Quivet Quivet::noop() {
    Quivet client;
    client.track = [](const DebugEvent&, std::string_view, std::string_view, std::uint32_t) {};
    // Nothing is queued, so there is nothing to wait for: the stop comes at once.
    client.waitForEventsPersistenceAndCrash = [](const std::string&, std::string_view, std::uint32_t) {};
    client.assertionFailureClosure = [](const std::string&, std::string_view, std::uint32_t) {};
    client.failableOperations = FailableOperations::noop();
    // The set must be filled in even here, because scoped calls its pullback and an empty
    // std::function would throw.
    client.manualFailableOperations = ManualFailableOperations::noop();
    return client;
}

} // namespace Quivet

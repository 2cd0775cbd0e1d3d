/*
 * Turns the start and the end of an operation into two tracked events that are paired through a
 * timing cache. A start pushes an entry under the event's categories and optional id. Each kind of
 * end goes through one shared helper that pops that entry and adds the duration and the concurrent
 * count to the info. The cache sees the categories as the caller gave them, and the word for the
 * outcome is added only to the tracked event, so an end must pass the same categories and id as
 * its start.
 */
#include "Quivet/Sources/Manager/FailableOperations.hpp"

#include "Quivet/Sources/Shared/ErrorCode.hpp"

namespace Quivet {
namespace {

// An absent id becomes JSON null, so the info has the id key either way.
Mornel::JSONValue idValue(const std::optional<std::string>& id) {
    return id ? Mornel::JSONValue(*id) : Mornel::JSONValue::null();
}

std::vector<std::string> withWord(std::vector<std::string> categories, const char* word) {
    categories.emplace_back(word);
    return categories;
}

// `error` has three states: a null pointer for completed and canceled, a pointer to an empty
// optional for a failure without details, and a pointer to a filled one for a failure that
// replaces the description and code.
void end(const TrackOperation& track, const TimingCache& cache, const DebugEvent& event, const std::optional<std::string>& id,
         const char* word, const std::optional<Foundation::Error>* error, std::string_view file, std::string_view function,
         std::uint32_t line) {
    // Pops with the bare categories, because the start pushed them before "started" was added; the
    // longer list would be a different key.
    const auto popped = cache._pop(event.categories, id);
    Info info = event.info;
    info.insert_or_assign("failable_operation_id", idValue(id));
    if (const auto* matched = popped.asMatchedPush()) {
        // The popped operation no longer counts among the remaining ones, so 1 is added for it:
        // with two running, the first end finds 1 remaining and reports 2.
        info.insert_or_assign("failable_operation_concurrent_count", Mornel::JSONValue::int_(matched->remaining + 1));
        info.insert_or_assign("failable_operation_duration", Mornel::JSONValue(matched->duration));
    } else {
        // An end without a matching start is still tracked, with count 0 and a null duration.
        info.insert_or_assign("failable_operation_concurrent_count", Mornel::JSONValue::int_(0));
        info.insert_or_assign("failable_operation_duration", Mornel::JSONValue::null());
    }
    auto description = event.description;
    auto errorCode = event.errorCode;
    if (error && error->has_value()) {
        description = (*error)->localizedDescription();
        errorCode = code(**error);
    }
    track(DebugEvent(event.severity, withWord(event.categories, word), std::move(description), std::move(errorCode),
                     std::move(info)),
          file, function, line);
}

} // namespace

FailableOperations FailableOperations::live(TrackOperation track, TimingCache timingCache) {
    FailableOperations operations;
    operations.trackStarted = [track, timingCache](const DebugEvent& event, const std::optional<std::string>& id,
                                                   std::string_view file, std::string_view function, std::uint32_t line) {
        // The push comes before the tracking because the event carries the count it returns.
        const auto count = timingCache._push(event.categories, id);
        Info info = event.info;
        info.insert_or_assign("failable_operation_concurrent_count", Mornel::JSONValue::int_(count));
        info.insert_or_assign("failable_operation_id", idValue(id));
        track(DebugEvent(event.severity, withWord(event.categories, "started"), event.description, event.errorCode,
                         std::move(info)),
              file, function, line);
    };
    operations.trackCompleted = [track, timingCache](const DebugEvent& event, const std::optional<std::string>& id,
                                                     std::string_view file, std::string_view function, std::uint32_t line) {
        end(track, timingCache, event, id, "completed", nullptr, file, function, line);
    };
    operations.trackCanceled = [track, timingCache](const DebugEvent& event, const std::optional<std::string>& id,
                                                    std::string_view file, std::string_view function, std::uint32_t line) {
        end(track, timingCache, event, id, "canceled", nullptr, file, function, line);
    };
    operations.trackFailed = [track, timingCache](const DebugEvent& event, const std::optional<std::string>& id,
                                                  const std::optional<Foundation::Error>& error, std::string_view file,
                                                  std::string_view function, std::uint32_t line) {
        end(track, timingCache, event, id, "failed", &error, file, function, line);
    };
    // The prefix goes to both the tracking and the cache, since the inner closures handle
    // categories that lack it. Pulling back with "a" and then "b" reports an event of "c" as
    // a/b/c: the newer wrapper adds "b" and calls the older one, which puts "a" in front.
    operations.pullback = [track, timingCache](const std::vector<std::string>& prefix) {
        TrackOperation prefixed = [track, prefix](const DebugEvent& event, std::string_view file, std::string_view function,
                                                  std::uint32_t line) {
            std::vector<std::string> categories = prefix;
            categories.insert(categories.end(), event.categories.begin(), event.categories.end());
            track(DebugEvent(event.severity, std::move(categories), event.description, event.errorCode, event.info), file,
                  function, line);
        };
        return live(std::move(prefixed), timingCache.pullback(prefix));
    };
    return operations;
}

const FailableOperations& FailableOperations::noop() {
    static const FailableOperations operations = [] {
        FailableOperations made;
        made.trackStarted = [](const DebugEvent&, const std::optional<std::string>&, std::string_view, std::string_view,
                               std::uint32_t) {};
        made.trackCompleted = made.trackStarted;
        made.trackCanceled = made.trackStarted;
        made.trackFailed = [](const DebugEvent&, const std::optional<std::string>&, const std::optional<Foundation::Error>&,
                              std::string_view, std::string_view, std::uint32_t) {};
        // Calls noop() only when invoked, after the static is built; calling it during the
        // initialization would re-enter that initialization.
        made.pullback = [](const std::vector<std::string>&) { return noop(); };
        return made;
    }();
    return operations;
}

} // namespace Quivet

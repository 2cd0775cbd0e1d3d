/*
 * Tracks operations whose start and end are linked by a token the caller keeps, instead of by
 * state held here. A start records its event and returns the id, start time and event as base64
 * over JSON. An end decodes that token, works out the duration and tracks the stored event with
 * the word for its outcome. The end therefore needs nothing from the start but the token, and a
 * token that cannot be decoded gives an error and no event.
 */
#include "Quivet/Sources/Manager/ManualFailableOperations.hpp"

#include "Platform/Foundation/Coding/JSONDecoder.hpp"
#include "Platform/Foundation/Coding/JSONEncoder.hpp"
#include "Quivet/Sources/Shared/ErrorCode.hpp"

namespace Quivet {
namespace {

// What a token carries.
struct OperationMetadata {
    std::string id;
    Foundation::Date startTime;
    // Holds the full categories without "started", so that an end can add its own word to them.
    DebugEvent debugEvent;

    // These key strings are the format of the token's JSON; renaming one breaks the match with
    // tokens issued before the change.
    static const Foundation::CodingKeys<OperationMetadata>& codingKeys() {
        static const Foundation::CodingKeys<OperationMetadata> keys{
            {"id", &OperationMetadata::id},
            {"startTime", &OperationMetadata::startTime},
            {"debugEvent", &OperationMetadata::debugEvent},
        };
        return keys;
    }
};

enum class Ending { completed, failed, canceled };

const char* word(Ending ending) {
    switch (ending) {
    case Ending::completed: return "completed";
    case Ending::failed: return "failed";
    case Ending::canceled: return "canceled";
    }
    // Reached only by a value outside the enumerators; it gives every path a return value.
    return "completed";
}

// Nothing marks a token as used, so ending the same token twice tracks two events. `error` is null
// unless the operation failed, and may then still point to an empty optional, which leaves the
// stored description and code in place.
tl::expected<void, Foundation::Error> end(const TrackOperation& track, const Oclund::TimeProvider& timeProvider,
                                          const std::string& token, Ending ending, const std::optional<Foundation::Error>* error,
                                          std::string_view file, std::string_view function, std::uint32_t line) {
    // Read before the decoding, so that this work does not count towards the duration.
    const Foundation::Date endTime = timeProvider.time();
    auto bytes = Foundation::Data::base64Encoded(token);
    if (!bytes) return tl::unexpected(ManualFailableOperations::Error::cannotDecodeBase64(token).asError());
    auto metadata = Foundation::JSONDecoder().decode<OperationMetadata>(*bytes);
    if (!metadata) return tl::unexpected(ManualFailableOperations::Error::cannotDecodeJson(metadata.error().asError()).asError());

    const DebugEvent& stored = metadata->debugEvent;
    Info info = stored.info;
    info.insert_or_assign("failable_operation_id", Mornel::JSONValue(metadata->id));
    // Seconds between two clock readings: a start at 100.0 and an end at 102.5 give 2.5. If the
    // provider's clock was set back in between, the result is negative.
    info.insert_or_assign("failable_operation_duration", Mornel::JSONValue(endTime.timeIntervalSince1970() -
                                                                          metadata->startTime.timeIntervalSince1970()));
    auto description = stored.description;
    auto errorCode = stored.errorCode;
    if (error && error->has_value()) {
        description = (*error)->localizedDescription();
        errorCode = code(**error);
    }
    // The severity and categories come from the token, so an end reports under the categories of
    // its start even when it is called on an instance with other categories.
    auto categories = stored.categories;
    categories.emplace_back(word(ending));
    track(DebugEvent(stored.severity, std::move(categories), std::move(description), std::move(errorCode), std::move(info)),
          file, function, line);
    return {};
}

} // namespace

// Whatever is not the base64 case is read as the JSON case; a further alternative in `value` would
// make std::get throw, so it needs its own branch here.
std::string ManualFailableOperations::Error::description() const {
    if (const auto* base64 = std::get_if<CannotDecodeBase64>(&value)) return "Cannot decode base64 string: " + base64->token;
    return "Cannot decode JSON: " + std::get<CannotDecodeJson>(value).error.localizedDescription();
}

Foundation::Error ManualFailableOperations::Error::asError() const {
    // The error code is the position of the alternative in the variant, so reordering the
    // alternatives changes the codes.
    return Foundation::Error::typed(*this, "Quivet.Quivet.ManualFailableOperations.Error", static_cast<long>(value.index()),
                                    description());
}

ManualFailableOperations ManualFailableOperations::live(TrackOperation track, std::vector<std::string> categories,
                                                        std::function<std::string()> idProvider,
                                                        Oclund::TimeProvider timeProvider) {
    ManualFailableOperations operations;
    operations.trackStarted = [track, categories, idProvider, timeProvider](
                                  const DebugEvent& event, std::string_view file, std::string_view function,
                                  std::uint32_t line) -> tl::expected<std::string, Foundation::Error> {
        const Foundation::Date startTime = timeProvider.time();
        // Asked for once per start; the started event and the token share this id, which lets the
        // two reports be matched later.
        std::string id = idProvider();
        std::vector<std::string> baseCategories = categories;
        baseCategories.insert(baseCategories.end(), event.categories.begin(), event.categories.end());
        // The instance's categories come before the event's own. This base goes into the token,
        // while the started event is made from copies with the extra word and id.
        DebugEvent base(event.severity, std::move(baseCategories), event.description, event.errorCode, event.info);

        auto startCategories = base.categories;
        startCategories.emplace_back("started");
        Info startInfo = base.info;
        startInfo.insert_or_assign("failable_operation_id", Mornel::JSONValue(id));
        track(DebugEvent(base.severity, std::move(startCategories), base.description, base.errorCode, std::move(startInfo)),
              file, function, line);

        // `id` and `base` are moved here, so this must stay after their last use above. The
        // started event has been tracked by now, and an encoding failure returns an error without
        // taking it back.
        auto json = Foundation::JSONEncoder().encode(OperationMetadata{std::move(id), startTime, std::move(base)});
        if (!json) return tl::unexpected(json.error().asError());
        return json->base64EncodedString();
    };
    operations.trackCompleted = [track, timeProvider](const std::string& token, std::string_view file,
                                                      std::string_view function, std::uint32_t line) {
        return end(track, timeProvider, token, Ending::completed, nullptr, file, function, line);
    };
    operations.trackCanceled = [track, timeProvider](const std::string& token, std::string_view file,
                                                     std::string_view function, std::uint32_t line) {
        return end(track, timeProvider, token, Ending::canceled, nullptr, file, function, line);
    };
    operations.trackFailed = [track, timeProvider](const std::string& token, const std::optional<Foundation::Error>& error,
                                                   std::string_view file, std::string_view function, std::uint32_t line) {
        return end(track, timeProvider, token, Ending::failed, &error, file, function, line);
    };
    // The new prefix goes behind the categories already held and in front of those of later
    // events: "a" pulled back with "b" reports an event of "c" as a/b/c. The instance it is called
    // on keeps its own list.
    operations.pullback = [track, categories, idProvider, timeProvider](const std::vector<std::string>& prefix) {
        std::vector<std::string> longer = categories;
        longer.insert(longer.end(), prefix.begin(), prefix.end());
        return live(track, std::move(longer), idProvider, timeProvider);
    };
    return operations;
}

const ManualFailableOperations& ManualFailableOperations::noop() {
    static const ManualFailableOperations operations = [] {
        ManualFailableOperations made;
        // The ends below succeed without reading their token, so a caller can run the same start
        // and end sequence as with a live instance.
        made.trackStarted = [](const DebugEvent&, std::string_view, std::string_view,
                               std::uint32_t) -> tl::expected<std::string, Foundation::Error> { return std::string(); };
        made.trackCompleted = [](const std::string&, std::string_view, std::string_view,
                                 std::uint32_t) -> tl::expected<void, Foundation::Error> { return {}; };
        made.trackCanceled = made.trackCompleted;
        made.trackFailed = [](const std::string&, const std::optional<Foundation::Error>&, std::string_view, std::string_view,
                              std::uint32_t) -> tl::expected<void, Foundation::Error> { return {}; };
        // The lookup waits until the call, when the static is complete, and hands back a copy
        // whatever the prefix.
        made.pullback = [](const std::vector<std::string>&) { return noop(); };
        return made;
    }();
    return operations;
}

} // namespace Quivet

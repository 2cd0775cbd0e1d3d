/*
 * Builds the warning events that report the library's own failures: file access, direct uploads
 * and batch uploads. Each public builder walks the category tree to a path, picks a fixed
 * description and gathers its own info entries, then passes them to make, which merges them with
 * the providers' values and fills in the event. The result is only returned; storing or sending it
 * is up to the caller. Clock and id generator come in from outside, so no builder reads the time
 * or makes ids by itself.
 */
#include "Quivet/Sources/Manager/MetaEvents.hpp"

#include "Quivet/Sources/Shared/ErrorCode.hpp"

namespace Quivet::MetaEvents {

// The limit counts bytes, not characters. Text of exactly 1024 bytes passes whole. For longer
// text, end marks the first byte to drop: if a three-byte character fills bytes 1023 to 1025, byte
// 1024 is a continuation byte, so end steps back to 1023, the lead byte, and the result is 1023
// bytes with no split character.
std::string boundedDescription(std::string description) {
    if (description.size() <= maximumDescriptionSize) return description;
    std::size_t end = maximumDescriptionSize;
    // Back up to the first byte of a character so the text stays UTF-8.
    while (end > 0 && (static_cast<unsigned char>(description[end]) & 0xC0) == 0x80) --end;
    description.resize(end);
    return description;
}

namespace {

DebugEventWithMetadata make(const std::vector<std::string>& categories, const char* description, const Foundation::Error& error,
                            Info own, Foundation::Date time, const IDGenerator& idGenerator, const InfoProviders& providers) {
    // Provider values go in first and the builder's own entries overwrite them, so a provider that
    // also uses a key such as "request_duration" can't hide the measured value.
    Info info = evaluate(providers);
    DebugEventWithMetadata event;
    event.id = idGenerator();
    event.createdAt = time.timeIntervalSince1970();
    event.categories = categories;
    for (auto& [key, value] : own) info.insert_or_assign(key, std::move(value));
    // The cut comes after the merge, so it also covers an "error_description" that came from a
    // provider. A value that isn't a string stays as it is.
    if (auto found = info.find("error_description"); found != info.end() && found->second.stringValue())
        found->second = Mornel::JSONValue(boundedDescription(*found->second.stringValue()));
    event.info = std::move(info);
    event.severity = DebugEvent::Severity::warning;
    event.description = description;
    event.errorCode = code(error);
    return event;
}

} // namespace

const CategoriesPathUpTo<Categories>& categories() {
    // A function-local static is built on first use, and C++ guarantees a single initialisation
    // even when threads race to it.
    static const auto root = CategoriesPathUpTo<Categories>::root(Categories{});
    return root;
}

namespace FileSystem {

DebugEventWithMetadata error(const Foundation::Error& error, SimpleCategory Categories::FileSystem::*leaf,
                             const ThrowingOperation::Environment& environment) {
    // The caller chooses the leaf as a pointer to member, so only a SimpleCategory member of
    // Categories::FileSystem compiles here.
    const auto path = categories()[&Categories::fileSystem][leaf];
    return make(path.asStrings(), "An operation on the device file system failed.", error,
                Info{{"error_description", Mornel::JSONValue(error.localizedDescription())}},
                environment.timeProvider.time(), environment.idGenerator, environment.infoProviders);
}

DebugEventWithMetadata errorWhileSearchingFiles(const Foundation::Error& error, Foundation::Date currentTime,
                                                const IDGenerator& idGenerator, const InfoProviders& additionalInfoProvider) {
    const auto path = categories()[&Categories::fileSystem][&Categories::FileSystem::searchingFiles];
    return make(path.asStrings(), "An error occurred when requesting the paths to save the file based stovra.", error,
                Info{{"error_description", Mornel::JSONValue(error.localizedDescription())}}, currentTime, idGenerator,
                additionalInfoProvider);
}

} // namespace FileSystem

namespace Network {

DebugEventWithMetadata error(Foundation::Date currentTime, double requestDuration, const Foundation::Error& error,
                             const IDGenerator& idGenerator, const InfoProviders& additionalInfoProvider) {
    const auto path = categories()[&Categories::network][&Categories::Network::generic];
    return make(path.asStrings(), "A network operation failed.", error,
                Info{{"request_duration", Mornel::JSONValue(requestDuration)},
                     {"error_description", Mornel::JSONValue(error.localizedDescription())}},
                currentTime, idGenerator, additionalInfoProvider);
}

} // namespace Network

namespace SendNextBatch {

DebugEventWithMetadata networkError(Foundation::Date currentTime, double requestDuration, std::int64_t chunkSize,
                                    const RequestExecutor::Error& error, const IDGenerator& idGenerator,
                                    const InfoProviders& additionalInfoProvider) {
    const auto path =
        categories()[&Categories::network][&Categories::Network::sendNextBatch][&Categories::SendNextBatch::failed];
    // The error is used in two forms: the platform form supplies the event's error code, while the
    // info text comes straight from the request error's own description, which can hold a whole
    // response body until make cuts it.
    return make(path.asStrings(), "A network operation to send events to Quivet failed.", error.asError(),
                Info{{"request_duration", Mornel::JSONValue(requestDuration)},
                     {"chunk_size", Mornel::JSONValue::int_(chunkSize)},
                     {"error_description", Mornel::JSONValue(error.description())}},
                currentTime, idGenerator, additionalInfoProvider);
}

} // namespace SendNextBatch
} // namespace Quivet::MetaEvents

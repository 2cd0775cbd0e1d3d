/*
 * Turns the text of a content document into typed containers. ContentDocument::parse checks the
 * text, builds the tree and records the root names that occur more than once; readResources then
 * walks the registered types, and readResourceContainer finds the type's array and calls its
 * `read` function. The array reader decodes the elements through decodeInRuns and reports repeats
 * through reportDuplicateIdentifier. The envelope functions code a resource's identifier, language
 * and dates, and isListed decides by time whether a resource belongs to a list.
 */
#include "Mivell/Sources/Common/Models/RemoteContents/RemoteContentReading.hpp"

#include "Mivell/Sources/Common/Utilities/DayDate.hpp"
#include "Mivell/Sources/Common/Utilities/Logger.hpp"
#include "Platform/Foundation/Coding/JSONDecoder.hpp"
#include "Platform/Foundation/Coding/JSONDocument.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Runtime/Log.hpp"

#include <algorithm>
#include <cctype>
#include <unordered_set>

namespace Mivell {

using Models::RemoteContents::ExpirationType;

// Counts the leading capitals and lowers only the first word: "News" gives "news", "URLItem" has
// four and gives "urlItem", "FAQ" gives "faq". A name that starts with anything else, or an empty
// one, comes back unchanged.
std::string defaultResourceType(std::string_view name) {
    std::size_t capitals = 0;
    while (capitals < name.size() && std::isupper(static_cast<unsigned char>(name[capitals]))) ++capitals;
    auto lowered = [](std::string_view text) {
        std::string result(text);
        for (char& c : result) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return result;
    };
    if (capitals == 0) return std::string(name);
    if (capitals == name.size()) return lowered(name);
    if (capitals == 1) return lowered(name.substr(0, 1)) + std::string(name.substr(1));
    // A run of capitals: all but the last are lowered; the last starts the next word.
    return lowered(name.substr(0, capitals - 1)) + std::string(name.substr(capitals - 1));
}

// The bounds are strict, and a missing date sets no limit for `available`. With release 100 and
// expiry 200, x = 150 is available, 50 is future and 250 is expired, while exactly 100 or 200 is
// listed only under `all`. Without dates a resource is never expired or future.
bool isListed(ExpirationType type, std::optional<double> release, std::optional<double> expire, double x) {
    switch (type) {
    case ExpirationType::all: return true;
    case ExpirationType::available: return (!release || *release < x) && (!expire || x < *expire);
    case ExpirationType::expired: return expire && *expire < x;
    case ExpirationType::future: return release && x < *release;
    }
    return false;
}

namespace Internals {

// The identifier and language are required; either date may be absent. The first member that fails
// ends the decoding.
Foundation::Decoded<Envelope> decodeEnvelope(const Foundation::Decoder& decoder) {
    auto container = decoder.container();
    if (!container) return tl::unexpected(std::move(container.error()));
    auto id = container->decode<Models::RemoteContents::ID>("_identifier");
    if (!id) return tl::unexpected(std::move(id.error()));
    auto language = container->decode<std::string>("_language");
    if (!language) return tl::unexpected(std::move(language.error()));
    auto date = [&](std::string_view key) -> Foundation::Decoded<std::optional<Foundation::Date>> {
        auto text = container->decodeIfPresent<std::string>(key);
        if (!text) return tl::unexpected(std::move(text.error()));
        if (!*text) return std::optional<Foundation::Date>();
        // A date that is present but unreadable fails the envelope instead of counting as absent,
        // which would list the resource without that limit.
        auto day = dayDate(**text);
        if (!day) return tl::unexpected(Foundation::DecodingError::dataCorrupted(
                       {}, "Date should be in `yyyy-MM-dd` format: " + **text));
        return day;
    };
    auto release = date("_release_date");
    if (!release) return tl::unexpected(std::move(release.error()));
    auto expire = date("_expire_date");
    if (!expire) return tl::unexpected(std::move(expire.error()));
    return Envelope{std::move(*id), std::move(*language), *release, *expire};
}

Foundation::EncodeResult encodeEnvelope(const Foundation::Encoder& encoder, const Envelope& envelope) {
    auto container = encoder.container();
    if (auto r = container.encode("_identifier", envelope.id); !r) return r;
    if (auto r = container.encode("_language", envelope.language); !r) return r;
    if (auto r = container.encode("_release_date", envelope.releaseDate); !r) return r;
    return container.encode("_expire_date", envelope.expireDate);
}

void reportDuplicateIdentifier(std::string_view resourceType, const Models::RemoteContents::ID& id) {
    Runtime::Log::write(Runtime::Log::Level::notice, "Mivell", "remoteContent",
                        "Resource " + id.rawValue + " of " + std::string(resourceType) +
                            " appears more than once; the first one is kept");
}

void decodeInRuns(std::size_t runs, const std::function<void(std::size_t)>& run) {
    // Blocks until the runs are done, which lets readResourceArray pass a lambda that refers to
    // its own local vectors.
    Dispatch::DispatchQueue::concurrentPerform(runs, run, 4);
}

} // namespace Internals

struct ContentDocument::Impl {
    Foundation::JSONDocument document;
    // Member names that the text gives more than once.
    std::vector<std::string> duplicatedKeys;
};

// These members are defined here because destroying the unique_ptr needs the complete Impl, which
// the header only declares.
ContentDocument::ContentDocument(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ContentDocument::ContentDocument(ContentDocument&&) noexcept = default;
ContentDocument& ContentDocument::operator=(ContentDocument&&) noexcept = default;
ContentDocument::~ContentDocument() = default;

namespace {

// The names of the root object's members in the text of a well-formed JSON
// object, in order and with repeats (the parsed tree keeps one of each).
std::vector<std::string> rootMemberNames(std::string_view text) {
    // Tracks nesting by counting brackets outside strings. In {"a":[1,2],"b":"x"} the name flag is
    // set by the first brace and by the comma at depth 1, so a and b are taken; the comma inside
    // the array is at depth 2, and "x" comes after the flag was cleared.
    std::vector<std::string> names;
    int depth = 0;
    bool expectName = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            std::size_t end = i + 1;
            bool escaped = false;
            while (end < text.size() && (text[end] != '"' || escaped)) {
                escaped = !escaped && text[end] == '\\';
                ++end;
            }
            if (depth == 1 && expectName) {
                const std::string_view quoted = text.substr(i, end - i + 1);
                if (quoted.find('\\') == std::string_view::npos) {
                    names.emplace_back(quoted.substr(1, quoted.size() - 2));
                } else if (auto name = Foundation::JSONDecoder().decode<std::string>(quoted)) {
                    names.push_back(std::move(*name));
                }
                expectName = false;
            }
            // Lands on the closing quote, so brackets and commas inside strings are not counted.
            i = end;
        } else if (c == '{' || c == '[') {
            ++depth;
            expectName = depth == 1;
        } else if (c == '}' || c == ']') {
            --depth;
        } else if (c == ',' && depth == 1) {
            expectName = true;
        }
    }
    return names;
}

} // namespace

tl::expected<ContentDocument, Models::RemoteContents::LoadingError> ContentDocument::parse(std::string_view text) {
    // The document's parse refuses too deep a text and one with a NUL byte
    // (anything after it would pass unread), as broken text.
    auto document = Foundation::JSONDocument::parse(text);
    // Asking for the container also refuses well-formed JSON whose root is not an object, such as
    // an array; rootMemberNames relies on that.
    if (!document || !document->decoder().container())
        return tl::unexpected(Models::RemoteContents::LoadingError::failedToReadContent);
    auto impl = std::make_unique<Impl>(Impl{std::move(*document), {}});
    std::unordered_set<std::string> seen;
    for (auto& name : rootMemberNames(text))
        if (!seen.insert(name).second) impl->duplicatedKeys.push_back(std::move(name));
    return ContentDocument(std::move(impl));
}

bool ContentDocument::isEmpty() const { return keys().empty(); }

std::vector<std::string> ContentDocument::keys() const {
    std::vector<std::string> keys;
    if (auto root = impl_->document.decoder().container())
        for (std::string_view key : root->allKeys()) keys.emplace_back(key);
    return keys;
}

std::optional<Foundation::Decoder> ContentDocument::resourceArray(std::string_view resourceType) const {
    auto member = impl_->document.member(resourceType);
    // A member of another kind is treated like an absent one, so readResourceContainer reports it
    // as missing.
    if (!member || member->kind() != Foundation::JSONKind::array) return std::nullopt;
    return member;
}

bool ContentDocument::repeats(std::string_view resourceType) const {
    const auto& duplicated = impl_->duplicatedKeys;
    return std::find(duplicated.begin(), duplicated.end(), resourceType) != duplicated.end();
}

tl::expected<std::shared_ptr<const AnyResourceContainer>, RemoteContents::Error>
RemoteContentReading::readResourceContainer(const RegisteredResource& type, const ContentDocument& content,
                                            double referenceTimestamp) {
    const auto array = content.resourceArray(type.resourceType);
    if (!array) {
        Runtime::Log::write(Runtime::Log::Level::notice, "Mivell", "remoteContent",
                            "[MERCANTA] \u26A0\uFE0F There is no resource " + type.resourceType +
                                " associated to the resource type " + type.typeName);
        return tl::unexpected(RemoteContents::Error::missingResource(type.resourceType));
    }
    // The parsed tree keeps one of the repeated lists, so reading on would drop the others'
    // resources without notice.
    if (content.repeats(type.resourceType))
        return tl::unexpected(RemoteContents::Error::decodingError(
            type.resourceType,
            Foundation::DecodingError::dataCorrupted({Foundation::CodingKey::key(type.resourceType)},
                                                     "The content holds more than one list of " + type.resourceType)
                .asError()));
    // An empty array is no failure; it gives a container without resources, distinct from
    // missingResource.
    auto container = type.read(*array, referenceTimestamp);
    if (!container) return tl::unexpected(RemoteContents::Error::decodingError(type.resourceType, container.error()));
    return std::move(*container);
}

tl::expected<RawResourcesContainer, RemoteContents::Error>
RemoteContentReading::readResources(const ContentDocument& content,
                                    const std::vector<RegisteredResource>& registeredResources,
                                    double referenceTimestamp) {
    RawResourcesContainer::Table table;
    for (const auto& type : registeredResources) {
        // Checked before reading because emplace would keep the first container and silently drop
        // the second.
        if (table.contains(type.resourceType))
            Logger::fatal("Duplicate values for key: '" + type.resourceType + "'",
                          Logger::MivellCategory::remoteContent);
        auto container = readResourceContainer(type, content, referenceTimestamp);
        // A failure discards the containers read so far, so the caller gets the full set or an
        // error.
        if (!container) return tl::unexpected(container.error());
        table.emplace(type.resourceType, std::move(*container));
    }
    return RawResourcesContainer(std::move(table));
}

} // namespace Mivell

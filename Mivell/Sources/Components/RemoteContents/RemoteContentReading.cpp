/*
 * Parses the content JSON into a tree and reads from it one typed container per registered type.
 * ContentDocument::parse builds the tree through a SAX handler, which also notes repeated names in
 * the outer object, something the finished tree can no longer show. readResources then takes the
 * types in order, and readResourceContainer finds the array of each and passes it to the reader
 * function stored with the type. The rest are small rules used around this: the default name of a
 * type, the listing of a resource by its dates, and the coding of the envelope.
 */
#include "Mivell/Sources/Components/RemoteContents/RemoteContentReading.hpp"

#include "Mivell/Sources/Components/RemoteContents/Internals/ContentDocumentImpl.hpp"
#include "Mivell/Sources/Components/RemoteContents/Internals/DayDate.hpp"
#include "Platform/Foundation/JSONText.hpp"
#include "Platform/Runtime/Log.hpp"

#include <cctype>
#include <unordered_set>

namespace Mivell {

using Models::RemoteContents::ExpirationType;

// Derives a name from the leading capitals: "Article" gives "article", "FAQ" gives "faq" and
// "FAQItem" gives "faqItem". In the last one four capitals are counted, the first three are
// lowered and the "I" stays. The cast to unsigned char is needed because isupper and tolower are
// undefined for negative values.
std::string defaultResourceType(std::string_view name) {
    std::size_t capitals = 0;
    while (capitals < name.size() && std::isupper(static_cast<unsigned char>(name[capitals]))) ++capitals;
    auto lowered = [](std::string_view text) {
        std::string result(text);
        for (char& c : result) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return result;
    };
    // Also takes the empty name, which would otherwise match the next test.
    if (capitals == 0) return std::string(name);
    if (capitals == name.size()) return lowered(name);
    if (capitals == 1) return lowered(name.substr(0, 1)) + std::string(name.substr(1));
    // A run of capitals: all but the last are lowered; the last starts the next word.
    return lowered(name.substr(0, capitals - 1)) + std::string(name.substr(capitals - 1));
}

// Both bounds are exclusive and a missing one is open. With a release at 100 and an expiry at 200,
// x = 50 is future, 150 is available and 250 is expired, while exactly 100 or 200 is listed under
// `all` alone. Without a release a resource is never future, and without an expiry it never
// expires.
bool isListed(ExpirationType type, std::optional<double> release, std::optional<double> expire, double x) {
    switch (type) {
    case ExpirationType::all: return true;
    case ExpirationType::available: return (!release || *release < x) && (!expire || x < *expire);
    case ExpirationType::expired: return expire && *expire < x;
    case ExpirationType::future: return release && x < *release;
    }
    // Reached only by a value outside the enumeration; the switch has no default, so compilers can
    // warn when a new case is not handled.
    return false;
}

namespace Internals {

// The identifier and the language are required and the two dates are optional. The first problem
// ends the decoding and is returned as it is.
Foundation::Decoded<Envelope> decodeEnvelope(const Foundation::Decoder& decoder) {
    auto container = decoder.container();
    if (!container) return tl::unexpected(std::move(container.error()));
    auto id = container->decode<Models::RemoteContents::ID>("_identifier");
    if (!id) return tl::unexpected(std::move(id.error()));
    auto language = container->decode<std::string>("_language");
    if (!language) return tl::unexpected(std::move(language.error()));
    // Tells three cases apart: no text under the key gives an empty date, a text that is a day
    // gives that day, and a text that is not a day is an error rather than a missing date.
    // Otherwise a mistyped expiry would make a resource look as if it never expired.
    auto date = [&](std::string_view key) -> Foundation::Decoded<std::optional<Foundation::Date>> {
        auto text = container->decodeIfPresent<std::string>(key);
        if (!text) return tl::unexpected(std::move(text.error()));
        if (!*text) return std::optional<Foundation::Date>();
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

// Writes under the same four keys that decodeEnvelope reads and stops at the first failure, so the
// two must change together.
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

} // namespace Internals

// The constructors, the assignment and the destructor are defined here because unique_ptr needs
// the complete Impl to destroy it, and the header only declares that type. A document that was
// moved from has no Impl, so its other methods must not be called.
ContentDocument::ContentDocument(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ContentDocument::ContentDocument(ContentDocument&&) noexcept = default;
ContentDocument& ContentDocument::operator=(ContentDocument&&) noexcept = default;
ContentDocument::~ContentDocument() = default;

namespace {

// Builds the tree like the plain parse and notes the names of the outer
// object's members that come more than once (a second one would silently
// replace the first).
class ContentTreeBuilder {
public:
    using Json = Internals::Json;
    // The `false` makes the library's builder report errors through its return value instead of
    // throwing. Both references point into the Impl that parse() owns, which therefore has to
    // outlive this object.
    ContentTreeBuilder(Json& root, std::vector<std::string>& duplicatedKeys)
        : builder_(root, false), duplicatedKeys_(duplicatedKeys) {}

    bool null() { return builder_.null(); }
    bool boolean(bool value) { return builder_.boolean(value); }
    bool number_integer(Json::number_integer_t value) { return builder_.number_integer(value); }
    bool number_unsigned(Json::number_unsigned_t value) { return builder_.number_unsigned(value); }
    bool number_float(Json::number_float_t value, const Json::string_t& text) { return builder_.number_float(value, text); }
    bool string(Json::string_t& value) { return builder_.string(value); }
    bool binary(Json::binary_t& value) { return builder_.binary(value); }
    bool start_object(std::size_t count) {
        // Arrays count as levels too, so depth 1 is the inside of the outermost value only.
        ++depth_;
        return builder_.start_object(count);
    }
    bool key(Json::string_t& name) {
        // In {"a":[{"a":1}],"a":[]} the inner "a" sits at depth 3 and is passed over, while the
        // second outer "a" is noted. The name is recorded before the builder receives it, as the
        // builder takes it by a non-const reference.
        if (depth_ == 1 && !seen_.insert(name).second) duplicatedKeys_.push_back(name);
        return builder_.key(name);
    }
    bool end_object() {
        --depth_;
        return builder_.end_object();
    }
    bool start_array(std::size_t count) {
        ++depth_;
        return builder_.start_array(count);
    }
    bool end_array() {
        --depth_;
        return builder_.end_array();
    }
    bool parse_error(std::size_t position, const std::string& token, const nlohmann::detail::exception& error) {
        failed_ = true;
        return builder_.parse_error(position, token, error);
    }
    bool failed() const { return failed_ || builder_.is_errored(); }

private:
    nlohmann::detail::json_sax_dom_parser<Json> builder_;
    std::vector<std::string>& duplicatedKeys_;
    std::unordered_set<std::string> seen_;
    int depth_ = 0;
    bool failed_ = false;
};

} // namespace

tl::expected<ContentDocument, Models::RemoteContents::LoadingError> ContentDocument::parse(std::string_view text) {
    // Too deep a text, or one with a NUL byte (anything after it would pass unread).
    if (Foundation::jsonTextProblem(text)) return tl::unexpected(Models::RemoteContents::LoadingError::failedToReadContent);
    auto impl = std::make_unique<Impl>();
    ContentTreeBuilder builder(impl->root, impl->duplicatedKeys);
    // The last argument asks for strict parsing: anything but white space after the first JSON
    // value is an error.
    const bool parsed = Internals::Json::sax_parse(text, &builder, nlohmann::json::input_format_t::json, true);
    // A text can be valid JSON and still be a bare array, number or string, which the root check
    // refuses.
    if (!parsed || builder.failed() || !impl->root.is_object())
        return tl::unexpected(Models::RemoteContents::LoadingError::failedToReadContent);
    return ContentDocument(std::move(impl));
}

bool ContentDocument::isEmpty() const { return impl_->root.empty(); }

std::vector<std::string> ContentDocument::keys() const {
    std::vector<std::string> keys;
    for (const auto& item : impl_->root.items()) keys.push_back(item.key());
    return keys;
}

tl::expected<std::shared_ptr<const AnyResourceContainer>, RemoteContents::Error>
RemoteContentReading::readResourceContainer(const RegisteredResource& type, const ContentDocument& content,
                                            double referenceTimestamp) {
    const auto& root = content.impl().root;
    const auto member = root.find(type.resourceType);
    // A member that is missing and one that is not an array are treated alike.
    if (member == root.end() || !member->is_array()) {
        Runtime::Log::write(Runtime::Log::Level::notice, "Mivell", "remoteContent",
                            "[MERCANTA] \u26A0\uFE0F There is no resource " + type.resourceType +
                                " associated to the resource type " + type.typeName);
        return tl::unexpected(RemoteContents::Error::missingResource(type.resourceType));
    }
    const auto& duplicated = content.impl().duplicatedKeys;
    // Only a repeated list of this registered type is refused; repeated names that no registered
    // type uses do not stop the reading. The tree holds just one of the lists, so reading it would
    // lose the others without notice.
    if (std::find(duplicated.begin(), duplicated.end(), type.resourceType) != duplicated.end())
        return tl::unexpected(RemoteContents::Error::decodingError(
            type.resourceType,
            Foundation::DecodingError::dataCorrupted({Foundation::CodingKey::key(type.resourceType)},
                                                     "The content holds more than one list of " + type.resourceType)
                .asError()));
    auto container = type.read(Internals::ContentArray{*member}, referenceTimestamp);
    if (!container) return tl::unexpected(RemoteContents::Error::decodingError(type.resourceType, container.error()));
    return std::move(*container);
}

tl::expected<RawResourcesContainer, RemoteContents::Error>
RemoteContentReading::readResources(const ContentDocument& content,
                                    const std::vector<RegisteredResource>& registeredResources,
                                    double referenceTimestamp) {
    RawResourcesContainer::Table table;
    for (const auto& type : registeredResources) {
        // Checked before the array is read: emplace would keep the first container and drop the
        // second without a word.
        if (table.contains(type.resourceType))
            Runtime::fatalError("Duplicate values for key: '" + type.resourceType + "'");
        auto container = readResourceContainer(type, content, referenceTimestamp);
        // No partial result leaves this function; the containers read so far go away with the
        // table.
        if (!container) return tl::unexpected(container.error());
        table.emplace(type.resourceType, std::move(*container));
    }
    return RawResourcesContainer(std::move(table));
}

} // namespace Mivell

/*
 * Turns JSON into typed resources and back, for a record type that offers a typeName, a static
 * decode and an encode. One resource is one flat JSON object: the envelope and the record's own
 * fields go through the same reader or writer. While decoding, a problem travels as a
 * DecodingFailure exception, and the functions that return an expected catch it and hand back an
 * Error instead. Reading a whole array is all or nothing, apart from repeated identifiers, which
 * are reported and skipped.
 */
#pragma once

// The coding of resources, generic over the record type. A record's source
// file instantiates it with MIVELL_APP_RESOURCE_CODING(Type).

#include "Mivell/Sources/Components/RemoteContents/Internals/ContentDocumentImpl.hpp"
#include "Mivell/Sources/Components/RemoteContents/ResourceCoding.hpp"

namespace Mivell::Internals {

struct Envelope {
    Models::RemoteContents::ID id;
    std::string language;
    std::optional<Foundation::Date> releaseDate;
    std::optional<Foundation::Date> expireDate;
};

// "_identifier", "_language", "_release_date", "_expire_date" of one object.
Envelope decodeEnvelope(const ObjectReader& reader);
void encodeEnvelope(ObjectWriter& writer, const Envelope& envelope);
// Parses one JSON text; a syntax error is a data-corrupted failure.
Json parseJSON(std::string_view text);
// Warns about resources that repeat an identifier (the first one is kept).
void reportDuplicateIdentifier(std::string_view resourceType, const Models::RemoteContents::ID& id);

template <class T>
T decodeRecord(const Json& value) {
    return T::decode(ObjectReader(value, T::typeName));
}

template <class T>
Resource<T> decodeResource(const Json& value) {
    const ObjectReader reader(value, T::typeName);
    // The envelope comes first, so a resource without a valid one fails before its record is
    // looked at.
    Envelope envelope = decodeEnvelope(reader);
    // Braced initialisers are evaluated left to right: the envelope's parts are moved out first,
    // then the record decodes itself from the same reader.
    return Resource<T>{std::move(envelope.id), std::move(envelope.language), envelope.releaseDate,
                       envelope.expireDate, T::decode(reader)};
}

template <class T>
Json encodeResourceValue(const Resource<T>& resource) {
    Json object = Json::object();
    ObjectWriter writer(object);
    encodeEnvelope(writer, {resource.id, resource.language, resource.releaseDate, resource.expireDate});
    // The record adds its fields to the object that already holds the envelope, which keeps the
    // flat shape that decodeResource reads.
    resource.appDefined.encode(writer);
    return object;
}

template <class T>
tl::expected<std::shared_ptr<const AnyResourceContainer>, Foundation::Error>
readResourceArray(const ContentArray& content, double referenceTimestamp) {
    ResourceTable<T> table;
    table.reserve(content.array.size());
    // Declared outside the try block so that the handler can still tell which element failed.
    std::size_t index = 0;
    try {
        for (; index < content.array.size(); ++index) {
            Resource<T> resource = decodeResource<T>(content.array[index]);
            // A copy, because the table needs the identifier as its key while the resource keeps
            // its own.
            Models::RemoteContents::ID id = resource.id;
            // Reading resource.id after the move relies on try_emplace leaving its arguments
            // untouched when the key exists, as the standard maps do.
            if (!table.try_emplace(std::move(id), std::move(resource)).second)
                reportDuplicateIdentifier(resourceType<T>(), resource.id);
        }
    } catch (DecodingFailure& failure) {
        // Puts the element's position before the path inside it: a failure at "title" in the third
        // element becomes "[2].title", and one without a path becomes "[2]". The elements already
        // read are dropped with the table.
        failure.codingPath = "[" + std::to_string(index) + "]" + (failure.codingPath.empty() ? "" : "." + failure.codingPath);
        return tl::unexpected(failure.toError());
    }
    return std::make_shared<const ResourceContainer<T>>(std::move(table), referenceTimestamp);
}

template <class T>
tl::expected<T, Foundation::Error> decodeJSON(std::string_view text) {
    try {
        // The parse runs inside the try block too, so a syntax error and a bad field reach the
        // caller in the same way.
        return decodeRecord<T>(parseJSON(text));
    } catch (const DecodingFailure& failure) {
        return tl::unexpected(failure.toError());
    }
}

template <class T>
std::string encodeJSON(const T& value) {
    Json object = Json::object();
    ObjectWriter writer(object);
    value.encode(writer);
    // Without an indent argument, dump() gives compact text on one line.
    return object.dump();
}

template <class T>
tl::expected<Resource<T>, Foundation::Error> decodeResourceJSON(std::string_view text) {
    try {
        return decodeResource<T>(parseJSON(text));
    } catch (const DecodingFailure& failure) {
        return tl::unexpected(failure.toError());
    }
}

template <class T>
std::string encodeResourceJSON(const Resource<T>& resource) {
    return encodeResourceValue(resource).dump();
}

} // namespace Mivell::Internals

// Instantiates the JSON text coding of one record type in its source file.
#define MIVELL_RECORD_CODING(Type)                                                                                    \
    template tl::expected<Type, ::Foundation::Error> Mivell::Internals::decodeJSON<Type>(std::string_view);           \
    template std::string Mivell::Internals::encodeJSON<Type>(const Type&)

// Instantiates the coding of one content record type in its source file.
#define MIVELL_APP_RESOURCE_CODING(Type)                                                                              \
    MIVELL_RECORD_CODING(Type);                                                                                       \
    template tl::expected<std::shared_ptr<const ::Mivell::AnyResourceContainer>, ::Foundation::Error>                 \
    Mivell::Internals::readResourceArray<Type>(const ::Mivell::Internals::ContentArray&, double);                    \
    template tl::expected<::Mivell::Resource<Type>, ::Foundation::Error>                                              \
    Mivell::Internals::decodeResourceJSON<Type>(std::string_view);                                                    \
    template std::string Mivell::Internals::encodeResourceJSON<Type>(const ::Mivell::Resource<Type>&)

/*
 * Builds the errors of the coding layer, words them for people and turns them into the platform's
 * error form. Each factory fills the fields that belong to its kind and leaves the rest at their
 * defaults. The text is put together on demand: asError() calls description(), which places the
 * path with describeCodingPath(), so a change to that wording shows up in the platform error as
 * well.
 */
#include "Platform/Foundation/Coding/JSONCodingError.hpp"

namespace Foundation {

std::string describeCodingPath(const CodingPath& path) {
    if (path.empty()) return "(root)";
    std::string text;
    for (const auto& key : path) {
        // The integer decides the form, so the "Index 2" text of a list position never appears
        // here.
        if (key.intValue) {
            text.append("[").append(std::to_string(*key.intValue)).append("]");
        } else {
            // A dot goes only between steps, never in front of the first. With courses, position 2
            // and focusId, the text grows from "courses" to "courses[2]" to "courses[2].focusId";
            // a path that starts in a list begins with the bracket, as in "[0].name".
            if (!text.empty()) text += ".";
            text += key.stringValue;
        }
    }
    return text;
}

DecodingError DecodingError::typeMismatch(std::string type, CodingPath path, std::string description) {
    DecodingError error;
    error.kind = Kind::typeMismatch;
    error.type = std::move(type);
    error.codingPath = std::move(path);
    error.debugDescription = std::move(description);
    return error;
}

DecodingError DecodingError::valueNotFound(std::string type, CodingPath path, std::string description) {
    // Both kinds carry the same three fields, so this borrows the other factory and then replaces
    // the kind.
    DecodingError error = typeMismatch(std::move(type), std::move(path), std::move(description));
    error.kind = Kind::valueNotFound;
    return error;
}

DecodingError DecodingError::keyNotFound(CodingKey key, CodingPath path, std::string description) {
    DecodingError error;
    error.kind = Kind::keyNotFound;
    error.key = std::move(key);
    error.codingPath = std::move(path);
    error.debugDescription = std::move(description);
    return error;
}

DecodingError DecodingError::dataCorrupted(CodingPath path, std::string description, std::optional<Error> underlying) {
    DecodingError error;
    error.kind = Kind::dataCorrupted;
    error.codingPath = std::move(path);
    error.debugDescription = std::move(description);
    error.underlyingError = std::move(underlying);
    return error;
}

std::string_view toString(DecodingError::Kind kind) {
    switch (kind) {
    case DecodingError::Kind::typeMismatch: return "typeMismatch";
    case DecodingError::Kind::valueNotFound: return "valueNotFound";
    case DecodingError::Kind::keyNotFound: return "keyNotFound";
    case DecodingError::Kind::dataCorrupted: return "dataCorrupted";
    }
    // Reached only by a value outside the enumerators; the switch has no default, so each kind is
    // spelled out above.
    return "dataCorrupted";
}

std::string DecodingError::description() const {
    std::string text;
    switch (kind) {
    case Kind::typeMismatch: text.append("Type mismatch for ").append(type); break;
    case Kind::valueNotFound: text.append("Value not found for ").append(type); break;
    case Kind::keyNotFound:
        // The fields are public and the key is optional, so an error put together by hand may lack
        // it; it then prints as empty quotes instead of reading an empty optional.
        text.append("Key not found: \"").append(key ? key->stringValue : std::string()).append("\"");
        break;
    case Kind::dataCorrupted: text.append("Data corrupted"); break;
    }
    text.append(" at ").append(describeCodingPath(codingPath)).append(": ").append(debugDescription);
    if (underlyingError) text.append(" (").append(underlyingError->localizedDescription()).append(")");
    return text;
}

Error DecodingError::asError() const {
    const long code = (kind == Kind::keyNotFound || kind == Kind::valueNotFound) ? 4865 : 4864;
    return Error::typed(*this, std::string(cocoaErrorDomain), code, description());
}

EncodingError EncodingError::invalidValue(std::string type, CodingPath path, std::string description) {
    return EncodingError{std::move(type), std::move(path), std::move(description)};
}

std::string EncodingError::description() const {
    std::string text("Invalid value of type ");
    text.append(type).append(" at ").append(describeCodingPath(codingPath)).append(": ").append(debugDescription);
    return text;
}

Error EncodingError::asError() const {
    return Error::typed(*this, std::string(cocoaErrorDomain), 4866, description());
}

} // namespace Foundation

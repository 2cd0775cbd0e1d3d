#pragma once

#include "Platform/Foundation/Values/Error.hpp"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace Hestora::Hestora {

// One identifier as the service hands it out.
struct Id {
    enum class CreationType { notApplicable, justGenerated, readFromFile };

    CreationType creation = CreationType::notApplicable;
    std::string name;
    std::string id;
    std::string humanReadableName;

    friend bool operator==(const Id&, const Id&) = default;
};

// Raw texts: "not_applicable", "just_generated", "read_from_file".
std::string_view toString(Id::CreationType creation);
std::optional<Id::CreationType> creationTypeFromString(std::string_view text);

using IdFetcher = std::function<std::optional<std::string>()>;

// The built-in identifiers: records computed once, and values fetched at each use.
struct InternalIDs {
    std::map<std::string, Id> cachedIDs;
    std::map<std::string, IdFetcher> notCachedIDs;

    // The cached record, else the fetched value as a notApplicable record.
    std::optional<Id> id(const std::string& name) const;
    // Every record; a fetched name that is also cached stops the program.
    std::map<std::string, Id> allIds() const;
};

// Errors of the library, carried as Foundation::Error values of errorDomain
// whose typed value is the case.
enum class Error {
    idFetcherAlreadyAdded,
    failedToRetrieveId,
    failedToWriteId,  // the identifier file could not be made
};

inline constexpr const char* errorDomain = "Hestora.Hestora.Error";
Foundation::Error makeError(Error error, std::string description = {});

} // namespace Hestora::Hestora

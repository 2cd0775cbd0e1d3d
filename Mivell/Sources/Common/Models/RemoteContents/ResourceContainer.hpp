#pragma once

#include "Mivell/Sources/Common/Models/RemoteContents/Resource.hpp"

#include <any>
#include <string>
#include <unordered_map>

namespace Mivell {

template <class T>
using ResourceTable = std::unordered_map<Models::RemoteContents::ID, Resource<T>>;

template <class T>
using ValueTable = std::unordered_map<Models::RemoteContents::ID, T>;

// Whether a resource dated `release`..`expire` (seconds since 1970, absent as
// nullopt) is in the list `type` at the reference instant. Comparisons are
// strict: at its release instant a resource is neither available nor future,
// at its expiry instant neither available nor expired.
bool isListed(Models::RemoteContents::ExpirationType type, std::optional<double> release, std::optional<double> expire,
              double referenceTimestamp);

// A table of resources whose values are the Resource<T> of some T.
using AnyResourceTable = std::unordered_map<Models::RemoteContents::ID, std::any>;

// The resources of one registered type, seen without their payload type.
class AnyResourceContainer {
public:
    virtual ~AnyResourceContainer() = default;
    // The four lists, each value a Resource<T> in a std::any.
    virtual AnyResourceTable allResources() const = 0;
    virtual AnyResourceTable availableResources() const = 0;
    virtual AnyResourceTable expiredResources() const = 0;
    virtual AnyResourceTable futureResources() const = 0;
    // The list an expiration type selects.
    AnyResourceTable resources(Models::RemoteContents::ExpirationType type) const {
        switch (type) {
        case Models::RemoteContents::ExpirationType::expired: return expiredResources();
        case Models::RemoteContents::ExpirationType::available: return availableResources();
        case Models::RemoteContents::ExpirationType::future: return futureResources();
        case Models::RemoteContents::ExpirationType::all: break;
        }
        return allResources();
    }
    // The unqualified name of the payload type.
    virtual std::string_view payloadTypeName() const = 0;
    virtual std::size_t count(Models::RemoteContents::ExpirationType type) const = 0;
};

// The resources of one type T, split by their dates against a reference
// instant into all, available, expired and future. A resource can be in
// several lists (always in all).
template <class T>
class ResourceContainer final : public AnyResourceContainer {
public:
    ResourceContainer(ResourceTable<T> resources, double referenceTimestamp)
        : all_(std::move(resources)), referenceTimestamp_(referenceTimestamp) {}

    double referenceTimestamp() const { return referenceTimestamp_; }

    const ResourceTable<T>& allResourcesWithMetadata() const { return all_; }
    ResourceTable<T> availableResourcesWithMetadata() const { return resources(Expiration::available); }
    ResourceTable<T> expiredResourcesWithMetadata() const { return resources(Expiration::expired); }
    ResourceTable<T> futureResourcesWithMetadata() const { return resources(Expiration::future); }

    ResourceTable<T> resources(Models::RemoteContents::ExpirationType type) const {
        if (type == Expiration::all) return all_;
        ResourceTable<T> listed;
        for (const auto& [id, resource] : all_)
            if (contains(type, resource)) listed.emplace(id, resource);
        return listed;
    }

    ValueTable<T> values(Models::RemoteContents::ExpirationType type) const {
        ValueTable<T> listed;
        for (const auto& [id, resource] : all_)
            if (contains(type, resource)) listed.emplace(id, resource.appDefined);
        return listed;
    }
    ValueTable<T> allValues() const { return values(Expiration::all); }
    ValueTable<T> availableValues() const { return values(Expiration::available); }
    ValueTable<T> expiredValues() const { return values(Expiration::expired); }
    ValueTable<T> futureValues() const { return values(Expiration::future); }

    bool contains(Models::RemoteContents::ExpirationType type, const Resource<T>& resource) const {
        return isListed(type, seconds(resource.releaseDate), seconds(resource.expireDate), referenceTimestamp_);
    }

    AnyResourceTable allResources() const override { return erased(Expiration::all); }
    AnyResourceTable availableResources() const override { return erased(Expiration::available); }
    AnyResourceTable expiredResources() const override { return erased(Expiration::expired); }
    AnyResourceTable futureResources() const override { return erased(Expiration::future); }

    std::string_view payloadTypeName() const override { return T::typeName; }
    std::size_t count(Models::RemoteContents::ExpirationType type) const override {
        if (type == Expiration::all) return all_.size();
        std::size_t n = 0;
        for (const auto& entry : all_) n += contains(type, entry.second) ? 1 : 0;
        return n;
    }

private:
    using Expiration = Models::RemoteContents::ExpirationType;
    AnyResourceTable erased(Expiration type) const {
        AnyResourceTable table;
        for (const auto& [id, resource] : all_)
            if (contains(type, resource)) table.emplace(id, std::any(resource));
        return table;
    }
    static std::optional<double> seconds(const std::optional<Foundation::Date>& date) {
        if (!date) return std::nullopt;
        return date->timeIntervalSince1970();
    }

    ResourceTable<T> all_;
    double referenceTimestamp_;
};

} // namespace Mivell

/*
 * Keeps one read-only container per resource kind and hands out its records by type. The lookups
 * go through container<T>(), which turns T's resource-type name into a Kind, finds the entry and
 * casts it to the typed container. From there resources() and appDefinedValues() ask that
 * container for a table, while the sorted readers build a vector from resources(). A failed lookup
 * passes unchanged through the map calls, so callers get the same error from whichever reader they
 * use.
 */
#pragma once

#include "Mivell/Sources/Common/Models/RemoteContents/ResourceContainer.hpp"
#include "Mivell/Sources/Common/Utilities/Logger.hpp"

#include <tl/expected.hpp>

#include <algorithm>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace Mivell {

// The downloaded content, read by record type: one container per registered
// resource kind. Lookups without an expiration type read `available`.
class RawResourcesContainer {
public:
    using Kind = Models::RemoteContents::Kind;
    using ExpirationType = Models::RemoteContents::ExpirationType;
    using Table = std::unordered_map<Kind, std::shared_ptr<const AnyResourceContainer>>;
    template <class T>
    using Comparator = std::function<bool(const Resource<T>&, const Resource<T>&)>;
    template <class T>
    using Result = tl::expected<T, RemoteContents::Error>;

    RawResourcesContainer() = default;
    explicit RawResourcesContainer(Table containers) : containers_(std::move(containers)) {}

    const Table& containers() const { return containers_; }

    // Operation 1 and 2: the resources of T in one list.
    template <AppResource T>
    Result<ResourceTable<T>> resources(ExpirationType type = ExpirationType::available) const {
        return container<T>().map([type](const ResourceContainer<T>* c) { return c->resources(type); });
    }

    // Operations 3 to 6: the same, newest release first; ties broken by the
    // comparator when there is one, else by ascending identifier.
    template <AppResource T>
    Result<std::vector<Resource<T>>> sortedResources(ExpirationType type = ExpirationType::available,
                                                     Comparator<T> by = {}) const {
        // The table is this call's own result, so its entries can be moved into the list without
        // touching the stored container.
        return resources<T>(type).map([&by](ResourceTable<T>&& table) {
            std::vector<Resource<T>> list;
            list.reserve(table.size());
            for (auto& entry : table) list.push_back(std::move(entry.second));
            std::sort(list.begin(), list.end(), [&by](const Resource<T>& a, const Resource<T>& b) {
                // A resource without a release date counts as released in the distant past and so
                // sorts last: dates 100, none and 200 come out as 200, 100, none.
                const Foundation::Date ra = a.releaseDate.value_or(Foundation::Date::distantPast());
                const Foundation::Date rb = b.releaseDate.value_or(Foundation::Date::distantPast());
                if (ra != rb) return ra > rb;
                // Must be a strict weak ordering, as std::sort requires. Resources it ranks equal
                // come out in no particular order, since the sort is not stable.
                if (by) return by(a, b);
                return a.id.rawValue < b.id.rawValue;
            });
            return list;
        });
    }
    template <AppResource T>
    Result<std::vector<Resource<T>>> sortedResources(Comparator<T> by) const {
        return sortedResources<T>(ExpirationType::available, std::move(by));
    }

    // The payload readers: the same lookups, each resource reduced to its record.
    template <AppResource T>
    Result<ValueTable<T>> appDefinedValues(ExpirationType type = ExpirationType::available) const {
        return container<T>().map([type](const ResourceContainer<T>* c) { return c->values(type); });
    }
    template <AppResource T>
    Result<std::vector<T>> sortedAppDefinedValues(ExpirationType type = ExpirationType::available,
                                                  Comparator<T> by = {}) const {
        return sortedResources<T>(type, std::move(by)).map([](std::vector<Resource<T>>&& list) {
            std::vector<T> values;
            values.reserve(list.size());
            for (auto& resource : list) values.push_back(std::move(resource.appDefined));
            return values;
        });
    }
    template <AppResource T>
    Result<std::vector<T>> sortedAppDefinedValues(Comparator<T> by) const {
        return sortedAppDefinedValues<T>(ExpirationType::available, std::move(by));
    }

    // The typed container of T's kind; `noContent` when there is none.
    template <AppResource T>
    Result<const ResourceContainer<T>*> container() const {
        const auto entry = containers_.find(Kind(resourceType<T>()));
        // A null pointer in the table counts as no entry, so the cast below has an object to look
        // at.
        if (entry == containers_.end() || !entry->second) return tl::unexpected(RemoteContents::Error::noContent());
        const auto* typed = dynamic_cast<const ResourceContainer<T>*>(entry->second.get());
        // Reached when T shares its resource-type name with the record type that was really read,
        // as the table is keyed by name alone.
        if (!typed)
            Logger::fatal("The resources of " + entry->first.rawValue + " are not of the type asked for",
                          Logger::MivellCategory::remoteContent);
        // The pointer is borrowed from the table; it holds good only while some owner of the
        // container lives.
        return typed;
    }

private:
    Table containers_;
};

} // namespace Mivell

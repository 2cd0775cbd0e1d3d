/*
 * Checks what holds resources once they are read. A typed container is compared with its
 * type-erased view, list by list, so that both give the same identifiers for the same split by
 * dates. Further tests check that hashing agrees with equality, and that a state stores its
 * metadata alone and still loads when that metadata is damaged.
 */
#include "Mivell/Sources/Common/Models/RemoteContents/RemoteContentsState.hpp"
#include "Mivell/Sources/Common/Models/RemoteContents/ResourceContainer.hpp"
#include "Mivell/Tests/RemoteContents/RemoteContentsTestRecord.hpp"
#include "Platform/Foundation/Coding/JSONDecoder.hpp"
#include "Platform/Foundation/Coding/JSONEncoder.hpp"

#include <gtest/gtest.h>

#include <set>
#include <unordered_set>

using namespace Mivell;
using Mivell::Models::RemoteContents::ExpirationType;
using Mivell::Models::RemoteContents::ID;

namespace {

// Dates are given in days since 1970, so that the tests can use small numbers: day(10) is 864000
// seconds.
Foundation::Date day(double days) { return Foundation::Date::timeIntervalSince1970(days * 86400); }

Resource<Note> note(const char* id, std::optional<double> release, std::optional<double> expire) {
    return {ID(id), "en", release ? std::optional(day(*release)) : std::nullopt,
            expire ? std::optional(day(*expire)) : std::nullopt, Note{id, "en"}};
}

std::set<std::string> idsOf(const AnyResourceTable& table) {
    std::set<std::string> ids;
    for (const auto& [id, value] : table) {
        // The pointer form of any_cast gives null for another type instead of throwing, so a wrong
        // entry is reported with its identifier and the loop goes on.
        const auto* resource = std::any_cast<Resource<Note>>(&value);
        EXPECT_NE(resource, nullptr) << id.rawValue;
        if (resource) {
            EXPECT_EQ(resource->id, id);
        }
        ids.insert(id.rawValue);
    }
    return ids;
}

} // namespace

TEST(AnyResourceContainer, TheFourErasedTablesMatchTheTypedLists) {
    ResourceTable<Note> table;
    // Seen from day 10, "old" has expired, "soon" is still to come and "now" is available. "odd"
    // is released on day 12 but expired on day 8, so it belongs to both the expired and the future
    // list.
    for (auto resource : {note("always", std::nullopt, std::nullopt), note("old", 1, 5), note("soon", 20, std::nullopt),
                          note("now", 5, 15), note("odd", 12, 8)})
        table.emplace(resource.id, resource);
    const ResourceContainer<Note> typed(table, day(10).timeIntervalSince1970());
    const AnyResourceContainer& erased = typed;

    struct Case {
        ExpirationType type;
        // A member pointer lets each row name its own method. The same identifiers must come from
        // that method, from resources(type) and from the typed list.
        AnyResourceTable (AnyResourceContainer::*table)() const;
        std::set<std::string> ids;
    };
    for (const auto& c : std::initializer_list<Case>{
             {ExpirationType::all, &AnyResourceContainer::allResources, {"always", "old", "soon", "now", "odd"}},
             {ExpirationType::available, &AnyResourceContainer::availableResources, {"always", "now"}},
             {ExpirationType::expired, &AnyResourceContainer::expiredResources, {"old", "odd"}},
             {ExpirationType::future, &AnyResourceContainer::futureResources, {"soon", "odd"}}}) {
        EXPECT_EQ(idsOf((erased.*c.table)()), c.ids) << rawValue(c.type);
        EXPECT_EQ(idsOf(erased.resources(c.type)), c.ids) << rawValue(c.type);
        std::set<std::string> typedIds;
        for (const auto& [id, resource] : typed.resources(c.type)) typedIds.insert(id.rawValue);
        EXPECT_EQ(typedIds, c.ids) << rawValue(c.type);
    }
    // Compares the whole resource, not just its identifier, to show that erasing the type keeps
    // the dates and the record.
    EXPECT_EQ(std::any_cast<Resource<Note>>(erased.allResources().at(ID("now"))), table.at(ID("now")));
}

TEST(Resource, EqualResourcesHashEquallyAndHashedSetsFindThem) {
    const std::hash<Resource<Note>> hash;
    EXPECT_EQ(hash(note("a", 1, 2)), hash(note("a", 1, 2)));
    // The second and third elements share an identifier or a date with the first but are not equal
    // to it, so all three must stay.
    std::unordered_set<Resource<Note>> set{note("a", 1, 2), note("a", 1, std::nullopt), note("b", std::nullopt, 2)};
    EXPECT_EQ(set.size(), 3u);
    set.insert(note("a", 1, 2));
    EXPECT_EQ(set.size(), 3u);
    EXPECT_TRUE(set.contains(note("b", std::nullopt, 2)));
    EXPECT_FALSE(set.contains(note("b", std::nullopt, 3)));
    auto otherLanguage = note("a", 1, 2);
    otherLanguage.language = "fr";
    // Only the envelope's language differs here, so the lookup fails only if equality takes that
    // field into account.
    EXPECT_FALSE(set.contains(otherLanguage));
}

TEST(RemoteContentsState, OnlyTheMetadataIsStoredAndADamagedOneIsDropped) {
    using State = RemoteContentsState<std::vector<std::string>>;
    State state;
    state.resources = {"loaded"};
    // Both this result and the resources are filled, so the "{}" expected below shows that neither
    // is written.
    state.highPriorityURLResult = MultipleCacheResult{};
    auto empty = Foundation::JSONEncoder().encodeToString(state);
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty, "{}");
    state.metadata = Models::RemoteContents::Metadata{3, *Foundation::URL::string("https://c.test/3.json"), 10, std::nullopt};
    auto text = Foundation::JSONEncoder().encodeToString(state);
    ASSERT_TRUE(text);
    auto back = Foundation::JSONDecoder().decode<State>(*text);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, State(state.metadata)) << "the container and the prefetch start empty";

    // Absent, null, incomplete and wrongly typed metadata all load as a state without metadata, so
    // damaged storage does not block loading. Only a stored value that is no object at all, as
    // "[]" below, fails.
    for (const char* stored : {"{}", R"({"metadata":null})", R"({"metadata":{"deployment_id":3}})",
                               R"({"metadata":"broken"})"}) {
        auto decoded = Foundation::JSONDecoder().decode<State>(stored);
        ASSERT_TRUE(decoded) << stored;
        EXPECT_EQ(decoded->metadata, std::nullopt) << stored;
    }
    EXPECT_FALSE(Foundation::JSONDecoder().decode<State>("[]"));

    State before, after;
    EXPECT_FALSE(highPriorityURLResultChanged(before, after));
    // An empty result differs from no result, so this already counts as a change. Further down
    // both states have a result, and the entry "k" makes the difference.
    after.highPriorityURLResult = MultipleCacheResult{};
    EXPECT_TRUE(highPriorityURLResultChanged(before, after));
    before.highPriorityURLResult = MultipleCacheResult{{}, std::nullopt, {{"k", {}}}};
    EXPECT_TRUE(highPriorityURLResultChanged(before, after));
}

/*
 * Gives a raw stored state its framework entry, reading the earlier review record on the way. make
 * binds a shared object to a handler; the handler runs migrate, which decodes the old record into
 * a default state, encodes that state to JSON and merges the result into the raw state. The
 * helpers return an empty optional on failure and add a message to a shared list, so a step can
 * stop without throwing the restore off. migrate hands that list to the callback at its end.
 */
#pragma once

#include "Mivell/Sources/Common/State/MivellState.hpp"
#include "Mivell/Sources/Components/Migration/MigrationModels.hpp"
#include "Platform/Foundation/Coding/JSONDecoder.hpp"
#include "Platform/Foundation/Coding/JSONEncoder.hpp"
#include "Platform/Foundation/Coding/JSONSerialization.hpp"
#include "VornicPersistence/Sources/Migrations/Migration.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Mivell::Migration {

namespace detail {

// Adds to `target` every member of `defaults` it lacks; members it has stay.
void fillMissingMembers(Foundation::AnyJSON::Object& target, const Foundation::AnyJSON::Object& defaults);

} // namespace detail

// Builds the framework slice of a state stored before the slice existed: a
// default framework state carrying the earlier review record, written under
// the framework key. A framework entry that already holds an object is kept:
// only the sub-slices it lacks are added. Problems never stop the restore; they
// are collected and reported once per run through the error callback.
template <class SS, class Container>
class IntoMivell : public std::enable_shared_from_this<IntoMivell<SS, Container>> {
public:
    using FrameworkState = MivellState<SS, Container>;

    static constexpr const char* migrationName = "migration_into_mivell";

    explicit IntoMivell(IntoMivellConfiguration configuration)
        : mivellCodingKey(std::move(configuration.toMivellCodingKey)),
          reviewStateCodingKey(std::move(configuration.fromReviewStateCodingKey)),
          errorCallback(std::move(configuration.errorCallback)) {}

    // The persistence's migration record, its handler bound to a new object.
    static VornicPersistence::Migration make(IntoMivellConfiguration configuration) {
        // The object must be owned by a shared_ptr, because handler calls shared_from_this, which
        // throws without an owner.
        auto object = std::make_shared<IntoMivell>(std::move(configuration));
        return VornicPersistence::Migration(object->name, object->handler());
    }

    VornicPersistence::Migration::Handler handler() {
        // The captured pointer keeps the object alive for as long as the handler exists, after
        // make has let go of its own.
        return [self = this->shared_from_this()](VornicPersistence::RawState& rawState) { self->migrate(rawState); };
    }

    void migrate(VornicPersistence::RawState& rawState) {
        // Copied before store changes anything, so the reported shape describes the state as it
        // came in.
        const VornicPersistence::RawState initialState = rawState;
        FrameworkState state;
        migrateReviewState(initialState, state);
        // If encoding or parsing fails, the raw state is left untouched and only the message
        // remains.
        if (auto encoded = encode(state)) {
            if (auto parsed = jsonDictionary(*encoded)) store(rawState, std::move(*parsed));
        }
        // The callback must be set by now, since calling an empty std::function throws. It is not
        // called when there are no messages.
        if (!messages.empty()) errorCallback(Error{messages, rawStateShape(initialState)});
    }

    void migrateReviewState(const VornicPersistence::RawState& rawState, FrameworkState& state) {
        auto entry = rawState.find(reviewStateCodingKey);
        // A missing or non-object record is normal and adds no message; the review part then keeps
        // its defaults.
        if (entry == rawState.end() || !entry->second.objectValue()) return;
        auto data = jsonData(*entry->second.objectValue());
        if (!data) return;
        auto legacy = decode<ReviewState>(*data);
        if (!legacy) return;
        // Reached only after a full decode, so a bad record is dropped whole rather than copied in
        // part. The old entry itself stays in the raw state.
        state.review() = legacy->frameworkReviewState();
    }

    std::optional<Foundation::Data> jsonData(const Foundation::AnyJSON::Object& dictionary) {
        auto data = Foundation::JSONSerialization::data(Foundation::AnyJSON(dictionary));
        if (!data) {
            messages.push_back("Invalid starting JSON");
            return std::nullopt;
        }
        return std::move(*data);
    }

    std::optional<Foundation::AnyJSON::Object> jsonDictionary(const Foundation::Data& data) {
        auto parsed = Foundation::JSONSerialization::jsonObject(data);
        if (!parsed) {
            messages.push_back("Invalid starting JSON");
            return std::nullopt;
        }
        // Valid JSON can also be an array or a plain value, which cannot serve as the framework
        // entry.
        if (!parsed->objectValue()) {
            messages.push_back("JSONObject is not a dictionary");
            return std::nullopt;
        }
        return std::move(*parsed->objectValue());
    }

    template <class T>
    std::optional<T> decode(const Foundation::Data& data) {
        auto value = Foundation::JSONDecoder().decode<T>(data);
        if (!value) {
            messages.push_back("Cannot decode data into " + Foundation::typeName<T>());
            return std::nullopt;
        }
        return std::move(*value);
    }

    template <class T>
    std::optional<Foundation::Data> encode(const T& value) {
        auto data = Foundation::JSONEncoder().encode(value);
        if (!data) {
            messages.push_back("Cannot encode " + Foundation::typeName<T>());
            return std::nullopt;
        }
        return std::move(*data);
    }

    const std::string mivellCodingKey;
    const std::string reviewStateCodingKey;
    const std::function<void(const Error&)> errorCallback;
    const std::string name = migrationName;
    // Filled by the helpers in the order the problems occur.
    std::vector<std::string> messages;

private:
    void store(VornicPersistence::RawState& rawState, Foundation::AnyJSON::Object slice) {
        auto existing = rawState.find(mivellCodingKey);
        // An entry that holds something other than an object, such as a string, falls through and
        // is replaced whole.
        if (existing != rawState.end()) {
            if (Foundation::AnyJSON::Object* kept = existing->second.objectValue()) {
                // A stored {"a": 1} with a slice {"a": 5, "b": 2} becomes {"a": 1, "b": 2}. The
                // migrated review record therefore takes effect only where the kept entry has no
                // review member.
                detail::fillMissingMembers(*kept, slice);
                return;
            }
        }
        rawState.insert_or_assign(mivellCodingKey, Foundation::AnyJSON(std::move(slice)));
    }
};

} // namespace Mivell::Migration

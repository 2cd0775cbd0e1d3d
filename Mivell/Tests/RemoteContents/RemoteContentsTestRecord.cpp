#include "Mivell/Tests/RemoteContents/RemoteContentsTestRecord.hpp"

#include "Mivell/Sources/Components/RemoteContents/Internals/ResourceCodingImpl.hpp"

using Mivell::Internals::Json;

Note Note::decode(const Mivell::Internals::ObjectReader& r) {
    // "_language" is read by the record too: the record sees the whole object.
    return Note{.text = r.string("text"), .language = r.string("_language")};
}

void Note::encode(Mivell::Internals::ObjectWriter& w) const { w.set("text", Json(text)); }

DailyGoal DailyGoal::decode(const Mivell::Internals::ObjectReader& r) { return {r.integer("minutes")}; }
void DailyGoal::encode(Mivell::Internals::ObjectWriter& w) const { w.set("minutes", Json(minutes)); }

MIVELL_APP_RESOURCE_CODING(::Note);
MIVELL_APP_RESOURCE_CODING(::DailyGoal);
MIVELL_APP_RESOURCE_CODING(::NoteAgain);

/*
 * Builds a class from a skeleton: sequences that match its slots, joined by transitions, with a
 * name and a cover image. Content::make copies the app's resources into an indexed snapshot, which
 * initialize() or replaceContent() installs under a mutex; generateClass() holds one shared
 * pointer to it throughout. It derives a level for each slot, then pickSequences() rules out fills
 * that cannot succeed and leaves the random draw to fill(), first strictly and then with
 * constraints relaxed. Generation fails with notInitialized until content is installed.
 */
#include "App/Dependencies/ClassGenerator/ClassGenerator.hpp"

#include <algorithm>
#include <limits>

using Models::Level;

namespace {

// byTypeLevel is laid out as type * levelCount + level: type 2 at level 3 is bucket 11. A level
// numbered 4 or more would land in the buckets of the next type.
constexpr std::size_t levelCount = 4;

bool contains(const std::vector<Models::ContentID>& list, const Models::ContentID& id) {
    return std::find(list.begin(), list.end(), id) != list.end();
}

// Per-thread scratch of one fill: the random sort key of every sequence,
// drawn when first looked at, and which sequences the class already holds.
// Marks are stamped with the fill's number, so nothing is cleared between fills.
struct FillScratch {
    // A key counts only while keyStamp of the same index equals the current stamp; otherwise it is
    // left over from an earlier fill.
    std::vector<std::uint64_t> keys;
    std::vector<std::uint32_t> keyStamp;
    std::vector<std::uint32_t> usedStamp;
    std::uint32_t stamp = 0;

    // Starts a fill over `count` sequences. The arrays grow but never shrink, and new entries get
    // stamp 0, which no running fill uses, so they read as unmarked.
    void begin(std::size_t count) {
        if (keys.size() < count) {
            keys.resize(count);
            keyStamp.resize(count, 0);
            usedStamp.resize(count, 0);
        }
        // When the 32-bit counter wraps to 0, marks from long ago could equal a new stamp. They
        // are cleared once and the count restarts at 1.
        if (++stamp == 0) {
            std::fill(keyStamp.begin(), keyStamp.end(), 0);
            std::fill(usedStamp.begin(), usedStamp.end(), 0);
            stamp = 1;
        }
    }
};

// Each thread has its own marks, so fills on different threads do not disturb each other.
// Generators that share a thread share this scratch too, which works because each fill takes a new
// stamp.
thread_local FillScratch scratch;

} // namespace

// ---- Matching ----

bool ClassGenerator::fits(const Models::Sequence& s, const Slot& slot, int relaxation) {
    // The type is the one constraint that no relaxation lifts.
    if (s.type != slot.sequenceType->id) return false;
    // A relaxed level admits easier sequences but never harder ones: a slot of level 2 then takes
    // levels 0 to 2.
    if (relaxation & level ? s.level > slot.level : s.level != slot.level) return false;
    // For a type without tags, neither the allowed tags nor the consistency tag is looked at.
    if (!slot.sequenceType->appDefined.hasTags) return true;
    if (!(relaxation & tags)) {
        // allowedTags is dereferenced here, so a slot whose type has tags must point to a list
        // unless tags are relaxed. One shared tag is enough.
        const bool allowed = std::any_of(s.tags.begin(), s.tags.end(),
                                         [&](const ContentID& tag) { return contains(*slot.allowedTags, tag); });
        if (!allowed) return false;
    }
    if (slot.consistencyTag && !(relaxation & consistency) && !contains(s.tags, *slot.consistencyTag)) return false;
    return true;
}

// Returns the first fit in the order of the candidates. The whole list is tried strictly before
// anything is relaxed, so an exact match near the end wins over a relaxed one at the front.
std::optional<std::size_t> ClassGenerator::firstMatchingSequenceIndex(const Slot& slot,
                                                                      const std::vector<SequenceResource>& candidates) {
    auto scan = [&](int relaxation) -> std::optional<std::size_t> {
        for (std::size_t i = 0; i < candidates.size(); ++i)
            if (fits(candidates[i].appDefined, slot, relaxation)) return i;
        return std::nullopt;
    };
    if (auto exact = scan(0)) return exact;
    if (!slot.breakingConstraints) return std::nullopt;
    for (int relaxation : relaxationSteps)
        if (auto found = scan(relaxation)) return found;
    return std::nullopt;
}

// ---- Failures ----

std::string ClassGenerator::Error::description() const {
    // What `identifier` names depends on the case: a skeleton, a focus or a sequence type. For
    // noCompatibleSequence it holds the skeleton, which the text does not mention.
    switch (kind) {
    case Case::notInitialized: return "The class generator has no content yet";
    case Case::unequalSlotLists: return "Skeleton " + identifier.rawValue + " has lists of unequal length: " + detail;
    case Case::focusNotFound: return "Cannot retrieve focus with identifier " + identifier.rawValue;
    case Case::sequenceTypeNotFound:
        return "Programmatic error: sequence type model with identifier " + identifier.rawValue + " not found";
    case Case::noCompatibleSequence:
        return "It has been impossible to find a compatible sequence, even with constraints breaking";
    }
    return {};
}

// ---- Content snapshot ----

namespace {

// The entries of a table ordered by identifier.
template <class Table>
std::vector<const typename Table::value_type*> byIdentifier(const Table& table) {
    // The entries are pointers into the table, so they hold only as long as the table lives and
    // keeps its elements.
    std::vector<const typename Table::value_type*> entries;
    entries.reserve(table.size());
    for (const auto& entry : table) entries.push_back(&entry);
    std::sort(entries.begin(), entries.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
    return entries;
}

} // namespace

// Copies the tables first and then indexes the copies. typeList, sequenceList and dailyClassList
// point into the content's own tables, so those must not change once indexed, and a member-wise
// copy of a Content would still point into the original.
std::shared_ptr<const ClassGenerator::Content> ClassGenerator::Content::make(const AppResourceContainer& resources) {
    auto content = std::make_shared<Content>();
    Content& c = *content;
    c.tags = resources.tags;
    for (const auto& [id, focus] : resources.focuses) c.focuses.emplace(id, focus.appDefined);
    c.sequenceTypes = resources.sequenceTypes;
    c.sequences = resources.sequences;
    c.skeletons = resources.skeletons;
    c.dailyClassNames = resources.dailyClasses;

    // Every list and number below follows the identifiers' order, never the
    // tables' own (which depends on the order of insertion), so that equal
    // content and an equal seed give equal classes.
    for (const auto* entry : byIdentifier(c.sequenceTypes)) {
        // A type's number is its position in typeList.
        c.typeIndex.emplace(entry->first, static_cast<std::int32_t>(c.typeList.size()));
        c.typeList.push_back(&entry->second);
    }
    for (const auto* entry : byIdentifier(c.tags)) {
        c.tagIndex.emplace(entry->first, static_cast<std::uint32_t>(c.tableTagIds.size()));
        c.tableTagIds.push_back(entry->first);
    }
    // Tags of the table hold the numbers below this one. Tags met only on sequences are numbered
    // after them, so a comparison tells the two apart.
    const std::size_t tableTags = c.tableTagIds.size();

    c.sequenceList.reserve(c.sequences.size());
    for (const auto* entry : byIdentifier(c.sequences)) {
        const SequenceResource& sequence = entry->second;
        const auto type = c.typeIndex.find(sequence.appDefined.type);
        // Transitions are collected as copies, but they also stay in sequenceList and can fill a
        // slot that asks for their type.
        if (type != c.typeIndex.end() && c.typeList[static_cast<std::size_t>(type->second)]->appDefined.isTransition)
            c.transitions.push_back(sequence);
        c.sequenceList.push_back(&sequence);
        // -1 marks a sequence whose type is not in the content.
        c.typeIndexOf.push_back(type == c.typeIndex.end() ? -1 : type->second);
        c.levelOf.push_back(static_cast<std::uint8_t>(sequence.appDefined.level));
        std::vector<std::uint32_t> tagNumbers;
        bool tableTag = false;
        for (const auto& tag : sequence.appDefined.tags) {
            // A tag seen for the first time gets the next free number: with 5 tags in the table,
            // the first extra tag becomes 5. The size is read before the insertion, so numbers
            // have no gaps.
            auto [tagEntry, added] = c.tagIndex.try_emplace(tag, static_cast<std::uint32_t>(c.tagIndex.size()));
            tagNumbers.push_back(tagEntry->second);
            tableTag = tableTag || tagEntry->second < tableTags;
        }
        c.tagsOf.push_back(std::move(tagNumbers));
        c.carriesTableTag.push_back(tableTag);
    }

    // Taken after the last tag is numbered, because it is the factor in the keys of
    // byTypeLevelTag. A tag added later would make those keys ambiguous.
    const std::size_t tagCount = c.tagIndex.size();
    c.byTag.resize(tagCount);
    c.byTypeLevel.resize(c.typeList.size() * levelCount);
    for (std::uint32_t s = 0; s < c.sequenceList.size(); ++s) {
        const std::int32_t type = c.typeIndexOf[s];
        for (std::uint32_t tag : c.tagsOf[s]) c.byTag[tag].push_back(s);
        // A sequence of unknown type is still listed under its tags but enters no type bucket, so
        // no slot can draw it.
        if (type < 0) continue;
        const std::size_t bucket = static_cast<std::size_t>(type) * levelCount + c.levelOf[s];
        c.byTypeLevel[bucket].push_back(s);
        // With 10 tags, type 2, level 1 and tag 3 give bucket 9 and key 93. Each key is unique
        // because tag numbers stay below tagCount.
        for (std::uint32_t tag : c.tagsOf[s]) c.byTypeLevelTag[bucket * tagCount + tag].push_back(s);
    }

    // try_emplace keeps the first entry, so among transitions between the same two positions the
    // one with the lowest identifier is used.
    for (std::size_t i = 0; i < c.transitions.size(); ++i)
        c.transitionIndex.try_emplace({c.transitions[i].appDefined.startPosition, c.transitions[i].appDefined.endPosition}, i);
    for (const auto* entry : byIdentifier(c.dailyClassNames)) c.dailyClassList.push_back(&entry->second);
    return content;
}

// ---- Generator ----

ClassGenerator::ClassGenerator(RandomSource random, std::function<Foundation::Date()> now)
    : random_(std::move(random)), now_(std::move(now)) {}

ClassGenerator::~ClassGenerator() = default;

// Installs content once and returns false if some is already there. The first check spares the
// work of building; the second is needed because another thread may have installed content while
// this one was building outside the lock.
bool ClassGenerator::initialize(const AppResourceContainer& resources) {
    if (isInitialized()) return false;
    auto content = Content::make(resources);
    std::lock_guard lock(mutex_);
    if (content_) return false;
    content_ = std::move(content);
    return true;
}

// Swaps the content whether or not there was any. A generation already running keeps its old
// snapshot alive through its shared pointer and finishes on it.
void ClassGenerator::replaceContent(const AppResourceContainer& resources) {
    auto content = Content::make(resources);
    std::lock_guard lock(mutex_);
    content_ = std::move(content);
}

bool ClassGenerator::isInitialized() const {
    std::lock_guard lock(mutex_);
    return content_ != nullptr;
}

// The lock covers just the copying of the pointer; the content behind it is const and is read
// without the mutex.
std::shared_ptr<const ClassGenerator::Content> ClassGenerator::content() const {
    std::lock_guard lock(mutex_);
    return content_;
}

struct ClassGenerator::FillPlan {
    struct SlotPlan {
        // An index into typeList, never -1: plan() fails on a type it cannot find.
        std::int32_t type;
        Level level;
        bool hasTags;
        bool consistent; // the slot's consistency flag, where its type tests tags
    };
    std::vector<SlotPlan> slots;
    // The tags that pickSequences() tries for consistency, in this order.
    std::vector<ContentID> tagList;
    // Per sequence: whether it carries one of the tags of `tagList`.
    std::vector<std::uint8_t> allowed;
};

tl::expected<ClassGenerator::FillPlan, ClassGenerator::Error>
ClassGenerator::plan(const Content& c, const SkeletonResource& skeleton, const std::vector<Level>& levels) const {
    const Models::Skeleton& s = skeleton.appDefined;
    // The three lists are read in parallel by slot index, so unequal lengths have to be refused
    // before the loop.
    if (s.sequenceTypes.size() != s.sequenceConsistencies.size() || s.sequenceTypes.size() != levels.size())
        return tl::unexpected(Error{Error::Case::unequalSlotLists, skeleton.id,
                                    std::to_string(s.sequenceTypes.size()) + " sequence types, " +
                                        std::to_string(s.sequenceConsistencies.size()) + " consistency flags, " +
                                        std::to_string(levels.size()) + " slot levels"});
    FillPlan plan;
    for (std::size_t i = 0; i < s.sequenceTypes.size(); ++i) {
        const auto type = c.typeIndex.find(s.sequenceTypes[i]);
        if (type == c.typeIndex.end())
            return tl::unexpected(Error{Error::Case::sequenceTypeNotFound, s.sequenceTypes[i], {}});
        const bool hasTags = c.typeList[static_cast<std::size_t>(type->second)]->appDefined.hasTags;
        plan.slots.push_back({type->second, levels[i], hasTags, hasTags && s.sequenceConsistencies[i]});
    }
    // An empty whitelist stands for all tags of the content's table, in identifier order. For that
    // case the marks per sequence were already worked out when the snapshot was made.
    plan.tagList = s.tagWhitelist.empty() ? c.tableTagIds : s.tagWhitelist;
    if (s.tagWhitelist.empty()) {
        plan.allowed = c.carriesTableTag;
    } else {
        plan.allowed.assign(c.sequenceList.size(), 0);
        for (const auto& tag : plan.tagList) {
            const auto number = c.tagIndex.find(tag);
            // A whitelist tag without a number is in neither the table nor a sequence, so it
            // allows nothing and is passed over.
            if (number == c.tagIndex.end()) continue;
            for (std::uint32_t sequence : c.byTag[number->second]) plan.allowed[sequence] = 1;
        }
    }
    return plan;
}

std::optional<std::vector<ClassGenerator::SequenceResource>>
ClassGenerator::fill(const Content& c, const FillPlan& plan, std::uint32_t consistencyTag, bool breaking) const {
    // A fresh random order of all sequences: each sequence gets an independent
    // random key when first looked at, and "the first sequence of the shuffled
    // list that fits" is the fitting sequence with the smallest key. Only the
    // sequences of a slot's type and level are looked at.
    scratch.begin(c.sequenceList.size());
    const std::uint32_t stamp = scratch.stamp;
    const std::size_t tagCount = c.tagIndex.size();
    // The key stays the same until the fill ends, so a sequence keeps its rank across slots and
    // relaxation steps. Drawing keys on demand also means that the set of sequences looked at
    // determines how many random numbers are consumed.
    auto keyOf = [&](std::uint32_t s) {
        if (scratch.keyStamp[s] != stamp) {
            scratch.keyStamp[s] = stamp;
            scratch.keys[s] = random_.next();
        }
        return scratch.keys[s];
    };
    // Stands in for the list of a consistency tag that no sequence of the bucket carries.
    static const std::vector<std::uint32_t> none;

    // Finds the sequence with the smallest key that fits the slot under the given relaxation. It
    // applies the same constraints as fits(), but reads them from the prepared buckets.
    auto scan = [&](const FillPlan::SlotPlan& slot, int relaxation, bool unusedOnly) -> std::optional<std::uint32_t> {
        const bool needTags = slot.hasTags && !(relaxation & tags);
        const bool needConsistency = slot.consistent && !(relaxation & consistency);
        // Without level relaxation the loop visits the slot's own level alone; with it, all levels
        // from 0 up to that one.
        const std::size_t lowest = relaxation & level ? 0 : static_cast<std::size_t>(slot.level);
        std::optional<std::uint32_t> best;
        std::uint64_t bestKey = std::numeric_limits<std::uint64_t>::max();
        for (std::size_t l = lowest; l <= static_cast<std::size_t>(slot.level); ++l) {
            const std::size_t bucket = static_cast<std::size_t>(slot.type) * levelCount + l;
            const std::vector<std::uint32_t>* list = &c.byTypeLevel[bucket];
            if (needConsistency) {
                const auto found = c.byTypeLevelTag.find(bucket * tagCount + consistencyTag);
                // A tag number of tagCount or more is not a real tag. Added to the bucket's
                // offset, it could read as the key of some later bucket, so it is turned into the
                // empty list.
                list = found == c.byTypeLevelTag.end() || consistencyTag >= tagCount ? &none : &found->second;
            }
            for (std::uint32_t s : *list) {
                // Sequences from a consistency list skip this test. pickSequences() takes the
                // consistency tag from tagList, so carrying it already makes a sequence allowed; a
                // caller of fillSlots() has to choose a tag from its list for the same to hold.
                if (needTags && !needConsistency && !plan.allowed[s]) continue;
                if (unusedOnly && scratch.usedStamp[s] == stamp) continue;
                const std::uint64_t key = keyOf(s);
                // `best` is tested as well as the key, since a drawn key may itself equal the
                // maximum that bestKey starts from.
                if (!best || key < bestKey) {
                    best = s;
                    bestKey = key;
                }
            }
        }
        return best;
    };
    auto match = [&](const FillPlan::SlotPlan& slot, bool unusedOnly) -> std::optional<std::uint32_t> {
        if (auto exact = scan(slot, 0, unusedOnly)) return exact;
        if (!breaking) return std::nullopt;
        for (int relaxation : relaxationSteps)
            if (auto found = scan(slot, relaxation, unusedOnly)) return found;
        return std::nullopt;
    };

    std::vector<SequenceResource> picked;
    picked.reserve(plan.slots.size());
    for (const auto& slot : plan.slots) {
        // Unused sequences are tried through all permitted relaxations before a repeat is
        // considered. When constraints may break, a new sequence that fits loosely is therefore
        // preferred to an exact one already in the class.
        auto chosen = match(slot, true);
        if (!chosen) chosen = match(slot, false);
        // One slot without a match discards the whole fill; no partial class is returned.
        if (!chosen) return std::nullopt;
        scratch.usedStamp[*chosen] = stamp;
        picked.push_back(*c.sequenceList[*chosen]);
    }
    return picked;
}

tl::expected<std::optional<std::vector<ClassGenerator::SequenceResource>>, ClassGenerator::Error>
ClassGenerator::fillSlots(const SkeletonResource& skeleton, const std::vector<Level>& levels,
                          const std::vector<ContentID>& tagList, const ContentID& consistencyTag,
                          bool breakingConstraints) const {
    const auto c = content();
    if (!c) return tl::unexpected(Error{Error::Case::notInitialized, {}, {}});
    auto p = plan(*c, skeleton, levels);
    if (!p) return tl::unexpected(p.error());
    // The plan was made for the skeleton's own tags. If the caller's list differs, the marks per
    // sequence have to be rebuilt to match it.
    if (tagList != p->tagList) {
        p->tagList = tagList;
        p->allowed.assign(c->sequenceList.size(), 0);
        for (const auto& tag : tagList) {
            const auto number = c->tagIndex.find(tag);
            if (number == c->tagIndex.end()) continue;
            for (std::uint32_t sequence : c->byTag[number->second]) p->allowed[sequence] = 1;
        }
    }
    const auto number = c->tagIndex.find(consistencyTag);
    // The maximum stands for an unknown tag. A slot that needs consistency then matches nothing
    // until that constraint is relaxed.
    const std::uint32_t tag = number == c->tagIndex.end() ? std::numeric_limits<std::uint32_t>::max() : number->second;
    return fill(*c, *p, tag, breakingConstraints);
}

tl::expected<std::optional<std::vector<ClassGenerator::SequenceResource>>, ClassGenerator::Error>
ClassGenerator::pickSequences(const SkeletonResource& skeleton, const std::vector<Level>& levels,
                              bool breaking) const {
    const auto c = content();
    if (!c) return tl::unexpected(Error{Error::Case::notInitialized, {}, {}});
    return pickSequences(*c, skeleton, levels, breaking);
}

tl::expected<std::optional<std::vector<ClassGenerator::SequenceResource>>, ClassGenerator::Error>
ClassGenerator::pickSequences(const Content& content, const SkeletonResource& skeleton, const std::vector<Level>& levels,
                              bool breaking) const {
    const Content* c = &content;
    auto p = plan(*c, skeleton, levels);
    if (!p) return tl::unexpected(p.error());
    // Happens when the skeleton has no whitelist and the content no tags. There is then no tag to
    // try, and the result is none even if no slot tests tags.
    if (p->tagList.empty()) return std::nullopt;

    // Whether a fill succeeds depends only on whether each slot has some
    // sequence that fits it (the random order only decides which one), so the
    // fills that would fail are recognised without being run.
    auto bucket = [&](std::int32_t type, std::size_t level) -> const std::vector<std::uint32_t>& {
        return c->byTypeLevel[static_cast<std::size_t>(type) * levelCount + level];
    };
    if (breaking) {
        for (const auto& slot : p->slots) {
            // With breaking allowed, the test asks just for a sequence of the slot's type at its
            // level or below. Tags are left to the relaxation steps in fill().
            bool any = false;
            for (std::size_t l = 0; l <= static_cast<std::size_t>(slot.level) && !any; ++l)
                any = !bucket(slot.type, l).empty();
            if (!any) return std::nullopt;
        }
        // The first tag of the list serves for consistency; the others are not tried, since this
        // constraint may be relaxed.
        const auto number = c->tagIndex.find(p->tagList.front());
        const std::uint32_t tag = number == c->tagIndex.end() ? std::numeric_limits<std::uint32_t>::max() : number->second;
        return fill(*c, *p, tag, true);
    }
    // Slots without consistency do not depend on the candidate tag, so they are checked once,
    // before the loop over tags.
    for (const auto& slot : p->slots) {
        if (slot.consistent) continue;
        const auto& list = bucket(slot.type, static_cast<std::size_t>(slot.level));
        const bool any = slot.hasTags ? std::any_of(list.begin(), list.end(), [&](std::uint32_t s) { return p->allowed[s] != 0; })
                                      : !list.empty();
        if (!any) return std::nullopt;
    }
    const std::size_t tagCount = c->tagIndex.size();
    for (const auto& candidate : p->tagList) {
        const auto number = c->tagIndex.find(candidate);
        if (number == c->tagIndex.end()) {
            // A tag without a number cannot satisfy a consistent slot, so the next one is tried.
            // If no slot is consistent, the tag plays no part and the fill can run at once.
            if (std::any_of(p->slots.begin(), p->slots.end(), [](const auto& slot) { return slot.consistent; })) continue;
            return fill(*c, *p, std::numeric_limits<std::uint32_t>::max(), false);
        }
        const bool fillable = std::all_of(p->slots.begin(), p->slots.end(), [&](const auto& slot) {
            if (!slot.consistent) return true;
            const std::size_t b = static_cast<std::size_t>(slot.type) * levelCount + static_cast<std::size_t>(slot.level);
            // Entries of this table are created by adding a sequence, so a key that exists has a
            // list with at least one element.
            return c->byTypeLevelTag.contains(b * tagCount + number->second);
        });
        // The first tag that can fill all consistent slots is taken, so the choice of tag follows
        // the list's order and is not random.
        if (fillable) return fill(*c, *p, number->second, false);
    }
    return std::nullopt;
}

tl::expected<std::vector<ClassGenerator::SequenceResource>, ClassGenerator::Error>
ClassGenerator::pickSequences(const SkeletonResource& skeleton, const std::vector<Level>& levels) const {
    const auto c = content();
    if (!c) return tl::unexpected(Error{Error::Case::notInitialized, {}, {}});
    return pickSequences(*c, skeleton, levels);
}

tl::expected<std::vector<ClassGenerator::SequenceResource>, ClassGenerator::Error>
ClassGenerator::pickSequences(const Content& c, const SkeletonResource& skeleton, const std::vector<Level>& levels) const {
    // Constraints are broken only after the strict attempt has found nothing. An error ends the
    // loop at once, as it comes from the skeleton's plan, which is the same in both rounds.
    for (bool breaking : {false, true}) {
        auto picked = pickSequences(c, skeleton, levels, breaking);
        if (!picked) return tl::unexpected(picked.error());
        if (*picked) return std::move(**picked);
    }
    return tl::unexpected(Error{Error::Case::noCompatibleSequence, skeleton.id, {}});
}

std::vector<ClassGenerator::SequenceResource>
ClassGenerator::insertTransitions(const Content& c, const std::vector<SequenceResource>& sequences) const {
    if (sequences.size() < 2) return sequences;
    std::vector<SequenceResource> joined;
    // Between n sequences there are n - 1 joints, so at most 2n - 1 entries: 4 sequences give up
    // to 7.
    joined.reserve(sequences.size() * 2);
    for (std::size_t i = 0; i < sequences.size(); ++i) {
        if (i > 0) {
            // Looks for a transition from the end position of the previous sequence to the start
            // position of this one. If there is none, the two simply follow each other.
            const auto found = c.transitionIndex.find(
                {sequences[i - 1].appDefined.endPosition, sequences[i].appDefined.startPosition});
            if (found != c.transitionIndex.end()) joined.push_back(c.transitions[found->second]);
        }
        joined.push_back(sequences[i]);
    }
    return joined;
}

std::vector<ClassGenerator::SequenceResource>
ClassGenerator::insertTransitions(const std::vector<SequenceResource>& sequences) const {
    const auto c = content();
    // Without content the sequences come back unchanged, as this method has no way to report an
    // error.
    if (!c) return sequences;
    return insertTransitions(*c, sequences);
}

std::optional<Foundation::URL> ClassGenerator::coverImage(const std::vector<Foundation::URL>& focusImages,
                                                          const std::vector<Foundation::URL>& excluding) const {
    // Excluded images are avoided but not forbidden. With images A and B and A excluded, B is
    // chosen; with both excluded, either may come back. There is no image only when the focus has
    // none.
    std::vector<const Foundation::URL*> candidates;
    for (const auto& image : focusImages)
        if (std::find(excluding.begin(), excluding.end(), image) == excluding.end()) candidates.push_back(&image);
    if (!candidates.empty()) return *candidates[random_.uniform(candidates.size())];
    if (!focusImages.empty()) return focusImages[random_.uniform(focusImages.size())];
    return std::nullopt;
}

tl::expected<Models::ZaveClass, ClassGenerator::Error>
ClassGenerator::generateClass(const SkeletonResource& skeleton, DifficultyModifier difficulty,
                              const std::vector<Foundation::URL>& excludedCoverImages, double userLevel,
                              double userLevelModifier) const {
    const auto c = content();
    if (!c) return tl::unexpected(Error{Error::Case::notInitialized, {}, {}});
    const Models::Skeleton& plan = skeleton.appDefined;
    const auto focus = c->focuses.find(plan.focus);
    if (focus == c->focuses.end()) return tl::unexpected(Error{Error::Case::focusNotFound, plan.focus, {}});

    // The sum is capped at the focus's maximum: 3.5 plus 1.0 with a maximum of 4 gives 4. No lower
    // bound is applied here.
    double level = userLevel + userLevelModifier;
    if (level > static_cast<double>(focus->second.maximumUserLevel))
        level = static_cast<double>(focus->second.maximumUserLevel);
    // There must be as many levels as the skeleton has slots, or plan() answers with
    // unequalSlotLists.
    const auto levels = curveLevels(scl(plan.duration, level), plan.duration, difficulty);

    // The content is read through one snapshot for the whole class.
    auto picked = pickSequences(*c, skeleton, levels);
    if (!picked) return tl::unexpected(picked.error());
    const auto sequences = insertTransitions(*c, *picked);

    // The random source has by now served the sequences; the name is drawn next and the cover
    // image last. Changing that order would change the class a given seed produces. The modifier
    // is stored as passed in, not as limited by the cap above.
    Models::ZaveClass zaveClass{
        .name = c->dailyClassList.empty() ? std::string()
                                          : c->dailyClassList[random_.uniform(c->dailyClassList.size())]->name,
        .duration = plan.duration,
        .userLevelModifier = userLevelModifier,
        .focusId = plan.focus,
        .sequences = {},
        .creationDate = std::nullopt,
        .coverImageURL = std::nullopt,
        .skeletonID = skeleton.id,
    };
    zaveClass.coverImageURL = coverImage(focus->second.images, excludedCoverImages);
    zaveClass.creationDate = now_();
    zaveClass.sequences.reserve(sequences.size());
    // The class keeps identifiers, not the sequences themselves, and the inserted transitions are
    // among them.
    for (const auto& sequence : sequences) zaveClass.sequences.push_back(sequence.id);
    return zaveClass;
}

/*
 * Checks how classes are put together from content: a skeleton gives the slots, the user level and
 * modifier give a level for each slot, sequences are drawn to fit, and transitions are placed
 * between them. Random numbers come from a seed and the date from a fixed clock, so a run can be
 * repeated exactly. Broad checks use the parsed sample content, while narrow ones build a few
 * entries with `ContentBuilder`. A generator must be filled by `initialize` before it makes
 * classes, and `replaceContent` can exchange its content later, even while other threads generate.
 */
#include "App/Dependencies/ClassGenerator/ClassGenerator.hpp"
#include "App/Tests/ClassGeneration/ContentBuilder.hpp"
#include "Platform/Foundation/Values/DateFormatter.hpp"
#include "Tools/SampleContent/SampleContent.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <set>
#include <thread>

using Models::ClassDuration;
using Models::Level;
using Modifier = ClassGenerator::DifficultyModifier;
using Case = ClassGenerator::Error::Case;

namespace {

// Handed to the generators as their clock, so a class's creation date can be compared for
// equality.
const Foundation::Date fixedNow = Foundation::Date::timeIntervalSinceReferenceDate(800000000);

// Returns a generator that is already filled. Two of them with the same seed and content draw the
// same numbers as long as the same calls are made on both in the same order.
std::unique_ptr<ClassGenerator> generator(std::uint64_t seed, const AppResourceContainer& content) {
    auto made = std::make_unique<ClassGenerator>(RandomSource::seeded(seed), [] { return fixedNow; });
    made->initialize(content);
    return made;
}

const AppResourceContainer& sampleContent() {
    // Parsed once, on first use, and then shared by the tests as a constant; a test that needs a
    // variation makes its own copy.
    static const AppResourceContainer content = [] {
        auto document = Mivell::ContentDocument::parse(SampleContent::deploymentJSON(SampleContent::standard()));
        const Foundation::DateFormatter days("yyyy-MM-dd", Foundation::TimeZone::current(), Foundation::Locale::posix());
        // The sample's own deployment day is passed as the time, so the result doesn't depend on
        // the day on which the tests run.
        auto read = AppResourceContainer::read(*document, days.date(SampleContent::deploymentDay)->timeIntervalSince1970());
        return *read;
    }();
    return content;
}

std::vector<std::string> ids(const std::vector<ClassGenerator::SequenceResource>& list) {
    std::vector<std::string> result;
    for (const auto& s : list) result.push_back(s.id.rawValue);
    return result;
}

bool carries(const Models::Sequence& s, const Models::ContentID& tag) {
    return std::find(s.tags.begin(), s.tags.end(), tag) != s.tags.end();
}

} // namespace

TEST(SequenceMatching, ExactTestThenRelaxationSteps) {
    // The first flag says whether sequences of the type are matched by tags, the second whether
    // the type is a transition. So `flow` slots look at tags and `free` slots don't.
    const auto flow = ContentBuilder::resource("flow", Models::SequenceType{"Flow", true, false});
    const auto free = ContentBuilder::resource("free", Models::SequenceType{"Free", false, false});
    // Each call uses a builder of its own and returns a copy of the sequence, which outlives that
    // builder.
    auto seq = [](const std::string& id, const std::string& type, Level level, std::vector<std::string> tags) {
        ContentBuilder b;
        b.sequence(id, type, level, tags);
        return b.container.sequences.at(id);
    };
    // A `Slot` only points to its type and its allowed tags, so these need names and must live as
    // long as `rows`.
    const std::vector<Models::ContentID> allowed = {"a", "b"}, noTags = {};
    using Slot = ClassGenerator::Slot;
    struct Row {
        const char* what;
        Slot slot;
        std::vector<ClassGenerator::SequenceResource> candidates;
        std::optional<std::size_t> expected;
    };
    // `expected` is an index into the candidates, or empty when none fits. Take the slot with
    // consistency tag "c" and breaking on: nobody carries "c", so that demand is dropped; n0 has
    // only "q", which isn't allowed, and n1 has "b", so the answer is 1 although n2 would fit too.
    // Breaking can also lead to an easier level or past the allowed tags, but not to a harder
    // level or another type.
    const std::vector<Row> rows = {
        {"untagged type ignores tags and the consistency tag",
         Slot{Level::novice, &free, &allowed, Models::ContentID("zz"), false},
         {seq("x", "flow", Level::novice, {"a"}), seq("y", "free", Level::novice, {}), seq("z", "free", Level::novice, {"a"})}, 1},
        {"novice slot without breaking: nothing of the exact level",
         Slot{Level::novice, &flow, &allowed, std::nullopt, false},
         {seq("b1", "flow", Level::beginner, {"a"}), seq("i1", "flow", Level::intermediate, {"a"})}, std::nullopt},
        {"novice slot with breaking: the first easier one",
         Slot{Level::novice, &flow, &allowed, std::nullopt, true},
         {seq("i1", "flow", Level::intermediate, {"a"}), seq("b1", "flow", Level::beginner, {"a"}), seq("b2", "flow", Level::beginner, {"b"})}, 1},
        {"consistency tag nobody carries: the step without consistency",
         Slot{Level::novice, &flow, &allowed, Models::ContentID("c"), true},
         {seq("n0", "flow", Level::novice, {"q"}), seq("n1", "flow", Level::novice, {"b"}), seq("n2", "flow", Level::novice, {"a"})}, 1},
        {"consistency tag nobody carries, no breaking",
         Slot{Level::novice, &flow, &allowed, Models::ContentID("c"), false},
         {seq("n1", "flow", Level::novice, {"b"})}, std::nullopt},
        {"no allowed tags: only the last step finds one",
         Slot{Level::novice, &flow, &noTags, std::nullopt, true},
         {seq("h", "flow", Level::advanced, {"a"}), seq("n1", "flow", Level::novice, {"a"})}, 1},
        {"no allowed tags without breaking", Slot{Level::novice, &flow, &noTags, std::nullopt, false},
         {seq("n1", "flow", Level::novice, {"a"})}, std::nullopt},
        {"two fitting: the earlier one", Slot{Level::beginner, &flow, &allowed, Models::ContentID("a"), false},
         {seq("x", "flow", Level::beginner, {"b"}), seq("p", "flow", Level::beginner, {"b", "a"}), seq("q", "flow", Level::beginner, {"a"})}, 1},
        {"harder sequences and other types never fit", Slot{Level::novice, &flow, &allowed, std::nullopt, true},
         {seq("h", "flow", Level::advanced, {"a"}), seq("o", "free", Level::beginner, {"a"})}, std::nullopt},
        {"empty list", Slot{Level::novice, &flow, &allowed, std::nullopt, true}, {}, std::nullopt},
    };
    for (const auto& row : rows) EXPECT_EQ(ClassGenerator::firstMatchingSequenceIndex(row.slot, row.candidates), row.expected) << row.what;
}

TEST(ClassGeneration, SampleClassesFollowTheirSkeletons) {
    const auto& content = sampleContent();
    // One generator serves the whole loop, so its draws go on from class to class and the
    // combinations don't each start from the same random numbers.
    auto gen = generator(7, content);
    const auto snapshot = gen->content();
    std::size_t classes = 0, transitionsSeen = 0;
    for (const auto& [skeletonId, skeleton] : content.skeletons) {
        const auto& plan = skeleton.appDefined;
        const auto& focus = content.focuses.at(plan.focus).appDefined;
        for (double userLevel : {1.0, 1.7, 2.5, 3.3, 4.0}) {
            for (Modifier modifier : {Modifier::simpler, Modifier::normal, Modifier::harder}) {
                auto made = gen->generateClass(skeleton, modifier, {}, userLevel, 0.25);
                ASSERT_TRUE(made) << skeletonId.rawValue << ": " << made.error().description();
                ++classes;
                // The modifier is added first and the focus's maximum applied afterwards: 4.0 +
                // 0.25 gives 4.25, which a maximum of 4 cuts to 4.
                const double level = std::min(userLevel + 0.25, static_cast<double>(focus.maximumUserLevel));
                // The expected levels come from the generator's own curve functions. This test
                // therefore shows that the slots follow the curve, not that the curve itself is
                // right.
                const auto levels = ClassGenerator::curveLevels(ClassGenerator::scl(plan.duration, level), plan.duration, modifier);

                // Split the class into slot sequences and the transitions between them.
                std::vector<const Models::Sequence*> slots;
                // `joins[i]` is what stands between slots i and i + 1, or empty, and `pending` is
                // a transition whose next slot hasn't come yet. A class A, t, B, C gives the slots
                // A, B, C and the joins t, empty.
                std::vector<std::optional<std::string>> joins;
                std::optional<std::string> pending;
                for (const auto& id : made->sequences) {
                    const auto& s = content.sequences.at(id).appDefined;
                    if (content.sequenceTypes.at(s.type).appDefined.isTransition) {
                        ASSERT_FALSE(pending) << "two transitions in a row";
                        ASSERT_FALSE(slots.empty()) << "a transition before the first slot";
                        pending = id.rawValue;
                    } else {
                        // Nothing is pushed for the first slot, which has no left neighbour, so
                        // there is one join fewer than there are slots.
                        if (!slots.empty()) joins.push_back(pending);
                        pending.reset();
                        slots.push_back(&s);
                    }
                }
                ASSERT_FALSE(pending) << "a transition after the last slot";
                ASSERT_EQ(slots.size(), plan.sequenceTypes.size());

                // An empty whitelist doesn't forbid tags: it allows those of the content's whole
                // tag table.
                const std::vector<Models::ContentID>& allowed = plan.tagWhitelist.empty() ? snapshot->tableTagIds : plan.tagWhitelist;
                // Starts as the allowed tags and shrinks at each consistent slot to those that the
                // slot also carries. From {a, b}, a slot tagged b and c leaves {b}. Something left
                // at the end means that one tag runs through the consistent slots, whichever the
                // generator chose.
                std::set<std::string> sharedTags;
                for (const auto& tag : allowed) sharedTags.insert(tag.rawValue);
                for (std::size_t i = 0; i < slots.size(); ++i) {
                    EXPECT_EQ(slots[i]->type, plan.sequenceTypes[i]);
                    // The sample has sequences of every type, level and tag to spare, so no constraint is broken.
                    EXPECT_EQ(slots[i]->level, levels[i]) << skeletonId.rawValue << " slot " << i;
                    // For a type without tags neither the whitelist nor the consistency flag has
                    // any effect, so the slot must not narrow the shared tags.
                    if (!content.sequenceTypes.at(plan.sequenceTypes[i]).appDefined.hasTags) continue;
                    EXPECT_TRUE(std::any_of(slots[i]->tags.begin(), slots[i]->tags.end(),
                                            [&](const auto& tag) { return sharedTags.contains(tag.rawValue) || std::find(allowed.begin(), allowed.end(), tag) != allowed.end(); }));
                    if (plan.sequenceConsistencies[i]) {
                        std::set<std::string> here;
                        for (const auto& tag : slots[i]->tags)
                            if (sharedTags.contains(tag.rawValue)) here.insert(tag.rawValue);
                        sharedTags = here;
                    }
                }
                EXPECT_FALSE(sharedTags.empty()) << skeletonId.rawValue << ": the consistent slots share no tag";

                // Written as `i + 1 < size` because `size() - 1` would wrap round to a huge number
                // for an empty list.
                for (std::size_t i = 0; i + 1 < slots.size(); ++i) {
                    std::optional<std::string> expected;
                    // The first transition in the snapshot's order that leads from this slot's end
                    // position to the next one's start is the expected one, so the choice among
                    // several isn't random. With no such transition the two slots must touch
                    // directly.
                    for (const auto& t : snapshot->transitions)
                        if (t.appDefined.startPosition == slots[i]->endPosition && t.appDefined.endPosition == slots[i + 1]->startPosition) {
                            expected = t.id.rawValue;
                            break;
                        }
                    EXPECT_EQ(joins[i], expected) << skeletonId.rawValue << " between slots " << i << " and " << i + 1;
                    transitionsSeen += joins[i] ? 1 : 0;
                }

                EXPECT_EQ(made->skeletonID, skeletonId);
                EXPECT_EQ(made->focusId, plan.focus);
                EXPECT_EQ(made->duration, plan.duration);
                // The class reports the modifier it was given, even where the focus's maximum
                // swallowed part of it.
                EXPECT_EQ(made->userLevelModifier, 0.25);
                EXPECT_EQ(made->creationDate, fixedNow);
                EXPECT_TRUE(std::any_of(content.dailyClasses.begin(), content.dailyClasses.end(),
                                        [&](const auto& entry) { return entry.second.name == made->name; }));
                ASSERT_TRUE(made->coverImageURL);
                EXPECT_NE(std::find(focus.images.begin(), focus.images.end(), *made->coverImageURL), focus.images.end());
            }
        }
    }
    // Five user levels times three modifiers make 15 classes for each skeleton.
    EXPECT_EQ(classes, content.skeletons.size() * 15);
    // Keeps the comparison of joins from passing on empty values alone.
    EXPECT_GT(transitionsSeen, 0u);
}

TEST(ClassGeneration, TheSameSeedGivesTheSameClass) {
    const auto& content = sampleContent();
    const auto& skeleton = content.skeletons.begin()->second;
    auto first = generator(42, content), second = generator(42, content), other = generator(43, content);
    // Different seeds may still hit on the same class once, so a difference is asked for only
    // somewhere in the five rounds. Equal seeds must agree in each round, which also shows that
    // the two generators stay in step.
    bool anyDifference = false;
    for (int i = 0; i < 5; ++i) {
        auto a = first->generateClass(skeleton, Modifier::normal, {}, 2.2, 0);
        auto b = second->generateClass(skeleton, Modifier::normal, {}, 2.2, 0);
        auto c = other->generateClass(skeleton, Modifier::normal, {}, 2.2, 0);
        ASSERT_TRUE(a && b && c);
        EXPECT_EQ(*a, *b);
        anyDifference = anyDifference || *a != *c;
    }
    EXPECT_TRUE(anyDifference);
}

namespace {

// The same entries inserted in the opposite order of the table's own
// iteration, so that the copy iterates differently.
template <class Table>
Table reinserted(const Table& table) {
    std::vector<typename Table::value_type> entries(table.begin(), table.end());
    Table copy;
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) copy.insert(*it);
    return copy;
}

// Lists the keys as the table hands them out. Comparing the tables can't replace this, because
// equal tables may iterate differently, and that is the very case tested below.
template <class Table>
std::vector<Models::ContentID> iterationOrder(const Table& table) {
    std::vector<Models::ContentID> order;
    for (const auto& [id, value] : table) order.push_back(id);
    return order;
}

} // namespace

TEST(ClassGeneration, EqualContentInsertedInAnotherOrderGivesTheSameClasses) {
    const auto& content = sampleContent();
    AppResourceContainer shuffled = content;
    shuffled.sequences = reinserted(content.sequences);
    shuffled.sequenceTypes = reinserted(content.sequenceTypes);
    shuffled.tags = reinserted(content.tags);
    shuffled.dailyClasses = reinserted(content.dailyClasses);
    // Both preconditions matter: the contents must be equal, or different classes would be right,
    // and the tables must really iterate differently, or the test would show nothing.
    ASSERT_EQ(shuffled, content);
    ASSERT_NE(iterationOrder(shuffled.sequences), iterationOrder(content.sequences));
    ASSERT_NE(iterationOrder(shuffled.tags), iterationOrder(content.tags));

    // The seeds are equal, so a difference between the classes could only come from the order in
    // which the tables are walked.
    auto first = generator(7, content), second = generator(7, shuffled);
    for (const auto& [id, skeleton] : content.skeletons)
        for (double level : {1.0, 2.5}) {
            auto a = first->generateClass(skeleton, Modifier::normal, {}, level, 0);
            auto b = second->generateClass(skeleton, Modifier::normal, {}, level, 0);
            ASSERT_TRUE(a && b) << id.rawValue;
            EXPECT_EQ(*a, *b) << id.rawValue;
        }
}

TEST(ClassGeneration, BrokenContentGivesAnError) {
    ContentBuilder b;
    b.type("flow", true).type("free", false).tag("a").focus("f", 3, {"https://m.example/1.jpg"});
    b.sequence("s1", "flow", Level::beginner, {"a"}).sequence("s2", "free", Level::beginner);
    b.sequence("hard", "flow", Level::advanced, {"a"});
    // Its type has no entry in the table. It is part of the content in each row below, so filling
    // a generator has to cope with it as well.
    b.sequence("orphan", "nowhere", Level::beginner, {"a"});
    // Copied while the tag table is still full; then only the copy's table is cleared. With no
    // whitelist either, there is no tag to try, and the fill fails although the `free` slots would
    // ignore tags anyway.
    ContentBuilder untagged = b;
    untagged.container.tags.clear();

    // `content` is a plain pointer, so the two builders must outlive the rows.
    struct Row {
        const char* what;
        const AppResourceContainer* content;
        Mivell::Resource<Models::Skeleton> skeleton;
        Case expected;
        std::string identifier;
    };
    // The identifier names what couldn't be resolved, the focus or the type; for mismatched lists
    // and failed fills it is the skeleton's own "k". A class of `m15` has three slots on its
    // curve, so two flags for three slots fail, and so do two slots for `m30`.
    const std::vector<Row> rows = {
        {"unknown focus", &b.container, ContentBuilder::skeleton("k", "gone", ClassDuration::m15, {"flow", "flow", "free"}, {false, false, false}),
         Case::focusNotFound, "gone"},
        {"unknown sequence type", &b.container, ContentBuilder::skeleton("k", "f", ClassDuration::m15, {"flow", "mystery", "free"}, {false, false, false}),
         Case::sequenceTypeNotFound, "mystery"},
        {"fewer flags than slots", &b.container, ContentBuilder::skeleton("k", "f", ClassDuration::m15, {"flow", "flow", "free"}, {false, false}),
         Case::unequalSlotLists, "k"},
        {"slots unlike the curve", &b.container, ContentBuilder::skeleton("k", "f", ClassDuration::m30, {"flow", "free"}, {false, false}),
         Case::unequalSlotLists, "k"},
        {"no tags to try, even for untagged slots", &untagged.container,
         ContentBuilder::skeleton("k", "f", ClassDuration::m15, {"free", "free", "free"}, {false, false, false}),
         Case::noCompatibleSequence, "k"},
    };
    for (const auto& row : rows) {
        auto gen = generator(1, *row.content);
        auto made = gen->generateClass(row.skeleton, Modifier::normal, {}, 1, 0);
        ASSERT_FALSE(made) << row.what;
        EXPECT_EQ(made.error().kind, row.expected) << row.what << ": " << made.error().description();
        EXPECT_EQ(made.error().identifier.rawValue, row.identifier) << row.what;
    }

    // Only an advanced sequence of the type exists: nothing at or below a beginner slot.
    ContentBuilder onlyHard;
    onlyHard.type("flow", true).type("free", false).tag("a").focus("f", 3);
    onlyHard.sequence("hard", "flow", Level::advanced, {"a"}).sequence("s2", "free", Level::beginner);
    auto gen = generator(1, onlyHard.container);
    // The middle slot is the one that can't be filled: breaking constraints may go down in level,
    // while the only `flow` sequence is above it.
    auto made = gen->generateClass(ContentBuilder::skeleton("k", "f", ClassDuration::m15, {"free", "flow", "free"}, {false, false, false}),
                                   Modifier::normal, {}, 1, 0);
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().kind, Case::noCompatibleSequence);
    EXPECT_EQ(made.error().description(), "It has been impossible to find a compatible sequence, even with constraints breaking");

    // Built without `initialize`, so it has no content to work with and must answer with an error.
    ClassGenerator empty(RandomSource::seeded(1));
    EXPECT_EQ(empty.generateClass(rows[0].skeleton, Modifier::normal, {}, 1, 0).error().kind, Case::notInitialized);
}

TEST(ClassGeneration, ErrorTexts) {
    using Error = ClassGenerator::Error;
    EXPECT_EQ((Error{Case::focusNotFound, "f1", {}}).description(), "Cannot retrieve focus with identifier f1");
    EXPECT_EQ((Error{Case::sequenceTypeNotFound, "t9", {}}).description(),
              "Programmatic error: sequence type model with identifier t9 not found");
}

TEST(ClassGeneration, EdgeCasesOfTheGenerator) {
    ContentBuilder b;
    b.type("flow", true).type("free", false).tag("a").daily("d", "Evening Calm");
    b.focus("f", 2, {"https://m.example/A.jpg", "https://m.example/B.jpg"}).focus("bare", 4);
    // One tagged and one untagged sequence for each level, so any level that the curve asks for
    // can be met exactly and the levels of a class show the curve.
    for (Level level : Models::allLevels) {
        const std::string name(Models::toString(level));
        b.sequence("flow-" + name, "flow", level, {"a"}).sequence("free-" + name, "free", level);
    }
    auto gen = generator(3, b.container);

    // No slots: a class without sequences.
    auto empty = gen->generateClass(ContentBuilder::skeleton("e", "f", ClassDuration::m15, {}, {}), Modifier::normal, {}, 1, 0);
    ASSERT_FALSE(empty); // the curve has three slots
    // The result has two layers: the outer one says whether an error occurred, the inner one
    // whether the tag could fill the slots. No slots at all counts as filled, with an empty list.
    // `generateClass` refuses the same skeleton because it compares the slots with the curve
    // first.
    auto none = gen->fillSlots(ContentBuilder::skeleton("e", "f", ClassDuration::m15, {}, {}), {}, {"a"}, "a", false);
    ASSERT_TRUE(none && *none);
    EXPECT_TRUE((*none)->empty());

    // The level is capped at the focus's maximum; the class keeps the modifier as given.
    const auto thirty = ContentBuilder::skeleton("t", "f", ClassDuration::m30, {"free", "flow", "flow", "flow", "flow", "free"},
                                                 {false, true, false, true, false, false});
    // 3.4 + 1.0 would be 4.4, but focus "f" allows 2, and for level 2 the six slots come out as
    // one beginner, four novice and one beginner.
    auto capped = gen->generateClass(thirty, Modifier::normal, {}, 3.4, 1.0);
    ASSERT_TRUE(capped);
    EXPECT_EQ(capped->userLevelModifier, 1.0);
    std::string levels;
    // Uses the level's number as an index into the letters, so it relies on the enum running from
    // beginner at 0 to advanced at 3.
    for (const auto& id : capped->sequences) levels += "BNIA"[static_cast<int>(b.container.sequences.at(id).appDefined.level)];
    EXPECT_EQ(levels, "BNNNNB");
    EXPECT_EQ(capped->name, "Evening Calm");

    // A user level that is no number still makes the easiest class.
    auto odd = gen->generateClass(thirty, Modifier::normal, {}, std::numeric_limits<double>::quiet_NaN(), 0);
    ASSERT_TRUE(odd);
    for (const auto& id : odd->sequences) EXPECT_EQ(b.container.sequences.at(id).appDefined.level, Level::beginner);

    // Cover pictures.
    const auto A = ContentBuilder::url("https://m.example/A.jpg"), B = ContentBuilder::url("https://m.example/B.jpg");
    std::set<std::string> seen;
    for (int i = 0; i < 40; ++i) {
        // A picture already used is passed over while another is left, so B is the only answer
        // here. When both are used the choice is open again, and the 40 rounds must bring up each
        // of them at least once.
        EXPECT_EQ(gen->coverImage({A, B}, {A}), B);
        seen.insert(gen->coverImage({A, B}, {A, B})->absoluteString());
    }
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_FALSE(gen->coverImage({}, {A}));
    // The focus "bare" has no pictures, which must leave the cover empty without failing the
    // class.
    auto bare = gen->generateClass(ContentBuilder::skeleton("b", "bare", ClassDuration::m15, {"free", "free", "free"}, {false, false, false}),
                                   Modifier::normal, {}, 1, 0);
    ASSERT_TRUE(bare);
    EXPECT_FALSE(bare->coverImageURL);

    // No daily-class names: an empty name.
    ContentBuilder nameless = b;
    nameless.container.dailyClasses.clear();
    EXPECT_EQ(generator(3, nameless.container)->generateClass(thirty, Modifier::normal, {}, 1, 0)->name, "");
}

TEST(ClassGeneration, TransitionsJoinMatchingPositions) {
    ContentBuilder b;
    b.type("move", false).type("bridge", false, true).tag("a").focus("f", 2);
    b.sequence("a", "move", Level::beginner, {}, "standing", "P").sequence("b", "move", Level::novice, {}, "P", "seated");
    b.sequence("c", "move", Level::beginner, {}, "supine", "prone");
    b.sequence("t-pp", "bridge", Level::beginner, {}, "P", "P");
    b.sequence("t-case", "bridge", Level::beginner, {}, "Seated", "supine");
    auto gen = generator(5, b.container);
    const auto& seqs = b.container.sequences;
    // The transitions themselves are not in the list. They are looked up in the generator's
    // content and placed only between neighbours whose positions match.
    const std::vector<ClassGenerator::SequenceResource> picked = {seqs.at("a"), seqs.at("b"), seqs.at("c")};
    // P to P joins a and b; nothing joins "seated" to "supine" (letter case counts).
    EXPECT_EQ(ids(gen->insertTransitions(picked)), (std::vector<std::string>{"a", "t-pp", "b", "c"}));
    // One sequence has no neighbour to be joined to, so the list comes back as it was; an empty
    // list likewise stays empty.
    EXPECT_EQ(ids(gen->insertTransitions({seqs.at("a")})), (std::vector<std::string>{"a"}));
    EXPECT_TRUE(gen->insertTransitions({}).empty());
}

TEST(ClassGeneration, TheFirstTagThatFillsEveryConsistentSlotIsKept) {
    ContentBuilder b;
    b.type("flow", true).tag("t1").tag("t2").focus("f", 2);
    // Only t2 is carried at the levels of both consistent slots.
    b.sequence("x1", "flow", Level::beginner, {"t1"}).sequence("x2", "flow", Level::beginner, {"t2"});
    // As long as y2 exists, t1 has a beginner (x1) and a novice (y2), while t2 has x2 and z1 with
    // y1. Either tag could fill the first two slots, so the order of the whitelist decides.
    b.sequence("y1", "flow", Level::novice, {"t2"}).sequence("y2", "flow", Level::novice, {"t1"});
    b.sequence("z1", "flow", Level::beginner, {"t2"});
    auto gen = generator(11, b.container);
    const auto skeleton = ContentBuilder::skeleton("k", "f", ClassDuration::m15, {"flow", "flow", "flow"}, {true, true, false}, {"t1", "t2"});
    // Repeating the pick brings different shuffles. Which sequence is drawn may change from round
    // to round, but the tag must not.
    for (int i = 0; i < 20; ++i) {
        auto picked = gen->pickSequences(skeleton, {Level::beginner, Level::novice, Level::beginner}, false);
        ASSERT_TRUE(picked && *picked);
        // t1 comes first in the whitelist and fits both consistent slots (x1, y2).
        const auto& list = **picked;
        const bool t1 = carries(list[0].appDefined, "t1") && carries(list[1].appDefined, "t1");
        EXPECT_TRUE(t1) << ids(list)[0] << " " << ids(list)[1];
    }
    // Without a novice t1, the second tag is the one kept.
    b.container.sequences.erase("y2");
    // The first generator was filled before the erase, so the changed content needs a new one. Now
    // t1 finds no novice for the second slot, and as breaking is off, the pick must move on to t2.
    auto second = generator(11, b.container);
    for (int i = 0; i < 20; ++i) {
        auto picked = second->pickSequences(skeleton, {Level::beginner, Level::novice, Level::beginner}, false);
        ASSERT_TRUE(picked && *picked);
        const auto& list = **picked;
        EXPECT_TRUE(carries(list[0].appDefined, "t2") && carries(list[1].appDefined, "t2"));
        EXPECT_NE(list[2].id, list[0].id); // unused sequences come before repeats
    }
}

TEST(ClassGeneration, RefillingSwapsTheWholeSnapshot) {
    // The prefix goes into the sequence ids and into the only daily-class name, so a finished
    // class shows from its name which content it was made from.
    auto build = [](const std::string& prefix) {
        ContentBuilder b;
        b.type("flow", true).tag("a").focus("f", 3).daily(prefix + "d", prefix + "name");
        for (Level level : Models::allLevels)
            for (int i = 0; i < 5; ++i)
                b.sequence(prefix + std::string(Models::toString(level)) + std::to_string(i), "flow", level, {"a"});
        return b.container;
    };
    const AppResourceContainer oldContent = build("old-"), newContent = build("new-");
    ClassGenerator gen(RandomSource::seeded(9));
    EXPECT_TRUE(gen.initialize(oldContent));
    EXPECT_FALSE(gen.initialize(newContent)); // filled once
    // Holding the snapshot keeps the old content alive and unchanged while the generator moves on
    // to the new one. The refused second `initialize` must have left the old content in place for
    // this to hold.
    const auto held = gen.content();
    gen.replaceContent(newContent);
    EXPECT_TRUE(held->sequences.contains(Models::ContentID("old-beginner0")));
    EXPECT_TRUE(gen.content()->sequences.contains(Models::ContentID("new-beginner0")));

    const auto skeleton = ContentBuilder::skeleton("k", "f", ClassDuration::m30, {"flow", "flow", "flow", "flow", "flow", "flow"},
                                                   {true, false, true, false, true, false});
    // The threads only set flags and the main thread checks them after the joins. The threads use
    // the generator, the skeleton and the flags by reference, so they have to be joined before
    // this scope ends.
    std::atomic<bool> mixed = false, failed = false;
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t)
        readers.emplace_back([&] {
            for (int i = 0; i < 150; ++i) {
                auto made = gen.generateClass(skeleton, Modifier::normal, {}, 2.5, 0);
                if (!made) {
                    failed = true;
                    continue;
                }
                // Both prefixes are four characters long, "old-" and "new-". `rfind` from position
                // 0 tests whether an id starts with the same one; an id that doesn't would mean
                // that one class was made from two contents.
                const std::string prefix = made->name.substr(0, 4);
                for (const auto& id : made->sequences)
                    if (id.rawValue.rfind(prefix, 0) != 0) mixed = true;
            }
        });
    for (int i = 0; i < 40; ++i) gen.replaceContent(i % 2 ? newContent : oldContent);
    for (auto& reader : readers) reader.join();
    EXPECT_FALSE(failed);
    EXPECT_FALSE(mixed);
}

namespace {

// The fill in its plain form: shuffle every sequence (Fisher-Yates from the
// front), then take for each slot the first fitting unused sequence, else the
// first fitting one.
std::optional<std::vector<std::string>> plainFill(const AppResourceContainer& content, const Models::Skeleton& skeleton,
                                                  const std::vector<Level>& levels, const std::vector<Models::ContentID>& allowed,
                                                  const Models::ContentID& consistencyTag, bool breaking, const RandomSource& random) {
    std::vector<ClassGenerator::SequenceResource> pool;
    for (const auto& [id, s] : content.sequences) pool.push_back(s);
    // At step i one of the entries from i to the end is swapped into place i, so each order is
    // equally likely. Writing `i + 1 < size` also makes an empty pool harmless.
    for (std::size_t i = 0; i + 1 < pool.size(); ++i) std::swap(pool[i], pool[i + random.uniform(pool.size() - i)]);
    // `remaining` loses what is picked, while `pool` keeps the full shuffled list. A sequence is
    // therefore repeated only when no unused one fits the slot, and the repeat is the first match
    // in the same shuffled order.
    auto remaining = pool;
    std::vector<std::string> picked;
    for (std::size_t k = 0; k < levels.size(); ++k) {
        const auto& type = content.sequenceTypes.at(skeleton.sequenceTypes[k]);
        // Only a slot flagged as consistent gets the tag; the others need no more than one of the
        // allowed tags.
        const ClassGenerator::Slot slot{levels[k], &type, &allowed,
                                        skeleton.sequenceConsistencies[k] ? std::optional(consistencyTag) : std::nullopt, breaking};
        if (auto i = ClassGenerator::firstMatchingSequenceIndex(slot, remaining)) {
            picked.push_back(remaining[*i].id.rawValue);
            remaining.erase(remaining.begin() + static_cast<std::ptrdiff_t>(*i));
        } else if (auto j = ClassGenerator::firstMatchingSequenceIndex(slot, pool)) {
            picked.push_back(pool[*j].id.rawValue);
        } else {
            return std::nullopt;
        }
    }
    return picked;
}

} // namespace

TEST(ClassGeneration, IndexedFillsDrawLikeThePlainShuffle) {
    ContentBuilder b;
    b.type("flow", true).type("free", false).tag("a").tag("b").focus("f", 3);
    b.sequence("n1", "flow", Level::novice, {"a"}).sequence("n2", "flow", Level::novice, {"a", "b"});
    b.sequence("n3", "flow", Level::novice, {"b"}).sequence("b1", "flow", Level::beginner, {"a"});
    b.sequence("b2", "flow", Level::beginner, {"b"}).sequence("i1", "flow", Level::intermediate, {"a"});
    b.sequence("n4", "flow", Level::novice, {"b"}).sequence("b3", "flow", Level::beginner, {"a", "b"});
    b.sequence("f1", "free", Level::novice).sequence("f2", "free", Level::beginner).sequence("f3", "free", Level::novice);
    // Three slots must share the tag "a", but only n1 and n2 are novice `flow` sequences with it,
    // so the fills also go through the relaxed steps. There are six slots on `m15` because
    // `fillSlots` takes the levels as given and the curve isn't involved.
    const auto skeleton = ContentBuilder::skeleton("k", "f", ClassDuration::m15, {"flow", "flow", "free", "flow", "flow", "flow"},
                                                   {true, false, false, true, true, false});
    const std::vector<Level> levels(6, Level::novice);
    const std::vector<Models::ContentID> allowed = {"a", "b"};
    auto gen = generator(2024, b.container);
    // The seed differs from the generator's, so the two streams aren't meant to match draw by
    // draw; what is compared is how often each result comes up.
    const RandomSource plainRandom = RandomSource::seeded(4048);

    const int draws = 50000;
    std::map<std::vector<std::string>, int> indexed, plain;
    for (int i = 0; i < draws; ++i) {
        auto filled = gen->fillSlots(skeleton, levels, allowed, "a", true);
        ASSERT_TRUE(filled && *filled);
        ++indexed[ids(**filled)];
        auto reference = plainFill(b.container, skeleton.appDefined, levels, allowed, "a", true, plainRandom);
        ASSERT_TRUE(reference);
        ++plain[*reference];
    }
    // The union of both sets of keys, so that a result seen on one side only counts in full;
    // `operator[]` gives 0 for the side that lacks it.
    std::set<std::vector<std::string>> outcomes;
    for (const auto& [key, n] : indexed) outcomes.insert(key);
    for (const auto& [key, n] : plain) outcomes.insert(key);
    double distance = 0;
    // Sums the differences in frequency, and half of that sum is the distance. A result drawn 600
    // times one way and 500 times the other adds 100 / 50000 = 0.002 here, so 0.001 in the end.
    for (const auto& key : outcomes) distance += std::abs(indexed[key] - plain[key]) / double(draws);
    distance /= 2;
    // With only a few possible results the distance would say little, so a fair spread is demanded
    // first. The limit below isn't 0 because two random samples differ a little even when they
    // follow the same rule.
    EXPECT_GT(outcomes.size(), 20u);
    EXPECT_LT(distance, 0.025) << "total variation distance between the two ways of drawing";
}

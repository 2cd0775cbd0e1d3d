#pragma once

#include "App/Dependencies/ClassGenerator/RandomSource.hpp"
#include "App/Models/AppResourceContainer.hpp"
#include "App/Models/ZaveClass.hpp"

#include <tl/expected.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

// Builds classes from the downloaded content: a skeleton gives one sequence
// type per slot, the level curve gives each slot a level, every slot gets a
// sequence of its type, level and tags, transitions join sequences whose body
// positions call for one, and the class gets a name and a cover.
//
// The content is held as an immutable snapshot that is replaced whole, so
// classes can be generated on any thread while the content is refilled.
class ClassGenerator {
public:
    using ContentID = Models::ContentID;
    using SequenceResource = Mivell::Resource<Models::Sequence>;
    using SequenceTypeResource = Mivell::Resource<Models::SequenceType>;
    using SkeletonResource = Mivell::Resource<Models::Skeleton>;

    // ---- Level curves ----

    struct SequenceCurveKey {
        Models::ClassDuration classDuration;
        int scl;
        friend bool operator==(const SequenceCurveKey&, const SequenceCurveKey&) = default;
        struct Hash {
            std::size_t operator()(const SequenceCurveKey& key) const noexcept;
        };
    };
    enum class DifficultyModifier { simpler, normal, harder };
    using SequenceCurve = std::unordered_map<SequenceCurveKey, std::vector<Models::Level>, SequenceCurveKey::Hash>;

    // The 25 curves, built from the fixed table on every call.
    static SequenceCurve sequenceLevelCurve();
    // The anchor score of a whole user level (1 to the duration's highest level).
    static int anchorScl(long long userLevel, Models::ClassDuration duration);
    // The class score of a user level. A level that is not a number, is
    // infinite, or lies outside 1 ... the duration's highest level is first
    // brought to the nearest end of that range (the score is unchanged for
    // every finite level).
    static int scl(Models::ClassDuration duration, double level);
    static double clampedLevel(double level, Models::ClassDuration duration);
    // The score one step easier or harder, within the duration's curves.
    static int modifiedScl(int scl, Models::ClassDuration duration, DifficultyModifier modifier);
    static std::vector<SequenceCurveKey> curveKeys(Models::ClassDuration duration);
    static std::vector<Models::Level> curveLevels(int scl, Models::ClassDuration duration, DifficultyModifier modifier);

    // ---- Sequence matching ----

    // Constraints that a relaxation step loosens (an option set).
    enum ConstraintRelaxation : int { level = 1, consistency = 2, tags = 4 };
    static constexpr int relaxationSteps[] = {level, level | consistency, level | consistency | tags};

    struct Slot {
        Models::Level level;
        const SequenceTypeResource* sequenceType;
        const std::vector<ContentID>* allowedTags;
        std::optional<ContentID> consistencyTag;
        bool breakingConstraints;
    };

    // Whether `sequence` fits `slot` with the constraints in `relaxation` loosened.
    static bool fits(const Models::Sequence& sequence, const Slot& slot, int relaxation);
    // The position of the first candidate that fits the slot: the exact test
    // first, then (when breaking) each relaxation step over the whole list.
    static std::optional<std::size_t> firstMatchingSequenceIndex(const Slot& slot,
                                                                 const std::vector<SequenceResource>& candidates);

    // ---- Failures ----

    // Content that cannot make a class; the generation ends without one.
    struct Error {
        enum class Case { notInitialized, unequalSlotLists, focusNotFound, sequenceTypeNotFound, noCompatibleSequence };
        Case kind;
        ContentID identifier;
        std::string detail;

        std::string description() const;
        friend bool operator==(const Error& a, const Error& b) { return a.kind == b.kind && a.identifier == b.identifier; }
    };

    // ---- The generator ----

    struct Content;

    explicit ClassGenerator(RandomSource random = RandomSource::live(),
                            std::function<Foundation::Date()> now = &Foundation::Date::now);
    ~ClassGenerator();
    ClassGenerator(const ClassGenerator&) = delete;
    ClassGenerator& operator=(const ClassGenerator&) = delete;

    // Fills the generator from the container once; later calls do nothing.
    // Returns whether this call filled it.
    bool initialize(const AppResourceContainer& resources);
    // Replaces the content as a whole; generations already running keep the
    // snapshot they started with.
    void replaceContent(const AppResourceContainer& resources);
    bool isInitialized() const;
    std::shared_ptr<const Content> content() const;

    tl::expected<Models::ZaveClass, Error> generateClass(const SkeletonResource& skeleton, DifficultyModifier difficulty,
                                                         const std::vector<Foundation::URL>& excludedCoverImages,
                                                         double userLevel, double userLevelModifier) const;

    // One sequence per slot: first without breaking constraints, then with.
    tl::expected<std::vector<SequenceResource>, Error> pickSequences(const SkeletonResource& skeleton,
                                                                     const std::vector<Models::Level>& levels) const;
    // One breaking setting: the first tag of the tag list whose fill succeeds.
    tl::expected<std::optional<std::vector<SequenceResource>>, Error>
    pickSequences(const SkeletonResource& skeleton, const std::vector<Models::Level>& levels,
                  bool breakingConstraints) const;
    // One fill with one consistency tag, from a fresh random order of all sequences.
    tl::expected<std::optional<std::vector<SequenceResource>>, Error>
    fillSlots(const SkeletonResource& skeleton, const std::vector<Models::Level>& levels,
              const std::vector<ContentID>& tags, const ContentID& consistencyTag, bool breakingConstraints) const;

    // A transition between each two neighbours whose positions call for one.
    std::vector<SequenceResource> insertTransitions(const std::vector<SequenceResource>& sequences) const;
    // One of the focus's images not to avoid, else one of all, else none.
    std::optional<Foundation::URL> coverImage(const std::vector<Foundation::URL>& focusImages,
                                              const std::vector<Foundation::URL>& excluding) const;

private:
    struct FillPlan;
    tl::expected<FillPlan, Error> plan(const Content& content, const SkeletonResource& skeleton,
                                       const std::vector<Models::Level>& levels) const;
    std::optional<std::vector<SequenceResource>> fill(const Content& content, const FillPlan& plan,
                                                      std::uint32_t consistencyTag, bool breaking) const;
    tl::expected<std::vector<SequenceResource>, Error> pickSequences(const Content& content, const SkeletonResource& skeleton,
                                                                     const std::vector<Models::Level>& levels) const;
    tl::expected<std::optional<std::vector<SequenceResource>>, Error>
    pickSequences(const Content& content, const SkeletonResource& skeleton, const std::vector<Models::Level>& levels,
                  bool breakingConstraints) const;
    std::vector<SequenceResource> insertTransitions(const Content& content,
                                                    const std::vector<SequenceResource>& sequences) const;

    RandomSource random_;
    std::function<Foundation::Date()> now_;
    mutable std::mutex mutex_;
    std::shared_ptr<const Content> content_;
};

// The generator's snapshot of the content, with indexes over the sequences.
struct ClassGenerator::Content {
    Mivell::ValueTable<Models::Tag> tags;
    Mivell::ValueTable<Models::Focus> focuses;
    Mivell::ResourceTable<Models::SequenceType> sequenceTypes;
    Mivell::ResourceTable<Models::Sequence> sequences;
    Mivell::ResourceTable<Models::Skeleton> skeletons;
    Mivell::ValueTable<Models::DailyClass> dailyClassNames;
    // The sequences whose type is a transition type.
    std::vector<SequenceResource> transitions;

    static std::shared_ptr<const Content> make(const AppResourceContainer& resources);

    // Indexes: sequences by position, their sequence type and level, and the
    // tags they carry, numbered once.
    std::vector<const SequenceResource*> sequenceList;
    std::vector<std::int32_t> typeIndexOf;      // -1: type not in the table
    std::vector<std::uint8_t> levelOf;
    std::vector<std::vector<std::uint32_t>> tagsOf;
    std::vector<std::uint8_t> carriesTableTag;  // carries a tag of the tag table
    std::vector<const SequenceTypeResource*> typeList;
    std::unordered_map<ContentID, std::int32_t> typeIndex;
    std::unordered_map<ContentID, std::uint32_t> tagIndex;
    std::vector<ContentID> tableTagIds;         // the tag table's identifiers
    std::vector<std::vector<std::uint32_t>> byTag;
    // [type * 4 + level] -> sequences
    std::vector<std::vector<std::uint32_t>> byTypeLevel;
    // (type * 4 + level) * tagCount + tag -> sequences
    std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> byTypeLevelTag;
    // (start, end) -> the first transition of `transitions` joining them
    std::map<std::pair<std::string, std::string>, std::size_t> transitionIndex;
    std::vector<const Models::DailyClass*> dailyClassList;
};

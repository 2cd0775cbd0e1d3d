/*
 * Builds one JSON document of invented content records from a set of options. A single seeded
 * generator is passed through the sections, so the place of a draw in the run decides its value,
 * and adding or dropping one shifts the drawn values after it. Sections that refer to others run
 * later: ids gathered for focuses, tags and poses are drawn from again when sequences and
 * skeletons are put together. The JSON type keeps keys in the order they were added, so the order
 * of the assignments is the order in the text.
 */
#include "Tools/SampleContent/SampleContent.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <array>
#include <cstdio>
#include <string_view>
#include <vector>

namespace SampleContent {

namespace {

using Json = nlohmann::ordered_json;

// splitmix64: fixed output on every platform, unlike the standard distributions.
class Draws {
public:
    explicit Draws(std::uint64_t seed) : state_(seed) {}
    // Steps the state by an odd constant, so the state takes 2^64 calls to come round again, then
    // mixes the bits with shifts and multiplications. The arithmetic is unsigned and wraps on
    // overflow by definition.
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // Gives 0 to bound - 1 by remainder. The bound must be at least 1: zero would divide by zero,
    // so callers check for empty lists first.
    int below(int bound) { return static_cast<int>(next() % static_cast<std::uint64_t>(bound)); }
    // Both ends are included: between(2, 5) is 2 + below(4), so 2, 3, 4 or 5.
    int between(int low, int high) { return low + below(high - low + 1); }
    // Uses up one draw whatever the answer; chance(30) is true for the values 0 to 29 out of 0 to
    // 99.
    bool chance(int percent) { return below(100) < percent; }
    // The list must not be empty. The result refers into the list, so it holds only while the list
    // lives and does not grow.
    template <class T>
    const T& pick(const std::vector<T>& items) { return items[static_cast<std::size_t>(below(static_cast<int>(items.size())))]; }

private:
    std::uint64_t state_;
};

// The width is a minimum, filled with zeros: number 7 at width 4 gives "0007", while 12345 at
// width 4 keeps all five digits.
std::string numbered(std::string_view prefix, int number, int width) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%0*d", width, number);
    return std::string(prefix) + digits;
}

// Changes only a first letter from a to z; an empty text or any other first character passes
// through as it is.
std::string capitalized(std::string text) {
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}

// Twenty entries give 400 two-part and 8000 three-part words, so invented names can repeat;
// records are told apart by id instead. Changing the order or number of entries changes the drawn
// words.
const std::vector<std::string> syllables = {"va", "lo", "ke", "shi", "ra", "mu", "do", "ne", "ti", "sa",
                                            "po", "ri", "ha", "ve", "lu", "ka", "mi", "to", "ze", "nu"};

// Takes one draw per part, so changing the number of parts also shifts what is drawn afterwards.
std::string inventedWord(Draws& draws, int parts) {
    std::string word;
    for (int i = 0; i < parts; ++i) word += draws.pick(syllables);
    return word;
}

const std::vector<std::string> positionNames = {"Standing", "Seated", "Kneeling", "Supine",
                                                "Prone", "Tabletop", "Plank", "Squat"};
const std::vector<std::string> poseTypeNames = {"Balance", "Backbend", "Forward fold", "Twist",
                                                "Hip opener", "Core", "Inversion", "Rest"};
// Ordered from easiest to hardest. The index serves as a rank when poses are gathered for each
// level, so a new level has to go in at its right place.
const std::vector<std::string> levels = {"beginner", "novice", "intermediate", "advanced"};

struct SequenceTypeSpec {
    const char* id;
    const char* name;
    bool hasTags;
    bool isTransition;
};
// The order matters: the first entry that is no transition opens each skeleton, the last such
// entry closes it, and the very last entry is the type given to transitions. New types for the
// middle of a class belong between the first and the cool-down.
constexpr std::array<SequenceTypeSpec, 8> sequenceTypes = {{
    {"type-warm-up", "Warm-up", false, false},
    {"type-standing-flow", "Standing flow", true, false},
    {"type-balance", "Balance", true, false},
    {"type-core", "Core", true, false},
    {"type-backbend", "Backbend", true, false},
    {"type-floor", "Floor work", true, false},
    {"type-cool-down", "Cool-down", false, false},
    {"type-transition", "Transition", false, true},
}};

// Used twice: as the names of the first twenty tags and as words inside the pose instructions.
const std::vector<std::string> tagWords = {"Hips", "Shoulders", "Spine", "Hamstrings", "Breath", "Strength",
                                           "Focus", "Calm", "Energy", "Balance", "Flexibility", "Posture",
                                           "Core", "Legs", "Arms", "Neck", "Grounding", "Heart",
                                           "Stamina", "Release"};

// The first nine are handed out in turn to the ordinary focuses; indexes 9 and 10 are kept for the
// two dated ones, so new names can't simply be added at the end or in front.
const std::vector<std::string> focusNames = {"Morning Spark", "Deep Stretch", "Strong Core", "Steady Balance",
                                             "Open Hips", "Quiet Mind", "Power Flow", "Gentle Start",
                                             "Back Care", "Summer Flow", "Autumn Roots"};

// Makes the name part of an id: "Forward fold" becomes "forward-fold". The cast to unsigned char
// is needed because tolower is undefined for negative character values.
std::string slug(std::string_view name) {
    std::string text;
    for (char c : name) text += c == ' ' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Joins the parts as they are, so the base address should come without a slash at its end.
std::string mediaURL(const Options& options, std::string_view kind, std::string_view id, std::string_view file) {
    return options.mediaBaseURL + "/" + std::string(kind) + "/" + std::string(id) + "/" + std::string(file);
}

// The common start of each record; since keys keep their order, the identifier and language come
// before whatever the caller adds.
Json envelope(const std::string& id) {
    Json object;
    object["_identifier"] = id;
    object["_language"] = "en";
    return object;
}

} // namespace

Options standard() { return Options{}; }

Options ofSize(std::size_t bytes) {
    Options options;
    // About 1.25 MB for the standard counts; sequences carry most of it.
    const double scale = static_cast<double>(bytes) / 1.25e6;
    // Scales the default counts: 2,500,000 bytes give a scale of 2, so 640 poses and 6400
    // sequences. The lower limits win for small sizes: 125,000 bytes would give 32 poses, raised
    // to 40. Below that the document stops shrinking in step with the request, and the other
    // counts stay at their defaults throughout. The limit of 100 sequences also leaves room for
    // the 28 pairs of slot type and level.
    options.poses = std::max(40, static_cast<int>(options.poses * scale));
    options.sequences = std::max(100, static_cast<int>(options.sequences * scale));
    return options;
}

std::string deploymentJSON(const Options& options) {
    // The only source of chance here; it is made anew for each call, so one call does not affect
    // the next.
    Draws draws(options.seed);
    Json content = Json::object();

    // Ambient sounds: one expiring on the deployment day, one already expired.
    Json sounds = Json::array();
    const std::vector<std::pair<std::string, std::string>> soundSpecs = {
        {"sound-rain", "Soft Rain"},        {"sound-forest", "Forest Morning"}, {"sound-ocean", "Ocean Waves"},
        {"sound-night-crickets", "Night Crickets"}, {"sound-old-radio", "Old Radio"}, {"sound-wind", "Mountain Wind"}};
    // No draws are made here, so adding a sound leaves the drawn values of the later sections
    // alone. The dates hang on the ids, which have to match the table above.
    for (const auto& [id, name] : soundSpecs) {
        Json sound = envelope(id);
        if (id == "sound-night-crickets") sound["_expire_date"] = deploymentDay;
        if (id == "sound-old-radio") sound["_expire_date"] = "2026-03-01";
        if (id == "sound-forest") sound["_release_date"] = "2026-02-10";
        if (id == "sound-ocean") sound["_release_date"] = "2026-02-10";
        sound["name"] = name;
        sound["sound"] = mediaURL(options, "sounds", id, "loop.wav");
        sound["image"] = mediaURL(options, "sounds", id, "icon.png");
        sound["selected_image"] = mediaURL(options, "sounds", id, "icon-selected.png");
        sounds.push_back(std::move(sound));
    }
    content["ambient_sound"] = std::move(sounds);

    Json dailyClasses = Json::array();
    for (int i = 1; i <= options.dailyClasses; ++i) {
        Json daily = envelope(numbered("daily-", i, 3));
        daily["name"] = capitalized(inventedWord(draws, 2)) + " " + capitalized(inventedWord(draws, 3));
        dailyClasses.push_back(std::move(daily));
    }
    content["daily_class"] = std::move(dailyClasses);

    // Focus areas: the last two are dated around the deployment day.
    std::vector<std::string> focusIds;
    Json focuses = Json::array();
    // The two dated focuses come on top of the requested number. With the default 7, indexes 0 to
    // 6 are ordinary, 7 is the summer one and 8 the autumn one.
    for (int i = 0; i < options.focuses + 2; ++i) {
        const bool summer = i == options.focuses, autumn = i == options.focuses + 1;
        const std::string& name = summer ? focusNames[9] : autumn ? focusNames[10] : focusNames[static_cast<std::size_t>(i) % 9];
        std::string id = "focus-" + slug(name);
        // From index 9 on the ordinary names start again, so the index is added to keep ids apart:
        // index 9 reuses "Morning Spark" and gets "focus-morning-spark-9".
        if (!summer && !autumn && i >= 9) id += "-" + std::to_string(i);
        focusIds.push_back(id);
        Json focus = envelope(id);
        if (summer) focus["_release_date"] = deploymentDay;
        if (autumn) focus["_release_date"] = "2026-09-01";
        if (i == 1) focus["_release_date"] = "2026-01-15";
        if (i == 2) focus["_release_date"] = "2026-01-15";
        focus["name"] = name;
        focus["short_description"] = "A " + std::to_string(draws.between(2, 6)) + "-week course to " +
                                     inventedWord(draws, 2) + " your practice.";
        focus["description"] = "Classes that build on each other, from gentle " + inventedWord(draws, 2) +
                               " work to a confident " + inventedWord(draws, 3) + ".";
        focus["progression_multiplier"] = std::array<double, 4>{1.0, 0.8, 1.25, 1.5}[static_cast<std::size_t>(draws.below(4))];
        Json images = Json::array();
        // The focus at index 3 has exactly one image, a case the draw of 2 to 5 would not give. No
        // draw is made for it.
        const int imageCount = i == 3 ? 1 : draws.between(2, 5);
        for (int k = 1; k <= imageCount; ++k) images.push_back(mediaURL(options, "focus", id, numbered("cover-", k, 2) + ".jpg"));
        focus["images"] = std::move(images);
        focus["maximum_level"] = draws.between(2, 4);
        // Gives 0.5 to 3.0 in steps of a half.
        focus["daily_class_weight"] = 0.5 * draws.between(1, 6);
        focus["initial_coach_message"] = "Welcome to " + name + "! Let's start gently and build from there.";
        focuses.push_back(std::move(focus));
    }
    content["focus"] = std::move(focuses);

    Json types = Json::array();
    for (const auto& spec : sequenceTypes) {
        Json type = envelope(spec.id);
        type["name"] = spec.name;
        type["has_tags"] = spec.hasTags;
        type["is_transition"] = spec.isTransition;
        types.push_back(std::move(type));
    }
    content["sequence_type"] = std::move(types);

    std::vector<std::string> tagIds;
    Json tags = Json::array();
    for (int i = 0; i < options.tags; ++i) {
        const std::string id = numbered("tag-", i + 1, 3);
        tagIds.push_back(id);
        Json tag = envelope(id);
        // With the default 24 tags, the first 20 take their names from the list and the last 4 are
        // invented; only those 4 use draws.
        tag["name"] = i < static_cast<int>(tagWords.size()) ? tagWords[static_cast<std::size_t>(i)]
                                                           : capitalized(inventedWord(draws, 3));
        tags.push_back(std::move(tag));
    }
    content["tag"] = std::move(tags);

    // These ids are made ahead of their own records because the poses below refer to them. The
    // records are written further down from the same lists, matched by index.
    std::vector<std::string> positionIds, poseTypeIds;
    for (const auto& name : positionNames) positionIds.push_back("position-" + slug(name));
    for (const auto& name : poseTypeNames) poseTypeIds.push_back("pose-type-" + slug(name));

    std::vector<std::string> poseIds, poseNames;
    Json poses = Json::array();
    for (int i = 1; i <= options.poses; ++i) {
        const std::string id = numbered("pose-", i, 4);
        poseIds.push_back(id);
        std::string name = capitalized(inventedWord(draws, 2)) + " " + capitalized(inventedWord(draws, 2)) + " Pose";
        poseNames.push_back(name);
        Json pose = envelope(id);
        pose["name"] = name;
        // Covers three forms of an optional field: 0 to 6 give a name, 7 an explicit null, and 8
        // or 9 leave the key out.
        const int sanskrit = draws.below(10);
        if (sanskrit < 7) pose["sanskrit_name"] = capitalized(inventedWord(draws, 3)) + "asana";
        else if (sanskrit == 7) pose["sanskrit_name"] = nullptr;
        // Levels go round in turn without a draw. The lists of poses by level, built after this
        // loop, count on the same pattern, so both have to change together.
        pose["level"] = levels[static_cast<std::size_t>((i - 1) % 4)];
        Json preliminary = Json::array();
        // This pose's own name is already last in the list, so the draw stops one short of it and
        // picks from earlier poses. The first pose has none before it, and the check keeps below()
        // from getting a bound of zero. The same name may be picked twice.
        if (poseNames.size() > 1)
            for (int k = draws.below(3); k > 0; --k) preliminary.push_back(poseNames[static_cast<std::size_t>(draws.below(static_cast<int>(poseNames.size()) - 1))]);
        pose["preliminary_poses"] = std::move(preliminary);
        pose["position"] = draws.pick(positionIds);
        pose["type"] = draws.pick(poseTypeIds);
        Json instructions = Json::array();
        // The count is drawn in the loop's start, and so once; drawing it in the condition would
        // draw again on each round.
        for (int k = draws.between(2, 6); k > 0; --k)
            instructions.push_back("Breathe in and " + inventedWord(draws, 2) + " the " +
                                   tagWords[static_cast<std::size_t>(draws.below(static_cast<int>(tagWords.size())))] +
                                   " for " + std::to_string(draws.between(2, 8)) + " breaths.");
        pose["instructions"] = std::move(instructions);
        pose["small_preview"] = mediaURL(options, "poses", id, "preview.jpg");
        pose["playlist"] = mediaURL(options, "poses", id, "video.m3u8");
        poses.push_back(std::move(pose));
    }
    content["pose"] = std::move(poses);
    // The poses at or below each level (pose i is of level (i - 1) % 4).
    std::vector<std::vector<std::string>> posesUpToLevel(levels.size());
    // Here i counts from zero: i = 1, pose "pose-0002", is novice and goes into the lists for
    // novice, intermediate and advanced. The last list therefore holds every pose.
    for (std::size_t i = 0; i < poseIds.size(); ++i)
        for (std::size_t level = i % levels.size(); level < levels.size(); ++level) posesUpToLevel[level].push_back(poseIds[i]);

    Json positions = Json::array();
    for (std::size_t i = 0; i < positionIds.size(); ++i) {
        Json position = envelope(positionIds[i]);
        position["name"] = positionNames[i];
        positions.push_back(std::move(position));
    }
    content["pose_position"] = std::move(positions);

    Json poseTypes = Json::array();
    for (std::size_t i = 0; i < poseTypeIds.size(); ++i) {
        Json poseType = envelope(poseTypeIds[i]);
        poseType["name"] = poseTypeNames[i];
        poseTypes.push_back(std::move(poseType));
    }
    content["pose_type"] = std::move(poseTypes);

    // Body positions as the sequences name them (free texts).
    const std::vector<std::string> bodyPositions = {"standing", "seated", "kneeling", "supine", "prone", "tabletop"};
    // Points into the constant table, which outlives this call, and keeps its order: warm-up at
    // the front, cool-down at the back, five tagged types between.
    std::vector<const SequenceTypeSpec*> slotTypes;
    for (const auto& spec : sequenceTypes)
        if (!spec.isTransition) slotTypes.push_back(&spec);

    // Builds one record for both ordinary sequences and transitions, whose ids are numbered
    // separately. It draws from the shared generator, so the order of calls matters. Lengths are
    // in seconds: 240 to 360 in half-second steps for a sequence, which averages the five minutes
    // of a slot, and 5 to 15 for a transition.
    auto sequenceObject = [&](int number, const SequenceTypeSpec& type, const std::string& level,
                              const std::string& start, const std::string& end, bool transition) {
        const std::string id = numbered(transition ? "transition-" : "sequence-", number, 5);
        Json sequence = envelope(id);
        sequence["type"] = type.id;
        sequence["level"] = level;
        sequence["start_position"] = start;
        sequence["end_position"] = end;
        Json sequenceTags = Json::array();
        // Transitions carry no tags, and without any tags there is nothing to pick from.
        if (!transition && !tagIds.empty()) {
            for (int k = draws.between(1, 3); k > 0; --k) {
                const std::string& tag = draws.pick(tagIds);
                // A repeated tag is dropped, not drawn again, so three draws may leave a single
                // tag.
                if (std::find(sequenceTags.begin(), sequenceTags.end(), tag) == sequenceTags.end()) sequenceTags.push_back(tag);
            }
        }
        sequence["tags"] = std::move(sequenceTags);
        sequence["playlist"] = mediaURL(options, "sequences", id, "clip.m3u8");
        // A sequence shows poses of its level or easier.
        const auto levelIndex = static_cast<std::size_t>(std::find(levels.begin(), levels.end(), level) - levels.begin());
        // A level not found in the list gets an index one past the end; the limit turns that into
        // the hardest level, whose list has all poses.
        const auto& candidates = posesUpToLevel[std::min(levelIndex, levels.size() - 1)];
        Json sequencePoses = Json::array();
        // The list is empty when no poses were asked for, and the sequence then has none. Picks
        // may repeat within a sequence.
        if (!candidates.empty())
            for (int k = transition ? 1 : draws.between(1, 5); k > 0; --k) sequencePoses.push_back(draws.pick(candidates));
        sequence["poses"] = std::move(sequencePoses);
        // A plan has one slot per five minutes (see the skeletons below) and a
        // sequence fills a slot, so a class comes near its plan's length.
        sequence["duration"] = transition ? 5.0 + draws.below(11) : 240.0 + 0.5 * draws.below(241);
        return sequence;
    };

    Json sequences = Json::array();
    for (int i = 0; i < options.sequences; ++i) {
        // The first rounds give every slot type every level; the rest are drawn.
        const bool round = i < static_cast<int>(slotTypes.size() * levels.size());
        // With 7 slot types and 4 levels the first 28 sequences cover each pair once: i = 9 gives
        // type 9 % 7 = 2, balance, and level 9 / 7 = 1, novice. Fewer than 28 sequences leave
        // pairs out.
        const SequenceTypeSpec& type = round ? *slotTypes[static_cast<std::size_t>(i) % slotTypes.size()] : *draws.pick(slotTypes);
        const std::string& level = round ? levels[static_cast<std::size_t>(i) / slotTypes.size()] : draws.pick(levels);
        sequences.push_back(sequenceObject(i + 1, type, level, draws.pick(bodyPositions), draws.pick(bodyPositions), false));
    }
    // Transitions between every two body positions, some both ways, a few in place.
    int transitionNumber = 0;
    for (const auto& from : bodyPositions)
        for (const auto& to : bodyPositions) {
            // The draw is made only when both positions are the same. Thirty pairs differ and six
            // do not, so there are 30 to 72 transitions, whatever the options say about sequences.
            if (from == to && !draws.chance(30)) continue;
            for (int k = draws.between(1, 2); k > 0; --k)
                sequences.push_back(sequenceObject(++transitionNumber, sequenceTypes.back(), "beginner", from, to, true));
        }
    content["sequence"] = std::move(sequences);

    // Skeletons: warm-up first, cool-down last, tagged slots between.
    Json skeletons = Json::array();
    // The length is written as text and paired with its slot count, minutes divided by five. The
    // two must be kept in step by hand.
    const std::array<std::pair<const char*, int>, 3> durations = {{{"15", 3}, {"30", 6}, {"60", 12}}};
    int skeletonNumber = 0;
    // The default options give 9 focuses, 3 lengths and 2 variants, so 54 skeletons under one
    // running number.
    for (const auto& focusId : focusIds)
        for (const auto& [duration, slots] : durations)
            for (int variant = 0; variant < options.skeletonVariants; ++variant) {
                Json skeleton = envelope(numbered("skeleton-", ++skeletonNumber, 3));
                skeleton["name"] = capitalized(inventedWord(draws, 2)) + " " + duration + "-minute plan";
                skeleton["focus"] = focusId;
                skeleton["duration"] = duration;
                std::vector<std::string> whitelist;
                // Odd variants get a whitelist and even ones an empty list, so with two variants
                // both cases occur for each focus and length. Repeats are dropped, so fewer than
                // three tags may remain.
                if (variant % 2 == 1 && !tagIds.empty())
                    for (int k = draws.between(3, 6); k > 0; --k) {
                        const std::string& tag = draws.pick(tagIds);
                        if (std::find(whitelist.begin(), whitelist.end(), tag) == whitelist.end()) whitelist.push_back(tag);
                    }
                skeleton["tag_whitelist"] = whitelist;
                Json slotTypeIds = Json::array(), consistencies = Json::array();
                for (int slot = 0; slot < slots; ++slot) {
                    // For the middle slots the draw is 1 + below(5), so indexes 1 to 5 of the
                    // seven: neither the warm-up nor the cool-down turns up there.
                    const SequenceTypeSpec* type = slot == 0 ? slotTypes.front()
                                                 : slot == slots - 1 ? slotTypes.back()
                                                                     : slotTypes[1 + static_cast<std::size_t>(draws.below(static_cast<int>(slotTypes.size()) - 2))];
                    slotTypeIds.push_back(type->id);
                    // One entry per slot, in step with the types above. An untagged type gets
                    // false without a draw.
                    consistencies.push_back(type->hasTags && draws.chance(50));
                }
                skeleton["sequence_types"] = std::move(slotTypeIds);
                skeleton["sequence_consistencies"] = std::move(consistencies);
                skeletons.push_back(std::move(skeleton));
            }
    content["skeleton"] = std::move(skeletons);

    // Notifications keyed "1" to "12", so that text order differs from number order.
    Json notifications = Json::array();
    for (int i = 1; i <= 12; ++i) {
        Json notification = envelope(std::to_string(i));
        if (i == 5) {
            notification["_release_date"] = "2026-04-01";
            notification["_expire_date"] = "2026-12-31";
        }
        notification["title"] = "Time for " + capitalized(inventedWord(draws, 2));
        // The twelfth has an empty message, which gives readers of the document that case to
        // handle.
        notification["message"] = i == 12 ? "" : "Your mat is waiting: " + std::to_string(draws.between(10, 40)) + " calm minutes today.";
        notifications.push_back(std::move(notification));
    }
    content["notification"] = std::move(notifications);

    // An indent of -1 puts the whole document on one line; 2 spreads it out for reading.
    return content.dump(options.pretty ? 2 : -1);
}

} // namespace SampleContent

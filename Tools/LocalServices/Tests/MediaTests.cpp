// The content service as the deployments' media host: stream playlists that
// last as long as their records, pictures that decode, 404 for the rest.
#include "Tools/LocalServices/Tests/ServicesTestSupport.hpp"

#include "Platform/UIKit/Drawing/ImageCodec.hpp"

#include <cstdlib>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <sstream>

using namespace ServicesTesting;
using LocalServices::Service;
using Json = nlohmann::json;

namespace {

// All tests share one running services instance and one client session, since both are made once
// for the suite. A test that needs other options copies hosting->options() and starts an instance
// of its own, so the shared one keeps its settings.
class Media : public ::testing::Test {
protected:
    // GoogleTest runs this once, before the first test of the suite. The raw pointers own what
    // they point to until TearDownTestSuite, so neither object is left to static destruction at
    // exit.
    static void SetUpTestSuite() {
        LocalServices::Options options;
        options.kestrinKey = signingKey;
        options.serveMedia = true;
        options.deployments = {small()};
        hosting = LocalServices::Services::start(options).release();
        client = new std::shared_ptr<Foundation::URLSession>(trusting(*hosting));
    }
    // The content every services of these tests publish: 40 poses.
    static LocalServices::Deployment small(int sequences = 120) {
        // Tests lean on these numbers: with 40 poses, pose-0041 is the first that must not exist.
        LocalServices::Deployment deployment;
        deployment.content.poses = 40;
        deployment.content.sequences = sequences;
        return deployment;
    }
    static void TearDownTestSuite() {
        // The session goes before the services it talks to, the reverse of the order they were
        // made in.
        delete client;
        delete hosting;
    }
    // Deployments that a test adds, such as 2 and 5, are dropped here, so tests may run in any
    // order.
    void SetUp() override { hosting->reset(); }

    static Answer fetch(const std::string& address) {
        return perform(Foundation::URLRequest(*Foundation::URL::string(address)), *client);
    }
    static Json document(std::int64_t id = 1) {
        const auto answer = fetch(hosting->baseURL(Service::content) + "/public/content/" + std::to_string(id) + "/en.json");
        EXPECT_EQ(answer.status, 200);
        // With exceptions turned off, a body that is not JSON gives a discarded value, for which
        // is_object() is false. Tests can therefore stop with an assertion instead of an
        // exception.
        return Json::parse(answer.body, nullptr, false);
    }

    // What a player reads from a playlist address: the first variant's
    // resolution, the segments' total and whether the list is complete.
    struct Stream {
        std::string resolution;
        double seconds = 0;
        int segments = 0;
        bool ended = false;
        std::vector<std::string> segmentNames;
    };
    // Follows the playlist the way a player does: the master list first, then the first variant it
    // names, whose entries are added up. The checks are EXPECT because GoogleTest's ASSERT macros
    // only work in functions returning void; after a failure the caller gets a stream with its
    // defaults or whatever was read.
    static Stream readStream(const std::string& address) {
        Stream stream;
        const auto master = fetch(address);
        EXPECT_EQ(master.status, 200) << address;
        EXPECT_EQ(master.contentType, "application/vnd.apple.mpegurl") << address;
        std::istringstream lines(master.body);
        std::string line, variant;
        std::getline(lines, line);
        EXPECT_EQ(line, "#EXTM3U") << address;
        while (std::getline(lines, line)) {
            // rfind with position 0 can match only at the start of the line, so it is a prefix
            // test.
            if (line.rfind("#EXT-X-STREAM-INF:", 0) == 0) {
                const auto at = line.find("RESOLUTION=");
                // The value begins 11 characters after the match, the length of "RESOLUTION=".
                // With the match at 30 and the comma at 48, 48 - 30 - 11 = 7 characters are taken,
                // "480x270". If no comma follows, the count becomes huge and substr stops at the
                // end of the line.
                if (at != std::string::npos) stream.resolution = line.substr(at + 11, line.find(',', at) - at - 11);
                // In HLS the variant's address is the line right after its tag.
                std::getline(lines, variant);
                break;
            }
        }
        EXPECT_FALSE(variant.empty()) << address << " names a variant:\n" << master.body;
        if (variant.empty()) return stream;
        // The variant is relative to the playlist, so its name replaces everything after the last
        // slash: "x/y/clip.m3u8" with variant "v.m3u8" gives "x/y/v.m3u8".
        const auto media = fetch(address.substr(0, address.rfind('/') + 1) + variant);
        EXPECT_EQ(media.status, 200) << variant;
        std::istringstream entries(media.body);
        while (std::getline(entries, line)) {
            if (line.rfind("#EXTINF:", 0) == 0) {
                // Skips the 8 characters of "#EXTINF:"; strtod then stops at the comma after the
                // number, so "#EXTINF:4.0," adds 4.
                stream.seconds += std::strtod(line.c_str() + 8, nullptr);
                ++stream.segments;
                // The line after the duration is taken as the segment's name, so this reader
                // expects no other tag between the two.
                std::getline(entries, line);
                stream.segmentNames.push_back(line);
            }
            if (line == "#EXT-X-ENDLIST") stream.ended = true;
        }
        return stream;
    }

    // The answers to `addresses`, all asked for at once.
    static std::vector<Answer> fetchTogether(const std::vector<std::string>& addresses,
                                             const std::shared_ptr<Foundation::URLSession>& via = *client) {
        // Every request is sent before the first get() waits, which is what lets them overlap on
        // the server. Collecting the futures in the same order keeps answers[i] matched to
        // addresses[i]. The default session is looked up at each call, so it must already exist
        // then.
        std::vector<std::future<Answer>> pending;
        for (const auto& address : addresses) pending.push_back(send(Foundation::URLRequest(*Foundation::URL::string(address)), via));
        std::vector<Answer> answers;
        for (auto& answer : pending) answers.push_back(answer.get());
        return answers;
    }

    static LocalServices::Services* hosting;
    static std::shared_ptr<Foundation::URLSession>* client;
};
LocalServices::Services* Media::hosting = nullptr;
std::shared_ptr<Foundation::URLSession>* Media::client = nullptr;

TEST_F(Media, SequencesAndPosesStreamForTheirDurationFromTheContentService) {
    const std::string base = hosting->mediaBaseURL(1);
    EXPECT_EQ(base, hosting->baseURL(Service::content) + "/media/1");
    // small() sets no media address, so the one found here was filled in by the services. That is
    // why tests starting another instance from these options replace the deployments with a fresh
    // small(): the copied one would still name this instance.
    EXPECT_EQ(hosting->options().deployments.front().content.mediaBaseURL, base);
    const Json content = document();
    ASSERT_TRUE(content.is_object());
    // Searching the whole document as text covers addresses in every field, including ones this
    // test never reads.
    EXPECT_EQ(content.dump().find("zave-content.example"), std::string::npos) << "every media address is the service's";

    // A few sequences of the slots, and a transition (the shortest kind).
    std::vector<Json> picked;
    for (const auto& sequence : content["sequence"]) {
        const std::string id = sequence["_identifier"];
        if (id == "sequence-00001" || id == "sequence-00002" || id == "sequence-00077" || id == "transition-00001")
            picked.push_back(sequence);
    }
    // A missing id would otherwise go unnoticed, as the loop below would just check fewer
    // sequences.
    ASSERT_EQ(picked.size(), 4u);
    for (const auto& sequence : picked) {
        const std::string playlist = sequence["playlist"];
        ASSERT_EQ(playlist.rfind(base + "/sequences/", 0), 0u) << playlist;
        const Stream stream = readStream(playlist);
        // EXPECT_DOUBLE_EQ allows a difference of four units in the last place. That absorbs the
        // rounding from adding segments up, but a duration rounded in the playlist to a few
        // decimals would fail if the record holds more.
        EXPECT_DOUBLE_EQ(stream.seconds, sequence["duration"].get<double>()) << playlist;
        EXPECT_TRUE(stream.ended) << playlist;
        EXPECT_EQ(stream.resolution, "480x270") << playlist;
        EXPECT_GE(stream.segments, 1) << playlist;
    }
    // The segments are MPEG-TS streams: whole 188-byte packets, each starting
    // with the sync byte; the last segment of a sequence too.
    for (const auto& sequence : {picked.front(), picked.back()}) {
        const std::string playlist = sequence["playlist"];
        const Stream stream = readStream(playlist);
        ASSERT_FALSE(stream.segmentNames.empty());
        const std::string folder = playlist.substr(0, playlist.rfind('/') + 1);
        // For a sequence with a single segment, both names are the same and it is checked twice.
        for (const auto& name : {stream.segmentNames.front(), stream.segmentNames.back()}) {
            const Answer segment = fetch(folder + name);
            ASSERT_EQ(segment.status, 200) << name;
            EXPECT_EQ(segment.contentType, "video/mp2t") << name;
            ASSERT_FALSE(segment.body.empty()) << name;
            EXPECT_EQ(segment.body.size() % 188, 0u) << name;
            bool synced = true;
            // A 376-byte body is checked at offsets 0 and 188. The sync byte is below 0x80, so
            // comparing it with a plain char works whether char is signed or not.
            for (std::size_t at = 0; at < segment.body.size(); at += 188) synced = synced && segment.body[at] == 0x47;
            EXPECT_TRUE(synced) << name;
        }
        const std::string& last = stream.segmentNames.back();
        // Relies on names ending in a dash, three digits and ".ts", seven characters in all:
        // "clip-004.ts" is cut to "clip" and becomes "clip-999.ts".
        EXPECT_EQ(fetch(folder + last.substr(0, last.size() - 7) + "-999.ts").status, 404) << "no segment past the end";
    }
    const Json& pose = content["pose"].at(3);
    const Stream video = readStream(pose["playlist"]);
    EXPECT_DOUBLE_EQ(video.seconds, 8);
    EXPECT_TRUE(video.ended);
}

TEST_F(Media, PicturesAndSoundsAreRealFilesOfTheirKind) {
    const Json content = document();
    struct Case {
        std::string address;
        UIKit::ImageCodec::Format format;
        const char* contentType;
        int width, height;
    };
    const std::vector<Case> cases = {
        {content["pose"][0]["small_preview"], UIKit::ImageCodec::Format::jpeg, "image/jpeg", 240, 240},
        {content["pose"][1]["small_preview"], UIKit::ImageCodec::Format::jpeg, "image/jpeg", 240, 240},
        {content["focus"][0]["images"][0], UIKit::ImageCodec::Format::jpeg, "image/jpeg", 480, 320},
        {content["ambient_sound"][0]["image"], UIKit::ImageCodec::Format::png, "image/png", 96, 96},
        {content["ambient_sound"][0]["selected_image"], UIKit::ImageCodec::Format::png, "image/png", 96, 96},
    };
    // Holds the first pixel of each JPEG. Three of the cases are JPEGs, from two poses and one
    // course, so three different values are expected below.
    std::set<std::uint32_t> corners;
    for (const auto& c : cases) {
        const auto answer = fetch(c.address);
        ASSERT_EQ(answer.status, 200) << c.address;
        EXPECT_EQ(answer.contentType, c.contentType) << c.address;
        // Pointer and length are passed together because picture data may contain zero bytes.
        const Foundation::Data bytes(answer.body.data(), answer.body.size());
        EXPECT_EQ(UIKit::ImageCodec::formatOf(bytes), c.format) << c.address;
        const auto image = UIKit::ImageCodec::decode(bytes);
        // Must be an ASSERT: the lines below dereference the image.
        ASSERT_TRUE(image) << c.address << ": " << image.error();
        EXPECT_EQ((*image)->width(), c.width) << c.address;
        EXPECT_EQ((*image)->height(), c.height) << c.address;
        // Not one flat colour: a figure or a landscape is drawn over the ground.
        const auto& words = (*image)->premultipliedARGB();
        // The set keeps each distinct pixel value once, so a plain fill would count as 1.
        EXPECT_GT(std::set<std::uint32_t>(words.begin(), words.end()).size(), 10u) << c.address;
        if (c.format == UIKit::ImageCodec::Format::jpeg) corners.insert(words.front());
    }
    EXPECT_EQ(corners.size(), 3u) << "each record has a colour of its own";

    // A course's covers are its own: they share its colour, each laid out
    // differently.
    auto picture = [&](const std::string& address) {
        // A lambda that returns a value cannot use ASSERT either, so a failed decode returns an
        // empty vector. The caller checks for that before it takes front().
        const auto answer = fetch(address);
        EXPECT_EQ(answer.status, 200) << address;
        auto image = UIKit::ImageCodec::decode(Foundation::Data(answer.body.data(), answer.body.size()));
        EXPECT_TRUE(image) << address;
        return image ? (*image)->premultipliedARGB() : std::vector<std::uint32_t>{};
    };
    auto near = [](std::uint32_t a, std::uint32_t b) {
        // Compares blue, green and red in turn and leaves alpha out. A difference of up to 6 per
        // channel passes, as JPEG is lossy: red 0x20 against 0x26 is near, 0x20 against 0x27 is
        // not.
        for (int shift : {0, 8, 16})
            if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 6) return false;
        return true;
    };
    const Json& covers = content["focus"][0]["images"];
    ASSERT_GE(covers.size(), 2u);
    const auto first = picture(covers[0]), second = picture(covers[1]);
    ASSERT_FALSE(first.empty() || second.empty());
    EXPECT_TRUE(near(first.front(), second.front())) << std::hex << first.front() << " " << second.front();
    // Whole pixel lists are compared, so similar corners with a different layout still count as
    // different pictures.
    EXPECT_NE(first, second);

    // The ambient sounds are short PCM sound files.
    const auto sound = fetch(content["ambient_sound"][0]["sound"]);
    ASSERT_EQ(sound.status, 200);
    EXPECT_EQ(sound.contentType, "audio/wav");
    // 44 bytes is the header of a plain PCM WAV file: 12 for RIFF and WAVE, 24 for the format
    // chunk and 8 for the data chunk's own header. There must be samples after it.
    ASSERT_GT(sound.body.size(), 44u);
    EXPECT_EQ(sound.body.substr(0, 4), "RIFF");
    EXPECT_EQ(sound.body.substr(8, 8), "WAVEfmt ");
    // Offset 40 holds the data chunk's length, lowest byte first. Reading through unsigned char
    // keeps bytes above 0x7F from turning negative: 0x10 0x27 0 0 gives 10000, which fits a body
    // of 10044 bytes.
    const auto* size = reinterpret_cast<const unsigned char*>(sound.body.data() + 40);
    EXPECT_EQ(size[0] | size[1] << 8 | size[2] << 16 | size[3] << 24, static_cast<int>(sound.body.size() - 44));

    // The control interface lists what was served, pictures by their size.
    Foundation::URLRequest listing(*Foundation::URL::string(hosting->controlURL() + "/received?service=content"));
    listing.setValue(hosting->controlToken(), "Control-Token");
    const auto received = perform(listing, *client);
    ASSERT_EQ(received.status, 200) << received.body;
    const Json list = received.json();
    ASSERT_TRUE(list.is_array());
    // Entries hold only a path while the case holds a full address, hence the match on the
    // address's end. If several entries match, the last one decides.
    bool listed = false;
    for (const auto& entry : list)
        if (cases[0].address.ends_with(entry["path"].get<std::string>()))
            listed = entry["answer"].get<std::string>().ends_with(" bytes of image/jpeg");
    EXPECT_TRUE(listed) << list.dump();
}

TEST_F(Media, MediaTheDeploymentsDoNotNameAreNotFound) {
    LocalServices::Deployment added;
    added.id = 2;
    added.content.poses = 10;
    added.content.sequences = 20;
    hosting->addDeployment(added, false);
    const Json second = document(2);
    const std::string addedPreview = second["pose"][0]["small_preview"];
    EXPECT_EQ(addedPreview.rfind(hosting->mediaBaseURL(2) + "/poses/", 0), 0u) << addedPreview;
    // This 200 gives the 404 after the reset its meaning: the same address worked while deployment
    // 2 existed.
    EXPECT_EQ(fetch(addedPreview).status, 200);

    const std::string base = hosting->mediaBaseURL(1);
    // Each address has the form of a media address but names something not published: a pose past
    // the 40, another file name, an unknown sequence, a sound under another extension, an unknown
    // sound, and deployment 3, which is never added.
    for (const std::string& address : {base + "/poses/pose-0041/preview.jpg", base + "/poses/pose-0001/other.jpg",
                                       base + "/sequences/sequence-99999/clip.m3u8", base + "/sounds/sound-rain/loop.m4a",
                                       base + "/sounds/sound-unknown/loop.wav",
                                       hosting->mediaBaseURL(3) + "/poses/pose-0001/preview.jpg"})
        EXPECT_EQ(fetch(address).status, 404) << address;
    // A reset leaves only the deployments of the options.
    hosting->reset();
    EXPECT_EQ(fetch(addedPreview).status, 404);
}

// A deployment published through the control interface names its media on
// this host, as one added in code does, and they are served.
TEST_F(Media, ADeploymentAddedThroughTheControlInterfaceHasItsMediaServed) {
    auto request = Foundation::URLRequest(*Foundation::URL::string(hosting->controlURL() + "/content/deployments"));
    request.setValue(hosting->controlToken(), "Control-Token");
    request.httpMethod = "POST";
    // The id differs from the shared deployment's 1, so document(5) can only be answered from what
    // this request adds.
    request.httpBody = Foundation::Data::fromString(R"({"id":5,"poses":10,"sequences":20,"seed":7,"publish":true})");
    ASSERT_EQ(perform(request, *client).status, 200);
    const Json added = document(5);
    ASSERT_TRUE(added.is_object());
    const std::string preview = added["pose"][0]["small_preview"];
    EXPECT_EQ(preview.rfind(hosting->mediaBaseURL(5) + "/poses/", 0), 0u) << preview;
    EXPECT_EQ(fetch(preview).status, 200);
    const std::string clip = added["sequence"][0]["playlist"];
    EXPECT_EQ(clip.rfind(hosting->mediaBaseURL(5) + "/sequences/", 0), 0u) << clip;
    // Reading the stream through shows that the master list and its variant are both served, not
    // just that the address looks right.
    EXPECT_GT(readStream(clip).seconds, 0) << clip;
}

// Pictures and sounds are drawn once: a second request, or several at the
// same time, get the same bytes without drawing again.
TEST_F(Media, EachPictureOrSoundIsMadeOnceAndItsBytesServedAgain) {
    const Json content = document();
    // Files the other tests do not ask for, so that none is kept yet.
    const std::vector<std::string> addresses = {content["pose"][20]["small_preview"], content["focus"][1]["images"][1],
                                                content["ambient_sound"][1]["selected_image"],
                                                content["ambient_sound"][1]["sound"]};
    for (const auto& address : addresses) {
        // mediaMade() is a running count, so only the difference around the two requests matters:
        // the first adds 1 and the second adds 0.
        const std::size_t before = hosting->mediaMade();
        const Answer first = fetch(address), second = fetch(address);
        ASSERT_EQ(first.status, 200) << address;
        ASSERT_EQ(second.status, 200) << address;
        EXPECT_FALSE(first.body.empty()) << address;
        EXPECT_EQ(second.body, first.body) << address;
        EXPECT_EQ(second.contentType, first.contentType) << address;
        EXPECT_EQ(hosting->mediaMade() - before, 1u) << address;
    }
    // Eight requests at once for a picture not yet made: drawn once, the same bytes for each.
    const std::string address = content["pose"][21]["small_preview"];
    const std::size_t before = hosting->mediaMade();
    // fetchTogether returns only when all eight answers are in, so the count read next includes
    // any drawing these requests caused.
    const auto answers = fetchTogether(std::vector<std::string>(8, address));
    EXPECT_EQ(hosting->mediaMade() - before, 1u);
    for (const auto& answer : answers) {
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(answer.body, answers.front().body);
    }
}

// The kept bytes stay within their limit, the least recently served going
// first; what is no longer kept is made again, to the same bytes.
TEST_F(Media, KeptPicturesStayWithinTheirLimit) {
    const Json content = document();
    const std::string a = content["pose"][30]["small_preview"], b = content["pose"][31]["small_preview"];
    // The shared services supply the expected bytes. Comparing them with another instance's
    // answers works only because a picture's bytes depend on its record, not on the instance that
    // draws it.
    const std::string bytesA = fetch(a).body, bytesB = fetch(b).body;
    ASSERT_FALSE(bytesA.empty() || bytesB.empty());

    LocalServices::Options options = hosting->options();
    // Neither picture is empty, so both together always exceed the larger one: with 9000 and 7000
    // bytes the limit is 9000, and keeping both would take 16000.
    options.keptMediaBytes = std::max(bytesA.size(), bytesB.size()); // room for one of the two
    options.deployments = {small()};
    auto bounded = LocalServices::Services::start(options);
    ASSERT_TRUE(bounded);
    const auto via = trusting(*bounded);
    // Swaps the shared instance's media base for this one's and leaves the rest of the path alone,
    // as the two instances listen at different addresses.
    auto at = [&](const std::string& address) { return bounded->mediaBaseURL(1) + address.substr(hosting->mediaBaseURL(1).size()); };
    struct Step {
        std::string address, bytes;
        std::size_t made; // by this request
    };
    // The first request makes a and the second finds it kept. Making b then pushes a out, b is
    // found kept, and a has to be made again, pushing b out in turn. Hence 1, 0, 1, 0, 1, 0.
    const std::vector<Step> steps = {{at(a), bytesA, 1}, {at(a), bytesA, 0}, {at(b), bytesB, 1},
                                     {at(b), bytesB, 0}, {at(a), bytesA, 1}, {at(a), bytesA, 0}};
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const std::size_t before = bounded->mediaMade();
        const Answer answer = perform(Foundation::URLRequest(*Foundation::URL::string(steps[i].address)), via);
        EXPECT_EQ(answer.status, 200) << "step " << i;
        EXPECT_EQ(answer.body, steps[i].bytes) << "step " << i;
        EXPECT_EQ(bounded->mediaMade() - before, steps[i].made) << "step " << i;
    }
}

// A picture is kept in the media folder once made: a later run of the
// services serves the kept file instead of drawing it again.
TEST_F(Media, PicturesOutliveTheServicesInTheKeptFolder) {
    // The process id keeps test processes running at the same time out of each other's folder.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("zave-kept-media-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    const char* before = std::getenv("ZAVE_MOVIE_CACHE");
    // Copied into a string because the pointer from getenv may no longer be valid after setenv
    // changes the variable.
    const std::string previous = before ? before : "";
    ::setenv("ZAVE_MOVIE_CACHE", folder.c_str(), 1);
    struct Restore {
        std::string previous;
        std::filesystem::path folder;
        // Being a destructor, this also runs when an ASSERT leaves the test early, so later tests
        // do not inherit the changed variable. An empty previous value is treated as unset.
        ~Restore() {
            if (previous.empty()) ::unsetenv("ZAVE_MOVIE_CACHE");
            else ::setenv("ZAVE_MOVIE_CACHE", previous.c_str(), 1);
            std::filesystem::remove_all(folder);
        }
    } restore{previous, folder};

    // Only the address is taken from the shared services; the picture itself is requested from the
    // instances started below.
    const std::string address = document()["pose"][32]["small_preview"];
    // Each call starts services of its own and destroys them on return, so the second call can
    // reuse nothing from the first one's memory, only what is on disk.
    auto run = [&] {
        LocalServices::Options options = hosting->options();
        options.deployments = {small()};
        auto services = LocalServices::Services::start(options);
        EXPECT_TRUE(services);
        const auto via = trusting(*services);
        return perform(Foundation::URLRequest(*Foundation::URL::string(
                           services->mediaBaseURL(1) + address.substr(hosting->mediaBaseURL(1).size()))),
                       via);
    };
    const Answer first = run();
    ASSERT_EQ(first.status, 200);
    std::vector<std::filesystem::path> kept;
    for (const auto& entry : std::filesystem::directory_iterator(folder / "pictures")) kept.push_back(entry.path());
    // One picture was requested, so exactly one file is expected, and kept.front() below is known
    // to be that picture.
    ASSERT_EQ(kept.size(), 1u);
    {
        std::ifstream in(kept.front(), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        EXPECT_EQ(bytes.str(), first.body);
    }
    // What the next run serves is the kept file's, whatever it holds.
    std::ofstream(kept.front(), std::ios::binary | std::ios::trunc) << "kept bytes";
    // "kept bytes" is no JPEG, so an answer holding it can only have come from the file and not
    // from a new drawing.
    const Answer second = run();
    EXPECT_EQ(second.status, 200);
    EXPECT_EQ(second.body, "kept bytes");
}

// Made ahead once the document is read, the pictures are still made once
// each, whether the preparing or a request gets to one first.
TEST_F(Media, PreparedPicturesAreMadeOnceEach) {
    LocalServices::Options options = hosting->options();
    options.deployments = {small(100)};
    auto prepared = LocalServices::Services::start(options);
    ASSERT_TRUE(prepared);
    // Called before the document is requested, so that reading it can set off the preparing that
    // the requests below then race with.
    prepared->prepareContent();
    const auto via = trusting(*prepared);
    const Json content = perform(Foundation::URLRequest(*Foundation::URL::string(
                                     prepared->baseURL(Service::content) + "/public/content/1/en.json")),
                                 via)
                             .json();
    ASSERT_TRUE(content.is_object());
    // A set, because an address named by several records is made only once and must count once in
    // the comparison at the end.
    std::set<std::string> addresses;
    for (const auto& pose : content["pose"]) addresses.insert(pose["small_preview"].get<std::string>());
    for (const auto& focus : content["focus"])
        for (const auto& image : focus["images"]) addresses.insert(image.get<std::string>());
    for (const auto& sound : content["ambient_sound"])
        for (const char* key : {"image", "selected_image", "sound"}) addresses.insert(sound[key].get<std::string>());
    // The 40 poses give at most 40 addresses, so a larger set shows that courses or sounds were
    // collected too.
    ASSERT_GT(addresses.size(), 40u);
    for (const auto& answer : fetchTogether({addresses.begin(), addresses.end()}, via)) EXPECT_EQ(answer.status, 200);
    // Equality checks both directions: a file made twice, or one made that the document does not
    // name, would push the count above the number of addresses.
    EXPECT_EQ(prepared->mediaMade(), addresses.size());
}

} // namespace

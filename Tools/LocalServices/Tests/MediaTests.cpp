// The content service as the deployments' media host: stream playlists that
// last as long as their records, pictures that decode, 404 for the rest.
#include "Tools/LocalServices/Tests/ServicesTestSupport.hpp"

#include "Platform/UIKit/Drawing/ImageCodec.hpp"

#include <cstdlib>
#include <set>
#include <sstream>

using namespace ServicesTesting;
using LocalServices::Service;
using Json = nlohmann::json;

namespace {

class Media : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        LocalServices::Options options;
        options.kestrinKey = signingKey;
        options.serveMedia = true;
        LocalServices::Deployment small;
        small.content.poses = 40;
        small.content.sequences = 120;
        options.deployments = {small};
        hosting = LocalServices::Services::start(options).release();
        Foundation::URLSessionConfiguration configuration;
        configuration.additionalTrustedCAFile = hosting->caFile();
        client = new std::shared_ptr<Foundation::URLSession>(Foundation::URLSession::make(configuration));
    }
    static void TearDownTestSuite() {
        delete client;
        delete hosting;
    }
    void SetUp() override { hosting->reset(); }

    static Answer fetch(const std::string& address) {
        return perform(Foundation::URLRequest(*Foundation::URL::string(address)), *client);
    }
    static Json document(std::int64_t id = 1) {
        const auto answer = fetch(hosting->baseURL(Service::content) + "/public/content/" + std::to_string(id) + "/en.json");
        EXPECT_EQ(answer.status, 200);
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
            if (line.rfind("#EXT-X-STREAM-INF:", 0) == 0) {
                const auto at = line.find("RESOLUTION=");
                if (at != std::string::npos) stream.resolution = line.substr(at + 11, line.find(',', at) - at - 11);
                std::getline(lines, variant);
                break;
            }
        }
        EXPECT_FALSE(variant.empty()) << address << " names a variant:\n" << master.body;
        if (variant.empty()) return stream;
        const auto media = fetch(address.substr(0, address.rfind('/') + 1) + variant);
        EXPECT_EQ(media.status, 200) << variant;
        std::istringstream entries(media.body);
        while (std::getline(entries, line)) {
            if (line.rfind("#EXTINF:", 0) == 0) {
                stream.seconds += std::strtod(line.c_str() + 8, nullptr);
                ++stream.segments;
                std::getline(entries, line);
                stream.segmentNames.push_back(line);
            }
            if (line == "#EXT-X-ENDLIST") stream.ended = true;
        }
        return stream;
    }

    static LocalServices::Services* hosting;
    static std::shared_ptr<Foundation::URLSession>* client;
};
LocalServices::Services* Media::hosting = nullptr;
std::shared_ptr<Foundation::URLSession>* Media::client = nullptr;

TEST_F(Media, SequencesAndPosesStreamForTheirDurationFromTheContentService) {
    const std::string base = hosting->mediaBaseURL(1);
    EXPECT_EQ(base, hosting->baseURL(Service::content) + "/media/1");
    EXPECT_EQ(hosting->options().deployments.front().content.mediaBaseURL, base);
    const Json content = document();
    ASSERT_TRUE(content.is_object());
    EXPECT_EQ(content.dump().find("zave-content.example"), std::string::npos) << "every media address is the service's";

    // A few sequences of the slots, and a transition (the shortest kind).
    std::vector<Json> picked;
    for (const auto& sequence : content["sequence"]) {
        const std::string id = sequence["_identifier"];
        if (id == "sequence-00001" || id == "sequence-00002" || id == "sequence-00077" || id == "transition-00001")
            picked.push_back(sequence);
    }
    ASSERT_EQ(picked.size(), 4u);
    for (const auto& sequence : picked) {
        const std::string playlist = sequence["playlist"];
        ASSERT_EQ(playlist.rfind(base + "/sequences/", 0), 0u) << playlist;
        const Stream stream = readStream(playlist);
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
        for (const auto& name : {stream.segmentNames.front(), stream.segmentNames.back()}) {
            const Answer segment = fetch(folder + name);
            ASSERT_EQ(segment.status, 200) << name;
            EXPECT_EQ(segment.contentType, "video/mp2t") << name;
            ASSERT_FALSE(segment.body.empty()) << name;
            EXPECT_EQ(segment.body.size() % 188, 0u) << name;
            bool synced = true;
            for (std::size_t at = 0; at < segment.body.size(); at += 188) synced = synced && segment.body[at] == 0x47;
            EXPECT_TRUE(synced) << name;
        }
        const std::string& last = stream.segmentNames.back();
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
    std::set<std::uint32_t> corners;
    for (const auto& c : cases) {
        const auto answer = fetch(c.address);
        ASSERT_EQ(answer.status, 200) << c.address;
        EXPECT_EQ(answer.contentType, c.contentType) << c.address;
        const Foundation::Data bytes(answer.body.data(), answer.body.size());
        EXPECT_EQ(UIKit::ImageCodec::formatOf(bytes), c.format) << c.address;
        const auto image = UIKit::ImageCodec::decode(bytes);
        ASSERT_TRUE(image) << c.address << ": " << image.error();
        EXPECT_EQ((*image)->width(), c.width) << c.address;
        EXPECT_EQ((*image)->height(), c.height) << c.address;
        // Not one flat colour: a figure or a landscape is drawn over the ground.
        const auto& words = (*image)->premultipliedARGB();
        EXPECT_GT(std::set<std::uint32_t>(words.begin(), words.end()).size(), 10u) << c.address;
        if (c.format == UIKit::ImageCodec::Format::jpeg) corners.insert(words.front());
    }
    EXPECT_EQ(corners.size(), 3u) << "each record has a colour of its own";

    // A course's covers are its own: they share its colour, each laid out
    // differently.
    auto picture = [&](const std::string& address) {
        const auto answer = fetch(address);
        EXPECT_EQ(answer.status, 200) << address;
        auto image = UIKit::ImageCodec::decode(Foundation::Data(answer.body.data(), answer.body.size()));
        EXPECT_TRUE(image) << address;
        return image ? (*image)->premultipliedARGB() : std::vector<std::uint32_t>{};
    };
    auto near = [](std::uint32_t a, std::uint32_t b) {
        for (int shift : {0, 8, 16})
            if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 6) return false;
        return true;
    };
    const Json& covers = content["focus"][0]["images"];
    ASSERT_GE(covers.size(), 2u);
    const auto first = picture(covers[0]), second = picture(covers[1]);
    ASSERT_FALSE(first.empty() || second.empty());
    EXPECT_TRUE(near(first.front(), second.front())) << std::hex << first.front() << " " << second.front();
    EXPECT_NE(first, second);

    // The ambient sounds are short PCM sound files.
    const auto sound = fetch(content["ambient_sound"][0]["sound"]);
    ASSERT_EQ(sound.status, 200);
    EXPECT_EQ(sound.contentType, "audio/wav");
    ASSERT_GT(sound.body.size(), 44u);
    EXPECT_EQ(sound.body.substr(0, 4), "RIFF");
    EXPECT_EQ(sound.body.substr(8, 8), "WAVEfmt ");
    const auto* size = reinterpret_cast<const unsigned char*>(sound.body.data() + 40);
    EXPECT_EQ(size[0] | size[1] << 8 | size[2] << 16 | size[3] << 24, static_cast<int>(sound.body.size() - 44));

    // The control interface lists what was served, pictures by their size.
    Foundation::URLRequest listing(*Foundation::URL::string(hosting->controlURL() + "/received?service=content"));
    listing.setValue(hosting->controlToken(), "Control-Token");
    const auto received = perform(listing, *client);
    ASSERT_EQ(received.status, 200) << received.body;
    const Json list = received.json();
    ASSERT_TRUE(list.is_array());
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
    EXPECT_EQ(fetch(addedPreview).status, 200);

    const std::string base = hosting->mediaBaseURL(1);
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
    request.httpBody = Foundation::Data::fromString(R"({"id":5,"poses":10,"sequences":20,"seed":7,"publish":true})");
    ASSERT_EQ(perform(request, *client).status, 200);
    const Json added = document(5);
    ASSERT_TRUE(added.is_object());
    const std::string preview = added["pose"][0]["small_preview"];
    EXPECT_EQ(preview.rfind(hosting->mediaBaseURL(5) + "/poses/", 0), 0u) << preview;
    EXPECT_EQ(fetch(preview).status, 200);
    const std::string clip = added["sequence"][0]["playlist"];
    EXPECT_EQ(clip.rfind(hosting->mediaBaseURL(5) + "/sequences/", 0), 0u) << clip;
    EXPECT_GT(readStream(clip).seconds, 0) << clip;
}

} // namespace

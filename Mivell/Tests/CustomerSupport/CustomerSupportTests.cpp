/*
 * Tests the support e-mail from the record it carries to the message handed to a mail app. A
 * record is built from fixed sources, sealed with a public key made for the run, and opened again
 * here with the private key, so a round trip proves what was sealed. The mail tests run the
 * composer against a harness that answers its questions and keeps what it opened, showed or
 * copied. The last ones send the request through a store, where a manager supplies that same
 * harness environment and the actions that ran are recorded.
 */
#include "Mivell/Sources/Components/CustomerSupport/CustomerSupportDispatchables.hpp"
#include "Mivell/Sources/Common/Bridge/MivellManagerProvider.hpp"
#include "Mivell/Tests/Support/ActionRecorder.hpp"
#include "Tools/TestSupport/MainQueuePump.hpp"
#include "Platform/Foundation/Coding/JSONDecoder.hpp"
#include "Platform/Gzip/Gzip.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <memory>
#include <random>

namespace {

using namespace Mivell;
using namespace Mivell::CustomerSupport;
using Models::CustomerSupport::ConnectionStatus;
using Models::CustomerSupport::SupportPayload;

// A key pair made for the test; the opener undoes the sealing with OpenSSL
// alone and fails (nothing) wherever the bytes do not hold up.
struct KeyPair {
    // The generator takes its bit count as a variadic argument and reads it as a size_t, so the
    // literal must have exactly that type. The shared pointer frees the key with OpenSSL's own
    // function.
    std::shared_ptr<EVP_PKEY> key{EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", size_t{2048}), EVP_PKEY_free};

    std::string publicPEM() const {
        std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
        PEM_write_bio_PUBKEY(bio.get(), key.get());
        char* data = nullptr;
        // The pointer leads into the BIO's own memory, which has no terminator and is freed on
        // return, so the text is copied out by length first.
        const long length = BIO_get_mem_data(bio.get(), &data);
        return std::string(data, static_cast<std::size_t>(length));
    }

    // The first decrypt call has no output buffer and only reports an upper bound, 256 bytes for a
    // 2048-bit key. The second writes the text and its true length, to which the buffer is then
    // cut. Some OpenSSL builds answer bad PKCS#1 padding with random bytes instead of an error, so
    // a result here does not prove that the input was intact.
    std::optional<std::vector<unsigned char>> rsaDecrypt(const Foundation::Data& cipher) const {
        std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr),
                                                                         EVP_PKEY_CTX_free);
        size_t length = 0;
        if (EVP_PKEY_decrypt_init(ctx.get()) != 1 || EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1 ||
            EVP_PKEY_decrypt(ctx.get(), nullptr, &length, cipher.data(), cipher.count()) != 1)
            return std::nullopt;
        std::vector<unsigned char> out(length);
        if (EVP_PKEY_decrypt(ctx.get(), out.data(), &length, cipher.data(), cipher.count()) != 1) return std::nullopt;
        out.resize(length);
        return out;
    }

    static std::optional<Foundation::Data> aesDecrypt(const Foundation::Data& data, const std::vector<unsigned char>& key,
                                                      const Foundation::Data& iv) {
        // AES-128 reads 16 bytes of key and of IV whatever the containers hold, so other sizes are
        // turned away before OpenSSL could read past their end.
        if (key.size() != 16 || iv.count() != 16) return std::nullopt;
        std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
        // OpenSSL asks for up to one extra block of room while decrypting.
        std::vector<unsigned char> out(data.count() + 16);
        int n = 0, tail = 0;
        if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, key.data(), iv.data()) != 1 ||
            EVP_DecryptUpdate(ctx.get(), out.data(), &n, data.data(), static_cast<int>(data.count())) != 1 ||
            EVP_DecryptFinal_ex(ctx.get(), out.data() + n, &tail) != 1)
            return std::nullopt;
        // The last block is held back until the final call, which checks and strips its padding.
        // For 32 bytes sealing 20, the update gives 16 and the final call 4, so 20 remain.
        out.resize(static_cast<std::size_t>(n + tail));
        return Foundation::Data(std::move(out));
    }

    // Undoes the outer layer only: base64 to JSON to the envelope's fields, which are themselves
    // still base64 and sealed. A decoding error becomes nothing.
    std::optional<EncryptedPayload> envelope(const std::string& sealed) const {
        auto json = Foundation::Data::base64Encoded(sealed);
        if (!json) return std::nullopt;
        auto decoded = Foundation::JSONDecoder().decode<EncryptedPayload>(*json);
        return decoded ? std::optional(*decoded) : std::nullopt;
    }

    // Takes the layers off in the reverse order of sealing: RSA gives the AES key, AES gives the
    // compressed bytes, and inflating those gives the JSON. Each step needs the one before it, and
    // the first failure ends in nothing, so a caller can compare the result directly with the
    // record it expects.
    template <class Payload>
    std::optional<Payload> open(const EncryptedPayload& envelope) const {
        auto sessionKey = Foundation::Data::base64Encoded(envelope.sessionKey);
        auto iv = Foundation::Data::base64Encoded(envelope.iv);
        auto payload = Foundation::Data::base64Encoded(envelope.payload);
        if (!sessionKey || !iv || !payload) return std::nullopt;
        auto aesKey = rsaDecrypt(*sessionKey);
        if (!aesKey) return std::nullopt;
        auto compressed = aesDecrypt(*payload, *aesKey, *iv);
        if (!compressed) return std::nullopt;
        // The bytes are a bare deflate stream with no gzip header or trailer, so the format has to
        // be named.
        auto json = Gzip::decompress(Gzip::ByteView(compressed->data(), compressed->count()), Gzip::Format::raw, 1 << 20);
        if (!json) return std::nullopt;
        auto decoded = Foundation::JSONDecoder().decode<Payload>(*json);
        return decoded ? std::optional(*decoded) : std::nullopt;
    }
};

// The pair is made on first use and then shared by the whole run. Sealing and opening must use the
// same pair, and making one RSA key per call would be slow.
const KeyPair& keys() {
    static const KeyPair pair;
    return pair;
}

// Fixed answers, so two records built from them with the same intent are equal and can be compared
// after a round trip. The language and the custom payload have no value, which covers the missing
// cases: the first becomes an empty text, the second does not appear in the JSON.
PayloadSources sources() {
    PayloadSources s;
    s.backendID = [] { return std::optional<std::string>("b-42"); };
    s.keychainID = [] { return std::string("kc-1"); };
    s.userDefaultsID = [] { return std::string("ud-1"); };
    s.sessionID = [] { return *Foundation::UUID::uuidString("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"); };
    s.regionCode = [] { return std::optional<std::string>("CH"); };
    s.languageCode = [] { return std::optional<std::string>(); };
    s.qfxID = "qfx-7";
    s.bundleName = [] { return std::optional<std::string>("Zave"); };
    s.bundleVersion = [] { return std::optional<std::string>("311"); };
    s.systemVersion = [] { return std::string("17.2"); };
    s.platform = [] { return std::string("x86_64"); };
    // Judging by the cases tested below, the second flag stands for Wi-Fi and the third for
    // cellular; with both set, Wi-Fi is reported.
    s.reachability = [] { return std::optional(Models::CustomerSupport::Reachability{true, true, true}); };
    s.customPayload = [] { return std::optional<Foundation::AnyJSON>(); };
    // A privacy record keeps only the name and value of these entries, so "backend_id" maps to
    // "b-42" and the other details are dropped.
    s.allIDs = [] {
        return std::map<std::string, Hestora::Hestora::Id>{
            {"backend_id", {Hestora::Hestora::Id::CreationType::readFromFile, "backend_id", "b-42", "Backend"}},
            {"keychain_id", {Hestora::Hestora::Id::CreationType::justGenerated, "keychain_id", "kc-1", "Keychain"}}};
    };
    return s;
}

// The public half of the shared pair, so whatever is sealed with these settings can be opened
// through keys().
Models::Authentication::Encryption encryption() { return {"RSA2048PKCS1", "key-2024", keys().publicPEM()}; }

TEST(SupportPayload, FieldsComeFromTheirSourcesWithEmptyTextsForMissingOnes) {
    const auto payload = supportPayload("profile", sources());
    EXPECT_EQ(payload.user.backendID, "b-42");
    EXPECT_EQ(payload.user.country, "CH");
    EXPECT_EQ(payload.user.language, "");
    EXPECT_EQ(payload.app.intent, "profile");
    EXPECT_EQ(payload.device.connectionStatus, ConnectionStatus::wifi) << "Wi-Fi wins over cellular";
    const auto json = Foundation::JSONEncoder().encodeToString(payload);
    ASSERT_TRUE(json);
    // Each name is searched together with its value and without spaces, so this also fixes the
    // compact form of the JSON and its snake-case names.
    for (const char* key : {R"("backend_id":"b-42")", R"("userdefaults_id":"ud-1")",
                            R"("session_id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F")", R"("qfx_id":"qfx-7")",
                            R"("bundle_version":"311")", R"("ios_version":"17.2")", R"("connection_status":"wifi")"})
        EXPECT_NE(json->find(key), std::string::npos) << key << " in " << *json;
    EXPECT_EQ(json->find("custom"), std::string::npos);

    using R = Models::CustomerSupport::Reachability;
    struct Case { std::optional<R> reachability; ConnectionStatus status; };
    // No reachability gives unknown, and so does a reachable network that is neither Wi-Fi nor
    // cellular. Only when the first flag is false as well is the device disconnected.
    for (auto [reachability, status] : std::initializer_list<Case>{{std::nullopt, ConnectionStatus::unknown},
                                                                   {R{false, false, false}, ConnectionStatus::disconnected},
                                                                   {R{true, false, true}, ConnectionStatus::cellular},
                                                                   {R{true, false, false}, ConnectionStatus::unknown}})
        EXPECT_EQ(Models::CustomerSupport::connectionStatus(reachability), status);
}

TEST(PayloadSealing, OpensWithThePrivateKeyToTheSameRecord) {
    const auto payload = supportPayload("secret_menu", sources());
    const auto sealed = encrypt(payload, encryption());
    ASSERT_TRUE(sealed);
    // The sealed text goes between marker lines in the mail body, so it has to stay on one line.
    EXPECT_EQ(sealed->find('\n'), std::string::npos);
    const auto envelope = keys().envelope(*sealed);
    ASSERT_TRUE(envelope);
    EXPECT_EQ(envelope->algorithm, "RSA2048PKCS1");
    EXPECT_EQ(envelope->keyID, "key-2024");
    // An empty optional never equals a record, so this fails both when the envelope does not open
    // and when it opens to something else.
    EXPECT_EQ(keys().open<SupportPayload>(*envelope), payload);

    const auto privacy = privacyPayload("secret_menu", sources());
    EXPECT_EQ(privacy.userIDs, (std::map<std::string, std::string>{{"backend_id", "b-42"}, {"keychain_id", "kc-1"}}));
    const auto sealedPrivacy = encrypt(privacy, encryption());
    ASSERT_TRUE(sealedPrivacy);
    EXPECT_EQ(keys().open<Models::CustomerSupport::PrivacyPayload>(*keys().envelope(*sealedPrivacy)), privacy);

    // The same record and settings are sealed a second time. Equal results would mean that the
    // session key was reused.
    const auto again = keys().envelope(*encrypt(payload, encryption()));
    EXPECT_NE(again->sessionKey, envelope->sessionKey) << "a fresh key and padding per payload";
    EXPECT_NE(again->payload, envelope->payload);
}

TEST(PayloadSealing, TamperedEnvelopesDoNotOpen) {
    const auto payload = supportPayload("profile", sources());
    const auto envelope = *keys().envelope(*encrypt(payload, encryption()));
    // Changes one byte of the decoded data and encodes it again, so the text remains valid base64
    // and the damage reaches the decryption. The position wraps around: 1000 in a 256-byte session
    // key is byte 232. The mask is not zero, so the byte really changes.
    auto flip = [](const std::string& base64, std::size_t at) {
        auto data = *Foundation::Data::base64Encoded(base64);
        auto bytes = data.bytes();
        bytes[at % bytes.size()] ^= 0x5a;
        return Foundation::Data(std::move(bytes)).base64EncodedString();
    };
    for (std::size_t at : {0u, 7u, 40u, 1000u}) {
        // Starting from a fresh copy, here and again for the key, keeps the damage to one field at
        // a time.
        auto tampered = envelope;
        tampered.payload = flip(envelope.payload, at);
        // The check is that the original record does not come back. Nothing at all or a different
        // record would both pass.
        EXPECT_NE(keys().open<SupportPayload>(tampered), payload) << "payload byte " << at;
        tampered = envelope;
        tampered.sessionKey = flip(envelope.sessionKey, at);
        EXPECT_NE(keys().open<SupportPayload>(tampered), payload) << "key byte " << at;
    }
}

TEST(PayloadSealing, NoValidKeyGivesNoPayload) {
    const auto payload = supportPayload("profile", sources());
    struct Case { const char* name; Models::Authentication::Encryption encryption; };
    // The first two cases carry a good key, so only the scheme's name can stop the sealing, and
    // that name must match to the letter. The last two have the right name, so the key must be the
    // reason.
    for (const auto& [name, settings] : std::initializer_list<Case>{
             {"letter case of the scheme", {"rsa2048pkcs1", "k", keys().publicPEM()}},
             {"another scheme", {"AES", "k", keys().publicPEM()}},
             {"no key", {"RSA2048PKCS1", "k", ""}},
             {"not a key", {"RSA2048PKCS1", "k", "-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n"}}})
        EXPECT_FALSE(encrypt(payload, settings)) << name;
}

TEST(PayloadSealing, CompressionIsRawDeflateWithinTenBytesOfTheInput) {
    const Foundation::Data text = Foundation::Data::fromString(std::string(500, 'a'));
    const auto compressed = deflated(text);
    ASSERT_TRUE(compressed);
    // Inflating as a raw stream fails if the compressor adds a gzip header.
    const auto back = Gzip::decompress(Gzip::ByteView(compressed->data(), compressed->count()), Gzip::Format::raw, 1000);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, text);
    // A fixed seed gives the same noise on every run, so a failure can be repeated.
    std::mt19937 generator(7);
    std::vector<std::uint8_t> noise(4000);
    for (auto& byte : noise) byte = static_cast<std::uint8_t>(generator());
    const auto stored = deflated(Foundation::Data(noise));
    ASSERT_TRUE(stored) << "incompressible bytes still fit in their length plus 10";
    // Deflate can store bytes it cannot shrink, at five bytes per block of up to 65,535. The 4000
    // bytes would then take 4005, under the limit of 4010.
    EXPECT_LE(stored->count(), noise.size() + 10);
}

// Plays the phone for the composer: the first fields decide what the environment answers, and the
// lists keep what it was asked to do. The closures point back to this object, so it must outlive
// the environments it gives out and must not be moved.
struct MailHarness {
    std::vector<std::string> canOpenSchemes{"googlegmail", "mailto"};
    bool systemOpens = true;
    std::optional<Models::Authentication::Encryption> settings = encryption();
    std::vector<std::string> opened;
    std::vector<FallbackAlert> alerts;
    std::vector<std::string> pasteboard;

    EmailEnvironment environment() {
        EmailEnvironment env;
        env.configurations = {"Please type here your issue or question:\n\n\n",
                              "Please don't delete the lines below.\nThey will help us better identify your problem.",
                              {"Can't Open The Mail Client",
                               "If you need help, don't hesitate to contact us at the following e-mail address:\n%@", "Ok",
                               "Copy E-Mail"},
                              "help@zave.example",
                              "privacy@zave.example"};
        // The settings are read when asked for, so clearing them after the environment was made
        // still takes effect.
        env.encryption = [this] { return settings; };
        // Only the subject's key is known here; any other lookup finds no text.
        env.infoText = [](const std::string& key) {
            return key == "supportSubject" ? std::optional<std::string>("Help & feedback") : std::nullopt;
        };
        env.payloadSources = sources();
        // The colon belongs to the comparison, so "mailto" does not accept a longer scheme that
        // merely begins with it.
        env.canOpenURL = [this](const Foundation::URL& url) {
            const auto& text = url.absoluteString();
            for (const auto& scheme : canOpenSchemes)
                if (text.rfind(scheme + ":", 0) == 0) return true;
            return false;
        };
        env.openURL = [this](const Foundation::URL& url) -> tl::expected<bool, Foundation::Error> {
            // The address is recorded before the answer is given, so an opening that the system
            // refuses still shows up in the list.
            opened.push_back(url.absoluteString());
            return systemOpens;
        };
        env.presentAlert = [this](const FallbackAlert& alert) { alerts.push_back(alert); };
        env.copyToPasteboard = [this](const std::string& text) { pasteboard.push_back(text); };
        return env;
    }
};

// The value is cut out before decoding, because a decoded "&" would look like the end of it. In
// "x?to=a%26b&subject=c" the value of "to" is the five characters "a%26b", decoded to "a&b". For
// the last parameter no "&" is found, and the oversized length simply runs to the end. The name
// must be present in the address.
std::string queryValue(const std::string& url, const std::string& name) {
    const auto start = url.find(name + "=");
    const auto end = url.find('&', start);
    return *Foundation::URL::percentDecoded(url.substr(start + name.size() + 1, end - start - name.size() - 1));
}

TEST(SupportEmail, FieldsRecipientsAndSubjects) {
    // An absent subject and an empty one differ. Absent gives "Help & feedback" for customer
    // support and an empty subject for privacy, while a given empty text is used as it is.
    struct Case {
        RequestType type;
        std::optional<std::string> subject, content;
        const char* to;
        const char* expectedSubject;
        const char* bodyStart;
    };
    const std::string dashes(32, '-');
    const std::vector<Case> cases{
        {RequestType::customerSupport, std::nullopt, std::nullopt, "help@zave.example", "Help & feedback",
         "Please type here your issue or question:\n\n\nPlease don't delete the lines below.\nThey will help us better identify your problem.\n\n---AA---\n"},
        {RequestType::privacySupport, std::nullopt, std::nullopt, "privacy@zave.example", "", "Please type"},
        {RequestType::customerSupport, "", "It crashes?", "help@zave.example", "", "It crashes?\n\n"},
    };
    for (const auto& c : cases) {
        // A new harness per case keeps the count of opened addresses at one.
        MailHarness h;
        ASSERT_TRUE(openCustomerSupportEmail("profile", c.subject, c.content, c.type, h.environment()));
        ASSERT_EQ(h.opened.size(), 1u);
        const auto& url = h.opened[0];
        EXPECT_EQ(url.rfind("googlegmail:///co?to=", 0), 0u) << "the first provider is tried first";
        EXPECT_EQ(queryValue(url, "to"), c.to);
        EXPECT_EQ(queryValue(url, "subject"), c.expectedSubject);
        const auto body = queryValue(url, "body");
        EXPECT_EQ(body.rfind(c.bodyStart, 0), 0u) << body;
        // The closing marker with its two line breaks is exactly ten characters long.
        EXPECT_EQ(body.substr(body.size() - 10), "\n---EE---\n");
        // Given content takes the place of the typing prompt, and two lines of 32 dashes separate
        // it from the notice. Without content, the prompt runs straight into the notice, as the
        // first case shows.
        if (c.content) {
            EXPECT_NE(body.find(dashes + "\n" + dashes + "\nPlease don't delete"), std::string::npos);
            EXPECT_EQ(body.find("Please type here"), std::string::npos);
        }
        // Spaces and line breaks in the texts must arrive percent-encoded, since a URL cannot hold
        // them raw.
        EXPECT_EQ(url.find(' '), std::string::npos);
        EXPECT_EQ(url.find('\n'), std::string::npos);
    }

    MailHarness privacy;
    ASSERT_TRUE(openCustomerSupportEmail("secret_menu", "x", std::nullopt, RequestType::privacySupport, privacy.environment()));
    const auto body = queryValue(privacy.opened[0], "body");
    // The opening marker and its line break are nine characters, so the sealed text starts right
    // after them and ends before the closing marker.
    const auto start = body.find("---AA---\n") + 9;
    const auto sealed = body.substr(start, body.find("\n---EE---") - start);
    // The request type selects the kind of record as well as the recipient, so this body must open
    // as a privacy record.
    EXPECT_EQ(keys().open<Models::CustomerSupport::PrivacyPayload>(*keys().envelope(sealed)),
              privacyPayload("secret_menu", sources()));
}

TEST(SupportEmail, ValuesArriveWholeAndMailtoIsTheFallbackProvider) {
    MailHarness h;
    h.canOpenSchemes = {"mailto"};
    ASSERT_TRUE(openCustomerSupportEmail("profile", "a&b=c+d?e/f g", std::nullopt, RequestType::customerSupport,
                                         h.environment()));
    ASSERT_EQ(h.opened.size(), 1u);
    // The characters that would split the query ("&", "=", "+" and the space) are encoded, while
    // "?" and "/" may stand as they are. With mailto the recipient comes before the question mark
    // and not in a "to" parameter.
    EXPECT_EQ(h.opened[0].rfind("mailto:help@zave.example?subject=a%26b%3Dc%2Bd?e/f%20g&body=Please%20type", 0), 0u)
        << h.opened[0];
}

TEST(SupportEmail, AlertWhenNoMailAppOrNoSealingSettings) {
    // The last field counts the addresses handed to the system. Only a refusal gets that far; with
    // no mail app or no settings the alert comes first.
    struct Case { const char* name; std::vector<std::string> schemes; bool systemOpens; bool hasSettings; std::size_t opened; };
    for (const auto& c : std::initializer_list<Case>{{"no mail app", {}, true, true, 0},
                                                      {"the system refuses", {"mailto"}, false, true, 1},
                                                      {"no sealing settings yet", {"mailto"}, true, false, 0}}) {
        MailHarness h;
        h.canOpenSchemes = c.schemes;
        h.systemOpens = c.systemOpens;
        if (!c.hasSettings) h.settings.reset();
        // Showing the alert counts as success, so the result alone does not tell whether a message
        // was opened.
        ASSERT_TRUE(openCustomerSupportEmail("profile", std::nullopt, std::nullopt, RequestType::customerSupport,
                                             h.environment()))
            << c.name;
        EXPECT_EQ(h.opened.size(), c.opened) << c.name;
        ASSERT_EQ(h.alerts.size(), 1u) << c.name;
        // The "%@" in the configured text has been replaced by the support address.
        EXPECT_EQ(h.alerts[0].message,
                  "If you need help, don't hesitate to contact us at the following e-mail address:\nhelp@zave.example");
        EXPECT_EQ(h.alerts[0].copyEmailButton, "Copy E-Mail");
        // Runs the action behind the alert's copy button, which must copy the bare address and not
        // the whole message.
        h.alerts[0].copyEmail();
        EXPECT_EQ(h.pasteboard, std::vector<std::string>{"help@zave.example"});
    }
}

struct NoState : Vornic::State {};

struct SupportManager final : MivellManager, CustomerSupportServicesProvider {
    // Must be set before the manager is asked for its environment, since calling an empty function
    // throws. It runs on every request, so each one gets an environment made at that moment.
    std::function<EmailEnvironment()> environment;
    EmailEnvironment emailEnvironment(const std::shared_ptr<Vornic::SideEffectDependencyContainer>&) const override {
        return environment();
    }
};

// An empty manager pointer stands for an app in which no support services are available.
struct SupportDependencies : Vornic::SideEffectDependencyContainer, MivellManagerProvider {
    std::shared_ptr<MivellManager> manager;
    std::shared_ptr<MivellManager> mivellManager() const override { return manager; }
};

// A store whose framework manager gives the harness's environment; the
// actions it runs are recorded.
struct SupportStore {
    using Store = Vornic::Store<NoState, SupportDependencies>;
    // Declared before the store so that it is destroyed after it; the store holds an interceptor
    // that came from this recorder.
    StoreTestSupport::ActionRecorder recorder;
    std::unique_ptr<Store> store;

    // Without a manager the environment function is not used at all, so it may be null in that
    // case.
    explicit SupportStore(std::function<EmailEnvironment()> environment, bool withManager = true) {
        auto deps = std::make_shared<SupportDependencies>();
        if (withManager) {
            auto manager = std::make_shared<SupportManager>();
            manager->environment = std::move(environment);
            deps->manager = manager;
        }
        store = std::make_unique<Store>(std::vector<Vornic::Interceptor>{recorder.interceptor()}, [] { return NoState(); },
                                        [deps](Vornic::DispatchFunction, Store::GetState) { return deps; });
    }
    template <class T>
    std::vector<std::shared_ptr<const T>> dispatched() {
        return recorder.dispatched<T>();
    }
    // The returned function points back to this object, so the support store has to outlive
    // whoever holds it.
    Vornic::DispatchFunction dispatch() {
        return [this](Vornic::DispatchablePtr action) { return store->dispatch(std::move(action)); };
    }
};

// Promises settle through work on the main queue, which a test has to run itself. If the wait ends
// too early, the test is marked as failed and the caller gets an error, so a missing result is
// never dereferenced. ASSERT would not compile here, because the function returns a value.
template <class T>
typename Promises::Promise<T>::Result settledResult(const Promises::Promise<T>& promise) {
    EXPECT_TRUE(TestSupport::pumpMainQueueUntil([&] { return !promise.isPending(); }));
    return promise.isPending() ? tl::unexpected(Foundation::Error("Test", -1, "still pending")) : *promise.result();
}

TEST(SupportEmail, TheWitnessComposesThroughTheStoreAndOpensTheMessageThroughOpenEmail) {
    // The harness is captured by reference and declared first, so it is still alive when the store
    // goes away.
    MailHarness h;
    SupportStore support([&h] { return h.environment(); });
    const auto witness = CustomerSupportWitness::live(support.dispatch());
    ASSERT_TRUE(settledResult(witness.openSupportEmail("profile", std::nullopt, RequestType::privacySupport)));
    ASSERT_EQ(h.opened.size(), 1u);
    EXPECT_EQ(queryValue(h.opened[0], "to"), "privacy@zave.example");
    // Two actions are expected for one request: the one that composes the message, and the one
    // that hands it to the mail app.
    const auto asked = support.dispatched<OpenCustomerSupportEmail>();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0]->intent, "profile");
    EXPECT_EQ(asked[0]->content, std::nullopt);
    const auto sent = support.dispatched<OpenEmail>();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]->address, "privacy@zave.example");
    // Decoding the opened address gives back the action's body, so nothing is lost in the
    // encoding.
    EXPECT_EQ(queryValue(h.opened[0], "body"), sent[0]->body);

    // An action's own check of the mail apps replaces the environment's.
    MailHarness onlyMailto;
    SupportStore chosen([&onlyMailto] { return onlyMailto.environment(); });
    // The harness would accept both schemes, and the first provider would win. The action's own
    // check accepts only mailto, so a mailto address proves that this check was used.
    auto opened = chosen.store->dispatch(OpenCustomerSupportEmail("profile", "s", std::nullopt, RequestType::customerSupport,
                                                                  [](const Foundation::URL& url) {
                                                                      return url.absoluteString().rfind("mailto:", 0) == 0;
                                                                  }));
    ASSERT_TRUE(settledResult(opened.promise()));
    ASSERT_EQ(onlyMailto.opened.size(), 1u);
    EXPECT_EQ(onlyMailto.opened[0].rfind("mailto:", 0), 0u);
}

TEST(SupportEmail, WithoutSealingSettingsOrServicesNoMessageIsSent) {
    MailHarness h;
    // Without sealing settings the request still succeeds, but it ends in the alert and the
    // sending action is not dispatched.
    h.settings.reset();
    SupportStore support([&h] { return h.environment(); });
    ASSERT_TRUE(settledResult(CustomerSupportWitness::live(support.dispatch())
                                  .openSupportEmail("profile", std::nullopt, RequestType::customerSupport)));
    EXPECT_TRUE(h.opened.empty());
    EXPECT_EQ(h.alerts.size(), 1u);
    EXPECT_TRUE(support.dispatched<OpenEmail>().empty());

    SupportStore bare(nullptr, /*withManager*/ false);
    const auto failed = settledResult(
        CustomerSupportWitness::live(bare.dispatch()).openSupportEmail("profile", std::nullopt, RequestType::customerSupport));
    // A missing manager is a failure of the request itself, reported as an error in the module's
    // own domain, unlike the missing settings above.
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().domain(), "Mivell.CustomerSupport");
}

TEST(SupportEmail, OpeningErrorFailsTheRequest) {
    MailHarness h;
    auto env = h.environment();
    // An error is not the same as a refusal. When the system answers false the alert is shown and
    // the request succeeds; an error is passed to the caller and no alert appears.
    env.openURL = [](const Foundation::URL&) -> tl::expected<bool, Foundation::Error> {
        return tl::unexpected(Foundation::Error("Test", 1, "cannot open"));
    };
    const auto result = openCustomerSupportEmail("profile", std::nullopt, std::nullopt, RequestType::customerSupport, env);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().localizedDescription(), "cannot open");
    EXPECT_TRUE(h.alerts.empty());
}

} // namespace

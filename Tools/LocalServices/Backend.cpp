// The backend: the setup answer, the legal and staff paths, the estimate and
// the marketing paths, each behind the signature and fixed-header checks.
#include "Tools/LocalServices/ServicesImpl.hpp"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cctype>
#include <fstream>
#include <functional>
#include <sys/stat.h>

namespace LocalServices {
namespace {

// Headers every backend request carries whatever the device.
constexpr const char* requiredHeaders[] = {
    "Locale",       "OS-Version",   "Platform",         "Device-Manufacturer",      "Device-Model",
    "Device-Type",  "Qfx-Id",       "Is-Old-User",      "Environment",              "Userdefaults-Id",
    "Keychain-Id",  "Keychain-Userdefaults-Id", "Not-Backup-Keychain-File-Id", "IDFA",
};

// Tells a header that is absent from one that is present but empty. Names are compared without
// regard to case, as HTTP asks.
bool hasHeader(const Request& request, const std::string& name) {
    for (const auto& [key, value] : request.headers) {
        // Equal lengths are what make indexing name with key's positions valid below.
        if (key.size() != name.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < key.size() && same; ++i)
            same = std::tolower(static_cast<unsigned char>(key[i])) == std::tolower(static_cast<unsigned char>(name[i]));
        if (same) return true;
    }
    return false;
}

// The language and region parts of a locale identifier such as "en_US" or
// "zh-Hant_TW" (region empty when there is none).
std::pair<std::string, std::string> localeParts(std::string identifier) {
    // Drops keywords after the at sign, so "en_US@calendar=buddhist" is read as "en_US".
    if (auto at = identifier.find('@'); at != std::string::npos) identifier.resize(at);
    std::vector<std::string> parts;
    std::string part;
    // The added separator pushes out the last part without extra code after the loop. Empty parts,
    // as from a doubled separator, are dropped.
    for (char c : identifier + "_") {
        if (c == '_' || c == '-') {
            if (!part.empty()) parts.push_back(part);
            part.clear();
        } else {
            part.push_back(c);
        }
    }
    if (parts.empty()) return {};
    std::string region;
    if (parts.size() > 1) {
        // Only the last part can be the region: two capital letters or three digits. "zh-Hant_TW"
        // gives TW and "es_419" gives 419, while "zh-Hant" has none because its last part has four
        // letters.
        const auto& last = parts.back();
        bool letters = last.size() == 2, digits = last.size() == 3;
        for (char c : last) {
            letters = letters && std::isupper(static_cast<unsigned char>(c));
            digits = digits && std::isdigit(static_cast<unsigned char>(c));
        }
        if (letters || digits) region = last;
    }
    return {parts.front(), region};
}

// Returns the first problem found, or nothing when the headers pass. The code tells the kind: 1001
// for a missing header, 1002 for a bad value, 1004 for two headers that disagree.
std::optional<Response> checkFixedHeaders(const Request& request, const std::string& qfxID) {
    for (const char* name : requiredHeaders)
        if (!hasHeader(request, name)) return errorResponse(400, 1001, "Missing header", std::string("missing ") + name);
    auto invalid = [](const std::string& detail) { return errorResponse(400, 1002, "Invalid header", detail); };
    if (request.header("Qfx-Id") != qfxID) return invalid("Qfx-Id names another app");
    if (const auto old = request.header("Is-Old-User"); old != "true" && old != "false")
        return invalid("Is-Old-User is neither true nor false");
    if (const auto environment = request.header("Environment"); environment != "Development" && environment != "Production")
        return invalid("Environment is neither Development nor Production");
    if (!isUppercaseUUID(request.header("IDFA"))) return invalid("IDFA is not an upper-case UUID");
    // IDFV may be left out, but when it is sent it must have the right form.
    if (hasHeader(request, "IDFV") && !isUppercaseUUID(request.header("IDFV")))
        return invalid("IDFV is not an upper-case UUID");
    // The presence check above lets an empty value through, so this is tested on its own before
    // the locale is split.
    if (request.header("Locale").empty()) return invalid("Locale is empty");
    const auto [language, region] = localeParts(request.header("Locale"));
    // Language and Country are optional and are compared only when sent. With the locale "en_US",
    // Country "GB" is refused; with plain "en" there is no region to compare, so any Country
    // passes.
    if (hasHeader(request, "Language") && request.header("Language") != language)
        return errorResponse(400, 1004, "Header inconsistency", "Language does not match Locale");
    if (hasHeader(request, "Country") && !region.empty() && request.header("Country") != region)
        return errorResponse(400, 1004, "Header inconsistency", "Country does not match Locale");
    return std::nullopt;
}

// A JSON object body; an empty body reads as an empty object.
std::optional<Json> objectBody(const Request& request) {
    // An empty body needs no content type. Handlers that require fields still refuse it, as the
    // fields are then missing.
    if (request.body.empty()) return Json::object();
    // Matching only the start lets a suffix such as "; charset=utf-8" through.
    if (request.header("Content-Type").rfind("application/json", 0) != 0) return std::nullopt;
    // The last argument turns off exceptions; bad text gives a discarded value, which the next
    // line catches.
    Json body = Json::parse(request.body, nullptr, false);
    if (body.is_discarded() || !body.is_object()) return std::nullopt;
    return body;
}

// The version before `current`: one less for a whole number, else "0".
std::string olderVersion(const std::string& current) {
    // Fewer than ten digits always fit a long, even a 32-bit one, so stol cannot throw.
    if (!current.empty() && current.size() < 10 &&
        std::all_of(current.begin(), current.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
        // "2" gives "1". "0" has nothing below it and gives "0-previous", so that the result still
        // differs from the current version and setupAnswer reports it as outdated.
        const long value = std::stol(current);
        return std::to_string(value > 0 ? value - 1 : 0) + (value > 0 ? "" : "-previous");
    }
    return "0";
}

// Makes a new RSA key pair and returns the public half as PEM text. The private half is dropped
// with the key. The result is empty if no key could be made.
std::string newPublicKey() {
    EVP_PKEY* key = EVP_RSA_gen(2048);
    if (!key) return "";
    BIO* memory = BIO_new(BIO_s_mem());
    PEM_write_bio_PUBKEY(memory, key);
    char* data = nullptr;
    // The pointer leads into the buffer that the BIO owns, so the text is copied out before the
    // BIO is freed.
    const long length = BIO_get_mem_data(memory, &data);
    std::string pem(data, static_cast<std::size_t>(length));
    BIO_free(memory);
    EVP_PKEY_free(key);
    return pem;
}

} // namespace

// Reads the first server's address and publicKeyPEM, so both must be set before this is called.
Json Services::Impl::defaultSettings() const {
    const std::string backend = servers[0]->baseURL();
    return Json{
        // The framework's settings.
        {"soft_trigger_factor", 3},
        {"hard_trigger_factor", 1},
        {"max_requests_per_version", 2},
        {"min_time_between_requests", 604800.0},
        {"review_skip_survey", false},
        {"review_show_native_prompt_chance", 0.5},
        {"__terms_of_service_version__", "2"},
        {"__terms_of_service_url__", backend + "/legal/terms_of_service.html"},
        {"__terms_of_service_effective_date__", "2026-05-01T00:00:00Z"},
        {"__privacy_policy_version__", "2"},
        {"__privacy_policy_url__", backend + "/legal/privacy_notice.html"},
        {"tavlo_technical_events", Json::array({"app_did_become_active"})},
        {"tavlo_profiling_only_events", Json::array()},
        {"__is_testflight__", false},
        {"__is_baseline__", false},
        {"__experiments__", Json::object()},
        {"__min_required_build_version__", "0.0.0"},
        {"__encryption_algorithm__", "RSA2048PKCS1"},
        {"__encryption_key_id__", "local-1"},
        {"__encryption_public_key__", publicKeyPEM},
        {"skan_strategy", "skan4"},
        // The app's settings, side by side.
        {"instagram_url", backend + "/social"},
        {"reminders_available", true},
        {"rebrand_courses_to_challenges", false},
        {"recommended_onboarding_duration", "computed"},
        {"privacy_banner_close_button_alpha", 0.5},
        {"user_tracking_popup_enabled", true},
        {"user_tracking_popup_position", "after_tos"},
        {"is_tracking_consent_enabled", true},
    };
}

// The two legal fields start as null, meaning that nothing was accepted yet; setupAnswer depends
// on telling null from a string.
Json Services::Impl::newUser() const {
    Json user = {{"unique_id", newUUID()},
                 {"is_quillferner", options.newUsersAreStaff},
                 {"is_baseline", false},
                 {"terms_accepted", nullptr},
                 {"privacy_acknowledged", nullptr},
                 {"experiments", Json::object()}};
    const std::string id = user["unique_id"];
    for (const auto& experiment : experiments) {
        const auto count = experiment["segments"].size();
        const std::string name = experiment["name"];
        // The segment is the hash of ID and name modulo the segment count, so with two segments it
        // is 0 or 1. It is stored with the user and not worked out again. An experiment without
        // segments is skipped, which also avoids dividing by zero.
        if (count > 0) user["experiments"][name] = std::hash<std::string>{}(id + name) % count;
    }
    return user;
}

// A keychain ID seen for the first time gets a new user, saved at once. The caller gets a
// reference to the stored record, so changes to it are kept, but they reach the state file only
// through saveUsers.
Json& Services::Impl::userFor(const std::string& keychainID) {
    auto it = users.find(keychainID);
    if (it == users.end()) {
        it = users.emplace(keychainID, newUser()).first;
        saveUsers();
    }
    return it->second;
}

Json Services::Impl::setupAnswer(const Json& user) const {
    // Works on a copy, so that one user's experiments and baseline flag do not end up in the
    // shared settings.
    Json answerSettings = settings;
    answerSettings["__experiments__"] = user["experiments"];
    answerSettings["__is_baseline__"] = user["is_baseline"];
    Json privacy = Json::object(), terms = Json::object();
    // A version is included only if there is one; for a null field the key is left out of the
    // answer.
    if (user["privacy_acknowledged"].is_string()) privacy["last_acknowledged_version"] = user["privacy_acknowledged"];
    if (user["terms_accepted"].is_string()) terms["last_accepted_version"] = user["terms_accepted"];
    // True only for a user who accepted some version that is no longer the current one. Someone
    // who never accepted gets false, since there is no change to tell them about.
    auto outdated = [&](const char* accepted, const char* current) {
        return user[accepted].is_string() && settings.contains(current) && user[accepted] != settings[current];
    };
    return Json{
        {"settings", answerSettings},
        {"me",
         {{"unique_id", user["unique_id"]},
          {"is_quillferner", user["is_quillferner"]},
          {"privacy_notice", privacy},
          {"terms_of_service", terms}}},
        {"legal_notifications",
         {{"to_notify_privacy_policy", outdated("privacy_acknowledged", "__privacy_policy_version__")},
          {"to_notify_terms_of_service", outdated("terms_accepted", "__terms_of_service_version__")}}},
    };
}

// Writes all users each time, first to a temporary file and then over the real one, so a reader
// finds either the old state or the new one. Without a state file the users live in memory only.
void Services::Impl::saveUsers() const {
    if (!options.stateFile) return;
    Json all = {{"users", Json::object()}};
    for (const auto& [key, user] : users) all["users"][key] = user;
    const auto temporary = options.stateFile->string() + ".tmp";
    {
        // The inner block closes the file before the rename below it.
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        ::chmod(temporary.c_str(), 0600);
        file << all.dump(2);
        // If writing failed, the previous state file is left as it was.
        if (!file.flush()) return;
    }
    std::error_code ignored;
    // The temporary file lies beside the target, so the rename stays within one file system and
    // replaces the target in one step. An error is ignored and the users in memory stay in use.
    std::filesystem::rename(temporary, *options.stateFile, ignored);
}

// A file that is absent, unreadable or not in the expected form adds no users, and the service
// starts without them.
void Services::Impl::loadUsers() {
    if (!options.stateFile) return;
    std::ifstream file(*options.stateFile, std::ios::binary);
    if (!file) return;
    Json all = Json::parse(file, nullptr, false);
    if (all.is_discarded() || !all.contains("users") || !all["users"].is_object()) return;
    // Entries that are not objects or have no unique_id are passed over one by one; the rest still
    // load.
    for (const auto& [key, user] : all["users"].items())
        if (user.is_object() && user.contains("unique_id")) users[key] = user;
}

// Sets up the state first and the paths after it. The key comes before the settings, which include
// it, and the saved users are read before any path is registered.
void Services::Impl::installBackend() {
    publicKeyPEM = newPublicKey();
    experiments = Json::array({
        {{"name", "onboarding_length"},
         {"description", "A shorter onboarding chat"},
         {"min_build_number", 0},
         {"available_countries", Json::array()},
         {"segments", Json::array({{{"name", "control"}, {"weight", 0.5}}, {{"name", "short"}, {"weight", 0.5}}})}},
        {{"name", "home_layout"},
         {"description", "The day's class above the course"},
         {"min_build_number", 0},
         {"available_countries", Json::array({"US", "GB"})},
         {"segments", Json::array({{{"name", "control"}, {"weight", 1}}, {{"name", "day_first"}, {"weight", 1}}})}},
    });
    settings = defaultSettings();
    loadUsers();

    const int port = servers[0]->port();
    // Every signed path: signature, fixed headers, then the handler with the
    // request's user (mutex held).
    auto signedPath = [this, port](const std::string& method, const std::string& path, bool staffOnly,
                                   std::function<Response(const Request&, Json& user)> handler) {
        // The handler is captured by value because it runs long after this function has returned.
        // The signature is checked first, then the headers, both before the lock is taken, so
        // refused requests neither hold up others nor create a user.
        serve(Service::backend, method, path, [this, port, staffOnly, handler](const Request& request) {
            if (auto problem = signatures->check(request, port))
                return errorResponse(400, problem->errorCode, problem->message, problem->detail);
            if (auto wrong = checkFixedHeaders(request, options.qfxID)) return *wrong;
            // Held until the handler has returned, so handlers can read and change users and
            // settings without locking for themselves.
            std::lock_guard lock(mutex);
            // Creates the user if the ID is new, so even a request refused by the staff check
            // below leaves a user behind.
            Json& user = userFor(request.header("Keychain-Id"));
            if (staffOnly && !user["is_quillferner"].get<bool>())
                return errorResponse(403, 403, "Staff only", "the user is not a member of staff");
            return handler(request, user);
        });
    };
    // Gives the version back only if it is a non-empty string equal to the current setting. With
    // the current version "2", both "1" and the number 2 are refused.
    auto legalVersion = [this](const Json& value, const char* key) -> std::optional<std::string> {
        if (!value.is_string() || value.get<std::string>().empty() || value != settings[key]) return std::nullopt;
        return value.get<std::string>();
    };
    auto malformedLegal = [](const std::string& detail) {
        return errorResponse(400, 904, "Legal version malformed", detail);
    };

    signedPath("GET", "/v2/users/setup", false, [this](const Request&, Json& user) {
        return jsonResponse(200, setupAnswer(user));
    });
    // Captures by value, because the two helper lambdas are locals that are gone by the time a
    // request arrives.
    signedPath("POST", "/v2/users/legal", false, [=, this](const Request& request, Json& user) {
        auto body = objectBody(request);
        if (!body) return malformedLegal("the body is not a JSON object");
        // A missing key reads as null, which the object test below refuses; an empty body ends
        // there too.
        const Json privacy = body->value("privacy_policy", Json()), terms = body->value("terms_of_service", Json());
        if (!privacy.is_object() || !terms.is_object()) return malformedLegal("privacy_policy and terms_of_service must be objects");
        auto pn = legalVersion(privacy.value("version", Json()), "__privacy_policy_version__");
        auto tos = legalVersion(terms.value("version", Json()), "__terms_of_service_version__");
        // Both versions are checked before either is stored, so a request is taken as a whole or
        // not at all.
        if (!pn || !tos) return malformedLegal("the versions must be the current ones");
        user["privacy_acknowledged"] = *pn;
        user["terms_accepted"] = *tos;
        saveUsers();
        return jsonResponse(200, setupAnswer(user));
    });
    signedPath("POST", "/v2/users/terms_of_service", false, [=, this](const Request& request, Json& user) {
        auto body = objectBody(request);
        if (!body) return malformedLegal("the body is not a JSON object");
        auto tos = legalVersion(body->value("version", Json()), "__terms_of_service_version__");
        if (!tos) return malformedLegal("the version must be the current one");
        // Only the JSON value true will do; 1 and "true" are of other types and compare unequal.
        if (body->value("accepted", Json()) != Json(true)) return malformedLegal("accepted must be true");
        user["terms_accepted"] = *tos;
        saveUsers();
        return jsonResponse(200, setupAnswer(user));
    });
    // Unlike the terms, the notice needs no accepted flag: sending the current version is the
    // acknowledgement.
    signedPath("POST", "/v2/users/privacy_notice", false, [=, this](const Request& request, Json& user) {
        auto body = objectBody(request);
        if (!body) return malformedLegal("the body is not a JSON object");
        auto pn = legalVersion(body->value("version", Json()), "__privacy_policy_version__");
        if (!pn) return malformedLegal("the version must be the current one");
        user["privacy_acknowledged"] = *pn;
        saveUsers();
        return jsonResponse(200, setupAnswer(user));
    });

    // Staff tools.
    signedPath("DELETE", "/v2/secret/terms_of_service", true, [this](const Request&, Json& user) {
        // Puts the user back to never having accepted, so the next answer has no last accepted
        // version and no notification.
        user["terms_accepted"] = nullptr;
        saveUsers();
        return jsonResponse(200, setupAnswer(user));
    });
    signedPath("PUT", "/v2/secret/terms_of_service", true, [this](const Request&, Json& user) {
        // Makes the user look as if they had accepted an earlier version ("2" becomes "1"), which
        // turns on the terms notification in the answer.
        user["terms_accepted"] = olderVersion(settings.value("__terms_of_service_version__", std::string()));
        saveUsers();
        return jsonResponse(200, setupAnswer(user));
    });
    signedPath("DELETE", "/v2/secret/privacy_notice", true, [this](const Request&, Json& user) {
        user["privacy_acknowledged"] = nullptr;
        saveUsers();
        return jsonResponse(200, setupAnswer(user));
    });
    signedPath("PUT", "/v2/secret/privacy_notice", true, [this](const Request&, Json& user) {
        // Has the same effect for the privacy notice and its own notification.
        user["privacy_acknowledged"] = olderVersion(settings.value("__privacy_policy_version__", std::string()));
        saveUsers();
        return jsonResponse(200, setupAnswer(user));
    });
    signedPath("DELETE", "/v2/secret/users", true, [this](const Request& request, Json& user) {
        // Read before the erase, because user refers to the very record that is about to be
        // removed and must not be touched after that.
        const bool staff = user["is_quillferner"];
        users.erase(request.header("Keychain-Id"));
        Json& fresh = userFor(request.header("Keychain-Id"));
        // The new record takes its staff flag from the options, so the old flag is carried over;
        // otherwise a staff member could lose these paths by resetting. userFor has already saved,
        // so a second save is needed for this change.
        fresh["is_quillferner"] = staff;
        saveUsers();
        return jsonResponse(200, setupAnswer(fresh));
    });
    signedPath("GET", "/v2/secret/experiments", true, [this](const Request&, Json&) {
        return jsonResponse(200, experiments);
    });
    signedPath("PUT", "/v2/secret/experiments", true, [this](const Request& request, Json& user) {
        auto body = objectBody(request);
        if (!body) return errorResponse(400, 400, "Malformed body", "the body is not a JSON object");
        // The whole body is checked before anything is stored, so one bad entry leaves the user's
        // experiments unchanged.
        for (const auto& item : body->items()) {
            const std::string& name = item.key();
            const Json& segment = item.value();
            auto known = std::find_if(experiments.begin(), experiments.end(),
                                      [&](const Json& experiment) { return experiment["name"] == name; });
            if (known == experiments.end()) return errorResponse(400, 400, "Unknown experiment", name);
            // The type is tested first, as reading a string as a number would throw. With two
            // segments, 0 and 1 pass while -1 and 2 are refused.
            if (!segment.is_number_integer() || segment.get<std::int64_t>() < 0 ||
                segment.get<std::int64_t>() >= static_cast<std::int64_t>((*known)["segments"].size()))
                return errorResponse(400, 400, "Invalid segment", name);
        }
        // Adds to the stored choices: experiments not named in the body keep their segment, and an
        // empty body changes nothing.
        for (const auto& [name, segment] : body->items()) user["experiments"][name] = segment;
        saveUsers();
        return jsonResponse(200, setupAnswer(user));
    });

    signedPath("GET", "/v2/rpft-estimate", false, [this](const Request&, Json&) {
        // With no estimate set the answer is an empty object, not an error.
        return jsonResponse(200, estimate ? Json{{"estimate", *estimate}} : Json::object());
    });
    signedPath("GET", "/v2/marketing/skan", false, [this](const Request&, Json&) {
        // Each value is added only when it is set, so the answer may hold both, one or neither.
        Json answer = Json::object();
        if (fineValue) answer["conversion_value"] = *fineValue;
        if (coarseValue) answer["coarse_value"] = *coarseValue;
        return jsonResponse(200, answer);
    });
    signedPath("POST", "/v2/marketing/re-engage", false, [this](const Request& request, Json& user) {
        auto body = objectBody(request);
        if (!body) return errorResponse(400, 400, "Malformed body", "the body is not a JSON object");
        // The three keys are the least that is needed; the first one that is missing, empty or not
        // a string is named in the error.
        for (const char* key : {"campaign_id", "revanel_user_id", "checksum"})
            if (!body->contains(key) || !(*body)[key].is_string() || (*body)[key].get<std::string>().empty())
                return errorResponse(400, 400, "Malformed body", std::string(key) + " must be a non-empty string");
        // Keeps the whole body, extra keys included, in place of any earlier one.
        user["reengagement"] = *body;
        saveUsers();
        return jsonResponse(200, setupAnswer(user));
    });

    // The pages the settings link to, read in a browser.
    auto page = [](const std::string& title) {
        // The title goes into the page unescaped, so it must be plain text, as the fixed titles
        // below are.
        return Response(200, "<!DOCTYPE html>\n<html><head><title>" + title + "</title></head><body><h1>" + title +
                                 "</h1><p>Local text for tests and local runs.</p></body></html>\n",
                        "text/html; charset=utf-8");
    };
    // These go straight to serve and not through signedPath, since a browser sends neither the
    // signature nor the fixed headers. They touch no user and take no lock.
    serve(Service::backend, "GET", "/legal/terms_of_service.html", [=](const Request&) { return page("Terms of service"); });
    serve(Service::backend, "GET", "/legal/privacy_notice.html", [=](const Request&) { return page("Privacy notice"); });
    serve(Service::backend, "GET", "/social", [=](const Request&) { return page("Zave"); });
}

} // namespace LocalServices

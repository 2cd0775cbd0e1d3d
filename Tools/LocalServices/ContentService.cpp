// The content service: the metadata of the deployment an app should use, and
// the content documents, made from the sample content generator.
#include "Tools/LocalServices/ServicesImpl.hpp"

#include <cctype>

namespace LocalServices {
namespace {

// Accepts an optional leading minus followed by digits, 19 characters at most with the sign
// counted. An empty text and a lone "-" both fail because their length equals start, so at least
// one digit is needed.
bool isInteger(const std::string& text) {
    std::size_t start = !text.empty() && text[0] == '-' ? 1 : 0;
    if (text.size() == start || text.size() > 19) return false;
    for (std::size_t i = start; i < text.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    return true;
}

// Compares names without regard to case and looks only at the name, so a header sent with an empty
// value still counts as present. The size test comes first because std::equal reads as many
// characters from name as key has.
bool present(const Request& request, const std::string& name) {
    for (const auto& [key, value] : request.headers)
        if (key.size() == name.size() &&
            std::equal(key.begin(), key.end(), name.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
            }))
            return true;
    return false;
}

// The document of a deployment in one language: the sample content with its
// records marked in that language.
std::string document(const Deployment& deployment, const std::string& language) {
    std::string json = SampleContent::deploymentJSON(deployment.content);
    // The sample content is taken to be marked as English already, so this case skips the search.
    if (language == "en") return json;
    // Matches the compact spelling only: with a space after the colon in the generated text,
    // nothing would be replaced.
    static const std::string english = "\"_language\":\"en\"";
    // Dumping through Json adds the quotes and escapes the language, so the document stays valid
    // JSON whatever the name contains.
    const std::string replacement = "\"_language\":" + Json(language).dump();
    // The search resumes behind the inserted text, whose length may differ from the English one:
    // "pt-BR" makes it 19 characters instead of 16, so a match at 100 continues at 119.
    for (auto at = json.find(english); at != std::string::npos; at = json.find(english, at + replacement.size()))
        json.replace(at, english.size(), replacement);
    return json;
}

} // namespace

// Serves as route, as cache key in documents and as the tail of json_url, so all three agree. Id 7
// in "fr" gives /public/content/7/fr.json.
std::string Services::Impl::documentPath(std::int64_t id, const std::string& language) const {
    return "/public/content/" + std::to_string(id) + "/" + language + ".json";
}

// Takes no lock itself: addDeployment and the control route already hold the mutex when they call
// it.
void Services::Impl::routeDeployment(const Deployment& deployment) {
    for (const auto& language : deployment.languages) {
        const std::string path = documentPath(deployment.id, language);
        // A deployment added again under the same id may have other content, so the cached text
        // goes and the next request makes a new one.
        documents.erase(path);
        // A path is registered once. The handler from the first time keeps working for a replaced
        // deployment because it looks the id up on each request.
        if (!contentRoutes.insert(path).second) continue;
        // Captures the id and language by value, since the handler outlives both the deployment
        // parameter and the loop variable.
        serve(Service::content, "GET", path, [this, id = deployment.id, language](const Request&) {
            const auto text = documentText(id, language);
            if (!text) return Response(404, "", "text/plain");
            // Whoever reads the document asks for its pictures next.
            prepareMedia(id);
            return Response(200, *text);
        });
    }
}

// Locks twice and generates in between without the lock, so making a large document does not hold
// up other requests. Two first requests for one path may both generate it; emplace keeps the
// earlier text and each caller gets an equal one.
std::shared_ptr<const std::string> Services::Impl::documentText(std::int64_t id, const std::string& language) {
    const std::string path = documentPath(id, language);
    Deployment made;
    {
        std::lock_guard lock(mutex);
        auto it = deployments.find(id);
        if (it == deployments.end()) return nullptr;
        // The shared pointer keeps the text alive for its reader even if routeDeployment erases
        // the cache entry meanwhile.
        if (auto cached = documents.find(path); cached != documents.end()) return cached->second;
        // A copy, because the map entry may be replaced once the lock is released.
        made = it->second;
    }
    auto text = std::make_shared<const std::string>(document(made, language));
    std::lock_guard lock(mutex);
    // Kept only while the deployment is still the one it was made from.
    if (auto it = deployments.find(id); it != deployments.end() && it->second.content == made.content)
        documents.emplace(path, text);
    // A text whose deployment was replaced meanwhile still answers this request; it just isn't
    // cached.
    return text;
}

// Has to run before a deployment is stored, because documentText generates from the stored
// content. The id must be set by then, as the media address is derived from it.
Deployment Services::Impl::served(Deployment deployment) const {
    if (options.serveMedia) deployment.content.mediaBaseURL = mediaBase(deployment.id);
    return deployment;
}

void Services::Impl::installContent() {
    for (auto& deployment : options.deployments) {
        deployment = served(std::move(deployment));
        deployments[deployment.id] = deployment;
        // Overwritten on each pass, so the last deployment in the options ends up published: ids
        // 1, 2, 3 publish 3.
        published = deployment.id;
        routeDeployment(deployment);
        if (options.serveMedia) routeMedia(deployment);
    }

    // Builds the handler for both metadata routes. The inner lambda copies the flag because it
    // lives on after installContent returns.
    auto metadata = [this](bool development) {
        return [this, development](const Request& request) {
            auto missing = [](const char* name) {
                return errorResponse(400, 1001, "Missing header", std::string("missing ") + name);
            };
            if (!present(request, "Qfx-Id")) return missing("Qfx-Id");
            if (request.header("Qfx-Id") != options.qfxID)
                return errorResponse(400, 1002, "Invalid header", "Qfx-Id names another app");
            if (development && !present(request, "Tag")) return missing("Tag");
            if (!development && present(request, "Tag"))
                return errorResponse(400, 1004, "Header inconsistency", "a tag is only for /public/development");
            // Held until the answer is built, since deployment below is a reference into the map.
            std::lock_guard lock(mutex);
            // Later choices override earlier ones: the published id, then the tag's, then the
            // Deployment header's. With 3 published, the tag pointing to 5 and the header saying
            // 7, the answer describes 7. An unknown tag falls back to the published one.
            std::int64_t chosen = published;
            if (development)
                if (auto it = tagged.find(request.header("Tag")); it != tagged.end()) chosen = it->second;
            if (present(request, "Deployment")) {
                const std::string forced = request.header("Deployment");
                if (!isInteger(forced)) return errorResponse(400, 1003, "Wrong header type", "Deployment is not an integer");
                chosen = std::stoll(forced);
            }
            auto it = deployments.find(chosen);
            if (it == deployments.end()) return errorResponse(404, 404, "Unknown deployment", std::to_string(chosen));
            const Deployment& deployment = it->second;
            // The requested language counts only on an exact match; otherwise the deployment's
            // first one is used. With "de" and "fr" available, asking for "es" gives "de".
            std::string language = deployment.languages.empty() ? "en" : deployment.languages.front();
            const std::string asked = request.header("Language");
            if (std::find(deployment.languages.begin(), deployment.languages.end(), asked) != deployment.languages.end())
                language = asked;
            return jsonResponse(200, Json{{"deployment_id", deployment.id},
                                          {"json_url", servers[1]->baseURL() + documentPath(deployment.id, language)},
                                          {"timestamp", deployment.timestamp},
                                          {"language", language}});
        };
    };
    serve(Service::content, "GET", "/public/data", metadata(false));
    serve(Service::content, "GET", "/public/development", metadata(true));
}

void Services::addDeployment(Deployment deployment, bool publish) {
    std::lock_guard lock(impl_->mutex);
    // Filled in before routing, because routeDeployment registers one path per language and would
    // register none for an empty list.
    if (deployment.languages.empty()) deployment.languages = {"en"};
    deployment = impl_->served(std::move(deployment));
    impl_->deployments[deployment.id] = deployment;
    if (publish) impl_->published = deployment.id;
    impl_->routeDeployment(deployment);
    if (impl_->options.serveMedia) impl_->routeMedia(deployment);
}

std::size_t Services::mediaMade() const { return impl_->keptMedia->made(); }

void Services::prepareContent() { impl_->prepareContent(); }

std::string Services::mediaBaseURL(std::int64_t deploymentID) const { return impl_->mediaBase(deploymentID); }

// An unknown id is refused and leaves the current choice in place, so metadata keeps pointing at a
// deployment that exists.
bool Services::publish(std::int64_t deploymentID) {
    std::lock_guard lock(impl_->mutex);
    if (!impl_->deployments.contains(deploymentID)) return false;
    impl_->published = deploymentID;
    return true;
}

// Tagging again moves the tag to the new deployment. Only /public/development consults tags.
bool Services::publishForTag(const std::string& tag, std::int64_t deploymentID) {
    std::lock_guard lock(impl_->mutex);
    if (!impl_->deployments.contains(deploymentID)) return false;
    impl_->tagged[tag] = deploymentID;
    return true;
}

} // namespace LocalServices

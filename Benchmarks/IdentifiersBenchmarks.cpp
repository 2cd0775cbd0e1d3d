// Identifiers at launch: the identifier service's start on a later launch
// (every identifier stored already), with the platform's user defaults,
// keychain and identifier file, as the launch runs it on the main thread, and
// the files such a start replaces; beside it, one read of a keychain item
// through the secrets storage, stored or missing (a missing one is asked for
// under both accessibilities).
#include "Tools/TestSupport/Files.hpp"
#include "Tools/TestSupport/TestSupport.hpp"
#include "Hestora/Sources/HestoraManager.hpp"
#include "Platform/Foundation/System/UserDefaults.hpp"
#include "Stovra/Sources/SecretsStorage/SecretsStorage.hpp"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>


namespace {

// Every run works in a fresh sandbox root of its own, never the user's; the
// shared user defaults that point into it are dropped before it goes.
struct FreshRoot : TestSupport::TemporarySandbox {
    FreshRoot() : TemporarySandbox([] { Foundation::UserDefaults::resetShared(); }) {}
};

Hestora::HestoraDependencies dependencies() {
    auto varnet = std::make_shared<Varnet::Varnet>(Foundation::Bundle::withInfoDictionary(
        "/opt/zave", Foundation::PropertyListDictionary{{"CFBundleIdentifier", "app.zave"}}));
    return Hestora::HestoraDependencies::make(
        varnet, std::make_shared<Stovra::KVStorage>(Foundation::UserDefaults::standard()),
        std::make_shared<Stovra::SecretsStorage>("app.zave"), Hestora::liveIDFAProvider(),
        Hestora::liveIdentifierForVendorProvider(), Hestora::platformFileManagerFacade());
}

void IdentifiersStartOnALaterLaunch(benchmark::State& state) {
    FreshRoot root;
    // The app's other settings beside the identifiers: about 20 KB, as after onboarding.
    auto defaults = Foundation::UserDefaults::standard();
    for (int i = 0; i < 200; ++i) defaults->setObject(std::string(80, 'x'), "setting" + std::to_string(i));
    defaults->synchronize();
    std::make_shared<Hestora::Hestora::Manager>()->start(dependencies()); // the first launch stores them
    const auto identifierFile = root.path() / "Library" / "Hestora" / "notBackuppableId";
    const auto keychainFile = Security::keychainFilePath();
    std::int64_t starts = 0, settingsWrites = 0, replacedFiles = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Foundation::UserDefaults::resetShared(); // a new process, which has read its settings already
        auto settings = Foundation::UserDefaults::standard();
        const ino_t fileBefore = TestSupport::inodeOf(identifierFile);
        const ino_t keychainBefore = TestSupport::inodeOf(keychainFile);
        auto manager = std::make_shared<Hestora::Hestora::Manager>();
        state.ResumeTiming();
        manager->start(dependencies());
        state.PauseTiming();
        ++starts;
        settingsWrites += static_cast<std::int64_t>(settings->fileWriteCount());
        replacedFiles += (TestSupport::inodeOf(identifierFile) != fileBefore) +
                         (TestSupport::inodeOf(keychainFile) != keychainBefore);
        manager.reset();
        state.ResumeTiming();
    }
    state.counters["settingsFileWritesPerStart"] = static_cast<double>(settingsWrites) / static_cast<double>(starts);
    state.counters["otherFilesReplacedPerStart"] = static_cast<double>(replacedFiles) / static_cast<double>(starts);
}
BENCHMARK(IdentifiersStartOnALaterLaunch)->Unit(benchmark::kMillisecond);

// Argument 0: the item is stored; 1: it is missing. The keychain holds the
// seven items of an onboarded user.
void SecretsStorageRead(benchmark::State& state) {
    FreshRoot root;
    Stovra::SecretsStorage storage("app.zave");
    for (const char* account : {"zave.persistedStateKey", "quivet:user_id:v1", "Hestora_Keychain_Id",
                                "Hestora_Keychain_UserDefaults_Id", "Tavlo-Install-Manager"})
        storage.set(std::string(48, 'v'), Stovra::SecretsStorageKey<std::string>(account));
    storage.set(std::string(736, 'u'), Stovra::SecretsStorageKey<std::string>("Tavlo-User-Info"));
    storage.byAddingOptions({Stovra::SecretsStorageOption::thisDeviceOnly()})
        ->set(std::string(48, 'n'), Stovra::SecretsStorageKey<std::string>("not_backuppable_keychain_file_id"));
    const Stovra::SecretsStorageKey<std::string> key(state.range(0) == 0 ? "Tavlo-Install-Manager"
                                                                         : "TzInstallManager");
    for (auto _ : state) benchmark::DoNotOptimize(storage.read(key));
}
BENCHMARK(SecretsStorageRead)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

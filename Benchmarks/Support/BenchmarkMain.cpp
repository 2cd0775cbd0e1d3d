// The main() of every benchmark program.
//
// Debian's build of the Google Benchmark library is compiled without NDEBUG,
// so its console report opens with "Library was built as DEBUG. Timings may be
// affected." That line speaks of the library's own checks, which run outside
// the timed loops (the loops themselves are inlined into our programs); it is
// not about the programs, which the benchmark script builds as Release. The
// report here states the programs' own build instead, and keeps every other
// line of the library's context (CPU, caches, load, CPU scaling).
#include <benchmark/benchmark.h>

#include <cstring>
#include <sstream>
#include <string>

namespace {

class ConsoleReporter final : public benchmark::ConsoleReporter {
public:
    using benchmark::ConsoleReporter::ConsoleReporter;

    bool ReportContext(const Context& context) override {
        std::ostream& out = GetErrorStream();
        std::ostringstream library;
        SetErrorStream(&library);
        const bool ok = benchmark::ConsoleReporter::ReportContext(context);
        SetErrorStream(&out);
        std::istringstream lines(library.str());
        for (std::string line; std::getline(lines, line);)
            if (line.find("Library was built as DEBUG") == std::string::npos) out << line << '\n';
        return ok;
    }
};

bool consoleFormat(int argc, char** argv) {
    constexpr const char* flag = "--benchmark_format=";
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], flag, std::strlen(flag)) == 0) return std::strcmp(argv[i] + std::strlen(flag), "console") == 0;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    benchmark::AddCustomContext("program build", ZAVE_BENCHMARK_BUILD_TYPE);
    // Read before Initialize, which takes the library's own flags out of argv.
    const bool console = consoleFormat(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (console) {
        ConsoleReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
    } else {
        benchmark::RunSpecifiedBenchmarks();
    }
    benchmark::Shutdown();
    return 0;
}

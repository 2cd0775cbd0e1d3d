// main() of every test binary: each test runs with a fresh temporary sandbox
// root in ZAVE_HOME, removed after the test; death tests re-execute the binary
// so that they are safe with the threads the platform layers start.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

class SandboxPerTest : public testing::EmptyTestEventListener {
public:
    void OnTestStart(const testing::TestInfo&) override {
        std::string pattern = (std::filesystem::temp_directory_path() / "zave-test-XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            std::abort();
        }
        root_ = pattern;
        setenv("ZAVE_HOME", root_.c_str(), 1);
    }
    void OnTestEnd(const testing::TestInfo&) override {
        std::error_code ec;
        if (!root_.empty() && !std::getenv("ZAVE_KEEP_TEST_HOME")) std::filesystem::remove_all(root_, ec);
        root_.clear();
    }

private:
    std::filesystem::path root_;
};

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    testing::UnitTest::GetInstance()->listeners().Append(new SandboxPerTest);
    return RUN_ALL_TESTS();
}

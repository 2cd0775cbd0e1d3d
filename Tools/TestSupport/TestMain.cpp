// main() of every test binary: each test runs with a fresh temporary sandbox
// root in ZAVE_HOME, removed after the test; death tests re-execute the binary
// so that they are safe with the threads the platform layers start.
#include "Platform/Dispatch/ThreadPool.hpp"
#include "Tools/TestSupport/TestSupport.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace {

class SandboxPerTest : public testing::EmptyTestEventListener {
public:
    void OnTestStart(const testing::TestInfo&) override { sandbox_ = std::make_unique<TestSupport::TemporarySandbox>(); }
    void OnTestEnd(const testing::TestInfo&) override { sandbox_.reset(); }

private:
    std::unique_ptr<TestSupport::TemporarySandbox> sandbox_;
};

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    testing::UnitTest::GetInstance()->listeners().Append(new SandboxPerTest);
    const int result = RUN_ALL_TESTS();
    // Work that the last test left on the pool (an upload, a write into its
    // removed sandbox) finishes before static objects are destroyed under it.
    Dispatch::ThreadPool::shared().finishForExit(std::chrono::seconds(5));
    return result;
}

// The exit codes a deployment tool acts on: success only for a completed
// install, every failure class its own code, and none of them one that a
// tool reads as success, "retry" or a reboot.
#include "flow/exit_codes.h"

#include <gtest/gtest.h>

#include <set>

namespace velmora::flow {
namespace {

TEST(ExitCodes, EachFailureClassHasItsOwnCodeThatNoToolTakesForSuccessOrRetry) {
    const InstallOutcome failures[] = {
        InstallOutcome::kDriveNotUsable,
        InstallOutcome::kFilesNotWritten,
        InstallOutcome::kArchiveNotUnpacked,
        InstallOutcome::kEarlierNotReplaced,
    };
    EXPECT_EQ(ExitCodeFor(InstallOutcome::kSucceeded), 0);
    // Read as success or as "try again later" by Intune, Configuration
    // Manager and winget: 0, 1641 and 3010 (reboot), 1707, 1618.
    const std::set<int> not_failures = {0, 1641, 3010, 1707, kExitAlreadyRunning};
    std::set<int> seen = {kExitInvalidCommandLine, kExitLogNotWritable, kExitAlreadyRunning,
                          kExitNoUserProfile};
    for (InstallOutcome outcome : failures) {
        int code = ExitCodeFor(outcome);
        EXPECT_EQ(not_failures.count(code), 0u) << OutcomeName(outcome);
        EXPECT_TRUE(seen.insert(code).second) << OutcomeName(outcome) << " shares code " << code;
    }
    EXPECT_EQ(not_failures.count(kExitSomethingRemained), 0u);
    EXPECT_EQ(not_failures.count(kExitNoUserProfile), 0u);
}

TEST(ExitCodes, TheCodesDeploymentToolsKnow) {
    EXPECT_EQ(kExitAlreadyRunning, 1618);
    EXPECT_EQ(kExitInvalidCommandLine, 1639);
    EXPECT_EQ(ExitCodeFor(InstallOutcome::kArchiveNotUnpacked), 1603);
}

}  // namespace
}  // namespace velmora::flow

// GoogleTest entry for the test programs that run under Wine. Arguments
// after GoogleTest's own are kept for tests that need input files.
#include "tests/win/test_args.h"

#include <gtest/gtest.h>

namespace velmora::test {
std::vector<std::string>& Args() {
    static std::vector<std::string> args;
    return args;
}
}  // namespace velmora::test

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i) velmora::test::Args().push_back(argv[i]);
    return RUN_ALL_TESTS();
}

#include "services/byte_set.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

struct HeaderCase {
    std::int32_t dimensions;
    std::int32_t count;
    std::uint32_t expected_size;
    bool expect_data;
};

class ByteSetHeader : public testing::TestWithParam<HeaderCase> {};

TEST_P(ByteSetHeader, ReadsCountAndPointsPastTheHeader) {
    const HeaderCase& c = GetParam();
    alignas(4) unsigned char block[16] = {};
    std::memcpy(block, &c.dimensions, 4);
    std::memcpy(block + 4, &c.count, 4);
    velmora::ByteSetView view = velmora::ByteSetFromHeader(block);
    EXPECT_EQ(view.size, c.expected_size);
    EXPECT_EQ(view.data, c.expect_data ? block + 8 : nullptr);
}

INSTANTIATE_TEST_SUITE_P(Headers, ByteSetHeader,
                         testing::Values(HeaderCase{1, 8, 8, true},    // ordinary
                                         HeaderCase{1, 0, 0, true},    // empty byte-set
                                         HeaderCase{2, 8, 0, false},   // not one dimension
                                         HeaderCase{1, -1, 0, false}   // negative count
                                         ));

}  // namespace

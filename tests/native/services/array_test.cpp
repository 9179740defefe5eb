// Arrays are numbered from 1 and every access is checked: the run-time
// error hook receives kind 4 below 1 and kind 1 above the count, with the
// index and the caller's line.
#include "services/array.h"

#include <gtest/gtest.h>

#include <csetjmp>

namespace velmora {
namespace {

struct RaisedError {
    int kind = -1;
    int position = 0;
    int line = 0;
};
RaisedError g_raised;
std::jmp_buf g_back;

[[noreturn]] void RecordAndJumpBack(int kind, int position, int line, const std::string&) {
    g_raised = {kind, position, line};
    std::longjmp(g_back, 1);
}

// The error kind raised by reading `index`, or -1 when none was raised.
int KindRaisedReading(const Array<int>& array, int index) {
    g_raised = {};
    SetRuntimeErrorHandler(RecordAndJumpBack);
    if (setjmp(g_back) == 0) (void)array.At(index);
    SetRuntimeErrorHandler(nullptr);
    return g_raised.kind;
}

TEST(Array, NumberedFromOne) {
    Array<int> array;
    array.Append(10);
    array.Append(20);
    EXPECT_EQ(array.Count(), 2);
    EXPECT_EQ(array.At(1), 10);
    EXPECT_EQ(array.At(2), 20);
    array.At(2) = 25;
    int sum = 0;
    for (int v : array) sum += v;
    EXPECT_EQ(sum, 35);
}

TEST(Array, IndexOutsideTheBoundsIsAFatalError) {
    Array<int> array;
    array.Append(1);
    EXPECT_EQ(KindRaisedReading(array, 0), kIndexBelowOne);
    EXPECT_EQ(KindRaisedReading(array, -5), kIndexBelowOne);
    EXPECT_EQ(KindRaisedReading(array, 2), kIndexAboveCount);
    EXPECT_EQ(g_raised.position, 2);
    EXPECT_EQ(KindRaisedReading(Array<int>(), 1), kIndexAboveCount);
    EXPECT_EQ(KindRaisedReading(array, 1), -1);
}

TEST(Array, ReportCarriesTheLineGiven) {
    Array<int> array;
    g_raised = {};
    SetRuntimeErrorHandler(RecordAndJumpBack);
    if (setjmp(g_back) == 0) (void)array.At(7, 4321);
    SetRuntimeErrorHandler(nullptr);
    EXPECT_EQ(g_raised.kind, kIndexAboveCount);
    EXPECT_EQ(g_raised.position, 7);
    EXPECT_EQ(g_raised.line, 4321);
}

}  // namespace
}  // namespace velmora

// Forced into every C++ file of the shipped programs (before any header of
// their own), to keep two parts of the runtime they do not need out of them.
#pragma once

#include <bits/c++config.h>

// The standard library's checked accesses (_GLIBCXX_ASSERTIONS) stay
// exactly as they are, but a failed check hands the run-time error report
// only its line: the library's own form also passes the header's path, the
// function's whole signature and the condition's text, which the report
// never shows (some 15 KB of strings in the installer).
#if defined(_GLIBCXX_ASSERTIONS) && defined(__glibcxx_assert_impl)
#undef __glibcxx_assert_impl
#define __glibcxx_assert_impl(_Condition)                               \
    if (__builtin_expect(!bool(_Condition), false)) {                   \
        __glibcxx_constexpr_assert(false);                              \
        std::__glibcxx_assert_fail(nullptr, __LINE__, nullptr, nullptr); \
    }
#endif

// snprintf from msvcrt.dll, through MinGW's wrapper that always ends the
// text with a NUL, instead of MinGW's own C99 printf with its floating-point
// formatting (some 25 KB in each program), which the C++ library otherwise
// selects for every C++ file. The programs format only %d, %u and %s, which
// both print alike.
#undef __USE_MINGW_ANSI_STDIO
#define __USE_MINGW_ANSI_STDIO 0

// The programs are built without exceptions, but the standard library's
// containers still report impossible requests (a string longer than
// memory, an empty function called, memory exhausted) by throwing. These
// definitions replace the library's throwing ones: such a request is a
// fatal run-time error, reported like every other one. Linking them also
// keeps the library's exception and name-demangling machinery, some
// 100 KB, out of both programs.
#include <cstddef>
#include <new>

#include "services/runtime_error.h"

namespace std {

void __throw_length_error(const char*) {
    velmora::RaiseRuntimeError(velmora::kErrorWithMessage, 0, 0, "length error");
}
void __throw_logic_error(const char*) {
    velmora::RaiseRuntimeError(velmora::kErrorWithMessage, 0, 0, "logic error");
}
void __throw_out_of_range(const char*) {
    velmora::RaiseRuntimeError(velmora::kErrorWithMessage, 0, 0, "out of range");
}
void __throw_out_of_range_fmt(const char*, ...) {
    velmora::RaiseRuntimeError(velmora::kErrorWithMessage, 0, 0, "out of range");
}
void __throw_invalid_argument(const char*) {
    velmora::RaiseRuntimeError(velmora::kErrorWithMessage, 0, 0, "invalid argument");
}
// A failed check inside a standard container (an index past its end):
// the same fatal error as a failed bounds check of our own lists.
void __glibcxx_assert_fail(const char*, int line, const char*, const char*) noexcept {
    velmora::RaiseRuntimeError(velmora::kIndexAboveCount, 0, line);
}

void __throw_bad_function_call() {
    velmora::RaiseRuntimeError(velmora::kErrorWithMessage, 0, 0, "empty routine called");
}
void __throw_bad_alloc() {
    velmora::RaiseRuntimeError(velmora::kErrorWithMessage, 0, 0, "分配内存失败!");
}
void __throw_bad_array_new_length() {
    velmora::RaiseRuntimeError(velmora::kErrorWithMessage, 0, 0, "分配内存失败!");
}

}  // namespace std

// Every program allocation comes from the process heap; an allocation that
// fails is a fatal run-time error naming the size, never a null pointer
// handed on.
#include <windows.h>

#include <cstdio>

namespace {

void* AllocateOrReport(std::size_t size) {
    void* block = HeapAlloc(GetProcessHeap(), 0, size ? size : 1);
    if (!block) {
        char message[64];
        std::snprintf(message, sizeof message, "分配 %u 字节内存失败!", static_cast<unsigned>(size));
        velmora::RaiseRuntimeError(velmora::kErrorWithMessage, 0, 0, message);
    }
    return block;
}

}  // namespace

void* operator new(std::size_t size) { return AllocateOrReport(size); }
void* operator new[](std::size_t size) { return AllocateOrReport(size); }
void operator delete(void* block) noexcept {
    if (block) HeapFree(GetProcessHeap(), 0, block);
}
void operator delete[](void* block) noexcept {
    if (block) HeapFree(GetProcessHeap(), 0, block);
}
void operator delete(void* block, std::size_t) noexcept {
    if (block) HeapFree(GetProcessHeap(), 0, block);
}
void operator delete[](void* block, std::size_t) noexcept {
    if (block) HeapFree(GetProcessHeap(), 0, block);
}

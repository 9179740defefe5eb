#include "services/external_functions.h"

#include <string>
#include <vector>

#include "services/runtime_error.h"
#include "services/win32_handles.h"

// The call thunk: saves the stack pointer, pushes the arguments, calls,
// and reports how far the stack pointer is from where it was. A callee
// declared with the wrong number of arguments leaves it off; the thunk
// restores it either way so the caller can report the fault.
//   uint32_t velmora_call_stdcall(FARPROC fn, const uint32_t* args, int count, int* moved)
asm(R"(
    .text
    .globl _velmora_call_stdcall
    .def _velmora_call_stdcall; .scl 2; .type 32; .endef
_velmora_call_stdcall:
    pushl %ebp
    movl %esp, %ebp
    pushl %esi
    pushl %edi
    pushl %ebx
    movl %esp, %esi
    movl 16(%ebp), %ecx
    movl 12(%ebp), %edx
1:  testl %ecx, %ecx
    jz 2f
    pushl -4(%edx,%ecx,4)
    decl %ecx
    jmp 1b
2:  call *8(%ebp)
    movl %esp, %ecx
    subl %esi, %ecx
    movl 20(%ebp), %edx
    movl %ecx, (%edx)
    movl %esi, %esp
    popl %ebx
    popl %edi
    popl %esi
    popl %ebp
    ret
)");

extern "C" std::uint32_t velmora_call_stdcall(FARPROC function, const std::uint32_t* args,
                                              int count, int* moved);

namespace velmora {
namespace {

const ExternalFunctionDeclaration kDeclarations[kExternalFunctionCount] = {
    {"shlwapi.dll", "PathFindFileNameA"}, {"shlwapi.dll", "PathFindExtensionA"},
    {nullptr, "SHGetSpecialFolderPathA"}, {"kernel32.dll", "GetWindowsDirectoryA"},
    {"kernel32", "GetSystemDirectoryA"},  {"kernel32.dll", "GetTempPathA"},
};

// Where function 2, which names no DLL, is looked for, in this order.
const char* const kSearchedDlls[] = {"Kernel32.dll", "Gdi32.dll", "User32.dll",
                                     "Advapi32.dll", "Mpr.dll",   "Shell32.dll"};

struct ResolvedFunction {
    FARPROC address = nullptr;
    win32::UniqueModule module;
};
ResolvedFunction g_resolved[kExternalFunctionCount];

std::string SystemFolder() {
    std::vector<char> buffer(MAX_PATH + 1);
    for (;;) {
        UINT length = GetSystemDirectoryA(buffer.data(), static_cast<UINT>(buffer.size()));
        if (length == 0) return std::string();
        if (length < buffer.size()) return std::string(buffer.data(), length);
        buffer.resize(length + 1);
    }
}

FARPROC FindIn(const char* dll, const char* function, win32::UniqueModule* holder) {
    win32::UniqueModule module(LoadFromSystemFolder(dll));
    if (!module) return nullptr;
    FARPROC address = GetProcAddress(module.get(), function);
    if (address) *holder = std::move(module);
    return address;
}

std::string MissingFunctionMessage(const ExternalFunctionDeclaration& declaration) {
    std::string message;
    if (declaration.dll) {
        message = "无法找到指定DLL库文件“";
        message += declaration.dll;
        message += "”中的输出命令“";
    } else {
        message = "无法找到指定DLL库文件中的输出命令“";
    }
    message += declaration.function;
    message += "”";
    return message;
}

FARPROC AddressOf(int number, int line) {
    ResolvedFunction& slot = g_resolved[number];
    if (!slot.address) {
        HMODULE module = nullptr;
        slot.address = ResolveOrRaise(kDeclarations[number], &module, number, line);
        slot.module.reset(module);
    }
    return slot.address;
}

std::uint32_t Pointer(const void* p) {
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p));
}

}  // namespace

// Loads `name` from the system folder only. Where the loader does not know
// LOAD_LIBRARY_SEARCH_SYSTEM32 (Windows 7 without its update), the full
// system-folder path is given instead.
HMODULE LoadFromSystemFolder(const char* name) {
    HMODULE module = LoadLibraryExA(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module || GetLastError() != ERROR_INVALID_PARAMETER) return module;
    std::string folder = SystemFolder();
    if (folder.empty()) return nullptr;
    std::string path = folder + "\\" + name;
    return LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

FARPROC ResolveExternalFunction(const ExternalFunctionDeclaration& declaration, HMODULE* module) {
    win32::UniqueModule holder;
    FARPROC address = nullptr;
    if (declaration.dll) {
        address = FindIn(declaration.dll, declaration.function, &holder);
    } else {
        for (const char* dll : kSearchedDlls) {
            address = FindIn(dll, declaration.function, &holder);
            if (address) break;
        }
    }
    *module = holder.release();
    return address;
}

FARPROC ResolveOrRaise(const ExternalFunctionDeclaration& declaration, HMODULE* module,
                       int position, int line) {
    FARPROC address = ResolveExternalFunction(declaration, module);
    if (!address)
        RaiseRuntimeError(kErrorWithMessage, position, line, MissingFunctionMessage(declaration));
    return address;
}

std::uint32_t CallWithStackCheck(FARPROC function, const std::uint32_t* args, int count,
                                 int* stack_moved) {
    return velmora_call_stdcall(function, args, count, stack_moved);
}

std::uint32_t CallExternalFunction(int number, std::initializer_list<std::uint32_t> args,
                                   int line) {
    FARPROC function = AddressOf(number, line);
    int moved = 0;
    std::uint32_t result =
        CallWithStackCheck(function, args.begin(), static_cast<int>(args.size()), &moved);
    if (moved != 0) RaiseRuntimeError(kStackMismatchAfterExternalCall, number, line);
    return result;
}

void FreeExternalFunctionLibraries() {
    for (ResolvedFunction& slot : g_resolved) {
        slot.address = nullptr;
        slot.module.reset();
    }
}

const char* ExternalPathFindFileName(const char* path) {
    return reinterpret_cast<const char*>(
        static_cast<std::uintptr_t>(CallExternalFunction(kPathFindFileNameA, {Pointer(path)})));
}

const char* ExternalPathFindExtension(const char* path) {
    return reinterpret_cast<const char*>(
        static_cast<std::uintptr_t>(CallExternalFunction(kPathFindExtensionA, {Pointer(path)})));
}

bool ExternalSHGetSpecialFolderPath(char* path, int csidl) {
    constexpr std::uint32_t kNoOwner = 0, kDoNotCreate = FALSE;
    return CallExternalFunction(
               kSHGetSpecialFolderPathA,
               {kNoOwner, Pointer(path), static_cast<std::uint32_t>(csidl), kDoNotCreate}) != 0;
}

UINT ExternalGetWindowsDirectory(char* buffer, UINT size) {
    return CallExternalFunction(kGetWindowsDirectoryA, {Pointer(buffer), size});
}

UINT ExternalGetSystemDirectory(char* buffer, UINT size) {
    return CallExternalFunction(kGetSystemDirectoryA, {Pointer(buffer), size});
}

DWORD ExternalGetTempPath(DWORD size, char* buffer) {
    return CallExternalFunction(kGetTempPathA, {size, Pointer(buffer)});
}

}  // namespace velmora

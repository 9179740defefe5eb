// The system functions the programs call by number. Each is resolved on
// first use and kept. Their DLLs are loaded from the system folder only: a
// DLL of the same name planted beside the program (in a downloads folder,
// say) is never loaded. A function that cannot be found, and a call after
// which the stack pointer is not where it was, are fatal run-time errors.
#pragma once

#include <windows.h>

#include <cstdint>
#include <initializer_list>

namespace velmora {

enum ExternalFunctionNumber : int {
    kPathFindFileNameA = 0,
    kPathFindExtensionA = 1,
    kSHGetSpecialFolderPathA = 2,
    kGetWindowsDirectoryA = 3,
    kGetSystemDirectoryA = 4,
    kGetTempPathA = 5,
    kExternalFunctionCount = 6,
};

// Calls function `number` with 32-bit arguments in the standard Windows
// calling convention and gives its 32-bit result.
std::uint32_t CallExternalFunction(int number, std::initializer_list<std::uint32_t> args,
                                   int line = __builtin_LINE());

// Typed calls of the six functions.
const char* ExternalPathFindFileName(const char* path);
const char* ExternalPathFindExtension(const char* path);
bool ExternalSHGetSpecialFolderPath(char* path, int csidl);  // no owner, never creates
UINT ExternalGetWindowsDirectory(char* buffer, UINT size);
UINT ExternalGetSystemDirectory(char* buffer, UINT size);
DWORD ExternalGetTempPath(DWORD size, char* buffer);

// Loads the DLL `name` from the system folder only, on every Windows the
// programs run on (Windows 7 without the update that brought
// LOAD_LIBRARY_SEARCH_SYSTEM32 gets the full path); the caller frees it.
HMODULE LoadFromSystemFolder(const char* name);

// Frees the DLLs loaded for the functions; the program frame calls it at
// the end. A later call resolves again.
void FreeExternalFunctionLibraries();

// The parts below are exposed for tests.

// One declaration: the DLL's file name, or nullptr for "search the six
// system DLLs in order", and the exported name.
struct ExternalFunctionDeclaration {
    const char* dll;
    const char* function;
};

// Resolves `declaration` (loading from the system folder only) and returns
// the address and the module that holds a reference, or a null address.
// Never raises.
FARPROC ResolveExternalFunction(const ExternalFunctionDeclaration& declaration, HMODULE* module);

// Resolves like the table does and raises the missing-function report
// (kind 0, the DLL and function named) when it cannot.
FARPROC ResolveOrRaise(const ExternalFunctionDeclaration& declaration, HMODULE* module,
                       int position, int line);

// Calls `function` with `count` 32-bit arguments pushed right to left and
// gives its result; `stack_moved` receives how many bytes the stack pointer
// is off after the call (0 when the callee popped exactly its arguments).
std::uint32_t CallWithStackCheck(FARPROC function, const std::uint32_t* args, int count,
                                 int* stack_moved);

}  // namespace velmora

/* Stands in for a program planted beside a program in a downloads folder
   or in an install root (built as cmd.exe, taskkill.exe and ping.exe): if
   it ever runs, it leaves "planted-ran.txt" in its own folder. */
#include <windows.h>

int main(void) {
    char path[MAX_PATH + 32];
    DWORD length = GetModuleFileNameA(NULL, path, MAX_PATH);
    while (length > 0 && path[length - 1] != '\\') --length;
    lstrcpyA(path + length, "planted-ran.txt");
    HANDLE marker = CreateFileA(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    if (marker != INVALID_HANDLE_VALUE) CloseHandle(marker);
    return 0;
}

/* Stands in for the command interpreter of a PC where policy forbids it:
 * it runs no command, says so, and ends with a failure code. */
#include <windows.h>

int main(void)
{
    static const char refusal[] = "The command prompt has been disabled by your administrator.\r\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), refusal, sizeof refusal - 1, &written, NULL);
    return 1;
}

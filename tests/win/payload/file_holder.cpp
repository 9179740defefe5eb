// Holds a file open with no sharing until told to let go, so that a test
// can show what the extraction does with a file another process has open.
// Usage: file_holder PATH READY_EVENT RELEASE_EVENT
#include <windows.h>

#include "services/win32_handles.h"

int main(int argc, char** argv) {
    using velmora::win32::UniqueFile;
    using velmora::win32::UniqueHandle;
    if (argc != 4) return 2;
    UniqueFile file(CreateFileA(argv[1], GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    UniqueHandle ready(OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[2]));
    UniqueHandle release(OpenEventA(SYNCHRONIZE, FALSE, argv[3]));
    if (!file || !ready || !release) return 3;
    SetEvent(ready.get());
    return WaitForSingleObject(release.get(), 60000) == WAIT_OBJECT_0 ? 0 : 4;
}

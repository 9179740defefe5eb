// Built like the shipped programs (their compiler flags, their replacement
// of the library's error paths): shows that an index past the end of a
// standard container still fails its check and reaches the run-time error
// report with the check's line, and that the image carries none of the
// library's assertion texts (header path, signature, condition).
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "services/runtime_error.h"

namespace {

void Report(int kind, int, int line, const std::string&) {
    std::printf("failed check: kind=%d line=%d\n", kind, line);
    std::fflush(stdout);
    ExitProcess(0);
}

// The texts are completed at run time, so that the probe's own image does
// not carry them.
std::string Completed(const char* text, char hole) {
    std::string completed(text);
    for (char& c : completed)
        if (c == '#') c = hole;
    return completed;
}

bool ImageContains(const std::string& text) {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) return true;
    std::string image(GetFileSize(file, nullptr), '\0');
    DWORD read = 0;
    ReadFile(file, &image[0], static_cast<DWORD>(image.size()), &read, nullptr);
    CloseHandle(file);
    return image.find(text) != std::string::npos;
}

}  // namespace

int main() {
    velmora::SetRuntimeErrorHandler(Report);
    // The condition of the vector's index check, and the path of its header.
    bool verbose = ImageContains(Completed("__n < this-#size()", '>')) ||
                   ImageContains(Completed("include#c++#bits#stl_vector.h", '/'));
    std::printf("image: %s\n", verbose ? "library assertion text present" : "no assertion text");
    std::vector<int> values(1, 7);
    volatile std::size_t index = 2;
    int value = values[index];
    std::printf("index 2 of 1 was not checked: read %d\n", value);
    return 1;
}

// The run log a deployment tool asks for with /LOG=FILE: plain UTF-8 text,
// one time-stamped line per event, appended so that repeated runs with the
// same file keep their history. Every line is written through at once, so
// the log is complete up to the moment a run ends, however it ends.
#pragma once

#include <string>

#include "services/text.h"

namespace velmora::run_log {

// Opens the log for appending, creating the file when it is missing. A
// relative path names a file in the current folder. Others may read and
// append meanwhile. False when the file cannot be opened for writing.
bool Open(const std::string& utf8_path);
bool IsOpen();

// Appends "YYYY-MM-DD hh:mm:ss.mmm  LINE" and CR LF; nothing when no log
// is open.
void Write(const std::string& utf8_line);

// "5 (Access is denied.)": the code and the system's text for it.
std::string Win32ErrorText(unsigned long error);

// Conversions between the ANSI code page of the programs' texts, UTF-8 and
// UTF-16.
std::string AnsiToUtf8(const Text& text);
Text Utf8ToAnsi(const std::string& text);
std::wstring Utf8ToWide(const std::string& text);
std::string WideToUtf8(const std::wstring& text);

// The program's whole command line in UTF-8.
std::string ProgramCommandLine();

}  // namespace velmora::run_log

// Test driver: runs in the same Wine prefix as the program under test and
// plays the user. Every command prints what it saw as UTF-8 lines of
// "key=value" on standard output and exits 0 on success, 1 when what it
// waited for did not appear, 2 on a usage error.
//
//   wait-window TITLE [TIMEOUT_MS]   the top-level window's handle and rect
//   dump TITLE                       the window and its child windows
//   close TITLE                      posts WM_CLOSE to the window
//   answer-box TITLE BUTTON [TIMEOUT_MS]
//                                    finds a message box by title, prints its
//                                    text, style and buttons, presses BUTTON
//                                    (a control id: 1 OK, 6 Yes, 7 No)
//   press TITLE X Y                  posts a left-button press and release at
//                                    client point X,Y of the window
//   key TITLE VK                     posts a key press (virtual-key code) to the
//                                    window's focused unit, or the window
//   choose-drive TITLE LETTER        selects the drive box entry of LETTER as a
//                                    user would (selection change notified)
//   wait-gone PID [TIMEOUT_MS]       waits for process PID to end
//   run TIMEOUT_MS PROGRAM [ARG...]  runs the program to its end; prints its
//                                    whole 32-bit exit code (Wine hands only
//                                    the low 8 bits to a Unix caller) and how
//                                    many visible top-level windows it showed
//   foreground                       the foreground window: title, pid, iconic
//   minimize TITLE                   minimises the top-level window
//   accessible TITLE                 reads the window's client area as a screen
//                                    reader does (oleacc): the object and each
//                                    child with role, name, value, description,
//                                    default action and state
//   do-default TITLE NAME            runs the default action of the child
//                                    named NAME (accDoDefaultAction)
//   uninstall-entries                the current user's Apps & features entries,
//                                    read wide: key, DisplayName, Publisher
//   code-page                        the ANSI code page of the prefix
#include <windows.h>
#include <oleacc.h>

#include <cstdio>
#include <cstdlib>
#include <cwctype>
#include <string>
#include <utility>
#include <vector>

namespace {

// Texts are printed on one line: CR, LF and backslash become \r, \n, \\.
std::string Escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\r') out += "\\r";
        else if (c == '\n') out += "\\n";
        else if (c == '\\') out += "\\\\";
        else out += c;
    }
    return out;
}

std::string Utf8(const std::wstring& text) {
    if (text.empty()) return {};
    int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                   nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(),
                        size, nullptr, nullptr);
    return out;
}

void Print(const std::string& line) {
    std::string with_newline = line + "\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), with_newline.data(),
              static_cast<DWORD>(with_newline.size()), &written, nullptr);
}

std::wstring WindowText(HWND window) {
    wchar_t buffer[1024] = {};
    GetWindowTextW(window, buffer, 1024);
    return buffer;
}

std::wstring ClassName(HWND window) {
    wchar_t buffer[256] = {};
    GetClassNameW(window, buffer, 256);
    return buffer;
}

std::string Hex(unsigned long value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "0x%lx", value);
    return buffer;
}

std::string RectText(const RECT& r) {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%ld,%ld,%ld,%ld", r.left, r.top, r.right - r.left,
                  r.bottom - r.top);
    return buffer;
}

struct FindRequest {
    std::wstring title;
    const wchar_t* class_name;
    HWND found;
};

BOOL CALLBACK MatchTopLevel(HWND window, LPARAM context) {
    auto* request = reinterpret_cast<FindRequest*>(context);
    if (!IsWindowVisible(window) && request->class_name == nullptr) return TRUE;
    if (request->class_name && ClassName(window) != request->class_name) return TRUE;
    if (WindowText(window) != request->title) return TRUE;
    request->found = window;
    return FALSE;
}

HWND WaitForTopLevel(const std::wstring& title, const wchar_t* class_name, DWORD timeout_ms) {
    DWORD start = GetTickCount();
    for (;;) {
        FindRequest request{title, class_name, nullptr};
        EnumWindows(MatchTopLevel, reinterpret_cast<LPARAM>(&request));
        if (request.found) return request.found;
        if (GetTickCount() - start > timeout_ms) return nullptr;
        Sleep(50);
    }
}

void PrintWindow(const char* prefix, HWND window) {
    RECT rect;
    GetWindowRect(window, &rect);
    RECT client;
    GetClientRect(window, &client);
    POINT origin = {0, 0};
    ClientToScreen(window, &origin);
    std::string combo;
    if (ClassName(window) == L"ComboBox") {
        LRESULT selected = SendMessageW(window, CB_GETCURSEL, 0, 0);
        wchar_t item[256] = {};
        if (selected >= 0 && SendMessageW(window, CB_GETLBTEXTLEN, selected, 0) < 255)
            SendMessageW(window, CB_GETLBTEXT, selected, reinterpret_cast<LPARAM>(item));
        combo = " items=" + std::to_string(SendMessageW(window, CB_GETCOUNT, 0, 0)) +
                " selected=" + (selected >= 0 ? std::string(1, static_cast<char>(item[0])) : "none");
    }
    Print(std::string(prefix) + "hwnd=" + Hex(reinterpret_cast<unsigned long>(window)) +
          " class=" + Utf8(ClassName(window)) + " id=" +
          std::to_string(GetDlgCtrlID(window)) + " style=" +
          Hex(static_cast<unsigned long>(GetWindowLongW(window, GWL_STYLE))) + " exstyle=" +
          Hex(static_cast<unsigned long>(GetWindowLongW(window, GWL_EXSTYLE))) + " rect=" +
          RectText(rect) + " client=" + RectText(client) + " origin=" +
          std::to_string(origin.x) + "," + std::to_string(origin.y) + combo + " visible=" +
          (IsWindowVisible(window) ? "1" : "0") + " text=" + Escaped(Utf8(WindowText(window))));
}

BOOL CALLBACK PrintChild(HWND child, LPARAM) {
    PrintWindow("child ", child);
    return TRUE;
}

int WaitWindow(const std::wstring& title, DWORD timeout_ms) {
    HWND window = WaitForTopLevel(title, nullptr, timeout_ms);
    if (!window) return 1;
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    PrintWindow("window ", window);
    Print("pid=" + std::to_string(pid));
    return 0;
}

int Dump(const std::wstring& title) {
    HWND window = WaitForTopLevel(title, nullptr, 5000);
    if (!window) return 1;
    PrintWindow("window ", window);
    EnumChildWindows(window, PrintChild, 0);
    return 0;
}

int Close(const std::wstring& title) {
    HWND window = WaitForTopLevel(title, nullptr, 5000);
    if (!window) return 1;
    PostMessageW(window, WM_CLOSE, 0, 0);
    return 0;
}

BOOL CALLBACK PrintBoxPart(HWND child, LPARAM) {
    std::wstring cls = ClassName(child);
    int id = GetDlgCtrlID(child);
    if (cls == L"Static" && id == 0xFFFF) Print("text=" + Escaped(Utf8(WindowText(child))));
    if (cls == L"Button" && IsWindowVisible(child)) Print("button=" + std::to_string(id));
    return TRUE;
}

int AnswerBox(const std::wstring& title, int button, DWORD timeout_ms) {
    HWND box = WaitForTopLevel(title, L"#32770", timeout_ms);
    if (!box) return 1;
    // Found while it is still being built: wait until it is shown.
    for (int i = 0; i < 100 && !IsWindowVisible(box); ++i) Sleep(50);
    Sleep(100);
    DWORD pid = 0;
    GetWindowThreadProcessId(box, &pid);
    Print("title=" + Escaped(Utf8(WindowText(box))));
    Print("pid=" + std::to_string(pid));
    Print("style=" + Hex(static_cast<unsigned long>(GetWindowLongW(box, GWL_STYLE))));
    HWND owner = GetWindow(box, GW_OWNER);
    Print("owner=" + (owner ? Utf8(WindowText(owner)) : std::string("(none)")));
    Print(std::string("icon=") + ((GetDlgItem(box, 0x14) || GetDlgItem(box, 0x440)) ? "1" : "0"));
    EnumChildWindows(box, PrintBoxPart, 0);
    HWND target = GetDlgItem(box, button);
    if (!target) return 1;
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                 reinterpret_cast<LPARAM>(target));
    // The next command must not find this box again while it closes.
    for (int i = 0; i < 100 && IsWindow(box); ++i) Sleep(50);
    return 0;
}

int Press(const std::wstring& title, int x, int y) {
    HWND window = WaitForTopLevel(title, nullptr, 5000);
    if (!window) return 1;
    POINT point{x, y};
    HWND target = ChildWindowFromPointEx(window, point, CWP_SKIPINVISIBLE);
    if (!target) target = window;
    MapWindowPoints(window, target, &point, 1);
    LPARAM where = MAKELPARAM(point.x, point.y);
    PostMessageW(target, WM_LBUTTONDOWN, MK_LBUTTON, where);
    PostMessageW(target, WM_LBUTTONUP, 0, where);
    PrintWindow("target ", target);
    return 0;
}

int Key(const std::wstring& title, int virtual_key) {
    HWND window = WaitForTopLevel(title, nullptr, 5000);
    if (!window) return 1;
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    DWORD thread = GetWindowThreadProcessId(window, nullptr);
    HWND target = GetGUIThreadInfo(thread, &info) && info.hwndFocus ? info.hwndFocus : window;
    PostMessageW(target, WM_KEYDOWN, static_cast<WPARAM>(virtual_key), 1);
    PostMessageW(target, WM_KEYUP, static_cast<WPARAM>(virtual_key), 0xC0000001);
    return 0;
}

BOOL CALLBACK FindComboBox(HWND child, LPARAM context) {
    if (ClassName(child) != L"ComboBox") return TRUE;
    *reinterpret_cast<HWND*>(context) = child;
    return FALSE;
}

int ChooseDrive(const std::wstring& title, const std::wstring& letter) {
    HWND window = WaitForTopLevel(title, nullptr, 5000);
    if (!window || letter.empty()) return 1;
    HWND box = nullptr;
    EnumChildWindows(window, FindComboBox, reinterpret_cast<LPARAM>(&box));
    if (!box) return 1;
    LRESULT count = SendMessageW(box, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        wchar_t text[256] = {};
        if (SendMessageW(box, CB_GETLBTEXTLEN, i, 0) >= 255) continue;
        SendMessageW(box, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
        if (towupper(text[0]) != towupper(letter[0])) continue;
        SendMessageW(box, CB_SETCURSEL, i, 0);
        SendMessageW(window, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(box), CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(box));
        Print("chosen=" + Escaped(Utf8(text)));
        return 0;
    }
    return 1;
}

int WaitGone(DWORD pid, DWORD timeout_ms) {
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (!process) return 0;
    DWORD result = WaitForSingleObject(process, timeout_ms);
    CloseHandle(process);
    return result == WAIT_OBJECT_0 ? 0 : 1;
}

BOOL CALLBACK CountShownWindow(HWND window, LPARAM context) {
    auto* watch = reinterpret_cast<std::pair<DWORD, std::vector<HWND>>*>(context);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid != watch->first || !IsWindowVisible(window)) return TRUE;
    for (HWND seen : watch->second) {
        if (seen == window) return TRUE;
    }
    watch->second.push_back(window);
    Print("shown-title=" + Escaped(Utf8(WindowText(window))));
    return TRUE;
}

// Arguments are quoted as the C runtime splits them back.
std::wstring Quoted(const std::wstring& argument) {
    std::wstring out = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}

int Run(DWORD timeout_ms, const std::vector<std::wstring>& command) {
    std::wstring line;
    for (const std::wstring& part : command) line += (line.empty() ? L"" : L" ") + Quoted(part);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
        return 1;
    CloseHandle(process.hThread);
    Print("pid=" + std::to_string(process.dwProcessId));
    std::pair<DWORD, std::vector<HWND>> watch{process.dwProcessId, {}};
    DWORD start = GetTickCount();
    DWORD waited = WAIT_TIMEOUT;
    while (waited == WAIT_TIMEOUT && GetTickCount() - start < timeout_ms) {
        EnumWindows(CountShownWindow, reinterpret_cast<LPARAM>(&watch));
        waited = WaitForSingleObject(process.hProcess, 20);
    }
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    if (waited != WAIT_OBJECT_0) TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hProcess);
    Print("shown=" + std::to_string(watch.second.size()));
    Print("exit=" + std::to_string(static_cast<int>(code)));
    return waited == WAIT_OBJECT_0 ? 0 : 1;
}

int Foreground() {
    HWND window = GetForegroundWindow();
    if (!window) return 1;
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    Print("pid=" + std::to_string(pid));
    Print(std::string("iconic=") + (IsIconic(window) ? "1" : "0"));
    Print("text=" + Escaped(Utf8(WindowText(window))));
    return 0;
}

int Minimize(const std::wstring& title) {
    HWND window = WaitForTopLevel(title, nullptr, 5000);
    if (!window) return 1;
    ShowWindow(window, SW_MINIMIZE);
    return IsIconic(window) ? 0 : 1;
}

std::string Bstr(BSTR text) {
    std::string out = text ? Utf8(std::wstring(text, SysStringLen(text))) : std::string();
    SysFreeString(text);
    return Escaped(out);
}

struct AccessibleItem {
    IAccessible* object;  // owned, with CHILDID_SELF; or the parent with `child`
    VARIANT child;
};

void PrintAccessible(const char* prefix, IAccessible* object, VARIANT child) {
    VARIANT role, state;
    VariantInit(&role);
    VariantInit(&state);
    object->get_accRole(child, &role);
    object->get_accState(child, &state);
    BSTR name = nullptr, value = nullptr, description = nullptr, action = nullptr;
    object->get_accName(child, &name);
    object->get_accValue(child, &value);
    object->get_accDescription(child, &description);
    object->get_accDefaultAction(child, &action);
    LONG children = 0;
    if (child.lVal == CHILDID_SELF) object->get_accChildCount(&children);
    Print(std::string(prefix) + "role=" + std::to_string(role.vt == VT_I4 ? role.lVal : -1) +
          " state=" + Hex(static_cast<unsigned long>(state.vt == VT_I4 ? state.lVal : 0)) +
          " children=" + std::to_string(children) + " name=" + Bstr(name) + "|value=" +
          Bstr(value) + "|description=" + Bstr(description) + "|action=" + Bstr(action));
}

// The children of the window's client object, as AccessibleChildren gives
// them: objects of their own, or numbered children of the parent.
std::vector<AccessibleItem> AccessibleChildItems(IAccessible* parent) {
    LONG count = 0;
    parent->get_accChildCount(&count);
    std::vector<VARIANT> found(static_cast<size_t>(count > 0 ? count : 0));
    LONG obtained = 0;
    std::vector<AccessibleItem> items;
    if (count <= 0 || FAILED(AccessibleChildren(parent, 0, count, found.data(), &obtained)))
        return items;
    for (LONG i = 0; i < obtained; ++i) {
        VARIANT self;
        VariantInit(&self);
        self.vt = VT_I4;
        self.lVal = CHILDID_SELF;
        IAccessible* object = nullptr;
        if (found[i].vt == VT_DISPATCH && found[i].pdispVal &&
            SUCCEEDED(found[i].pdispVal->QueryInterface(IID_IAccessible,
                                                        reinterpret_cast<void**>(&object)))) {
            items.push_back({object, self});
        } else if (found[i].vt == VT_I4) {
            parent->AddRef();
            items.push_back({parent, found[i]});
        }
        VariantClear(&found[i]);
    }
    return items;
}

IAccessible* WindowObject(const std::wstring& title) {
    // The object comes from another process: COM unmarshals it.
    CoInitialize(nullptr);
    HWND window = WaitForTopLevel(title, nullptr, 5000);
    IAccessible* object = nullptr;
    if (!window || FAILED(AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT),
                                                     IID_IAccessible,
                                                     reinterpret_cast<void**>(&object))))
        return nullptr;
    return object;
}

int Accessible(const std::wstring& title) {
    IAccessible* window = WindowObject(title);
    if (!window) return 1;
    VARIANT self;
    VariantInit(&self);
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    PrintAccessible("window ", window, self);
    for (AccessibleItem& item : AccessibleChildItems(window)) {
        PrintAccessible("child ", item.object, item.child);
        item.object->Release();
    }
    window->Release();
    return 0;
}

int DoDefault(const std::wstring& title, const std::wstring& name) {
    IAccessible* window = WindowObject(title);
    if (!window) return 1;
    int result = 1;
    for (AccessibleItem& item : AccessibleChildItems(window)) {
        BSTR found = nullptr;
        item.object->get_accName(item.child, &found);
        bool match = found && name == found;
        SysFreeString(found);
        if (match && result != 0) {
            HRESULT done = item.object->accDoDefaultAction(item.child);
            Print("result=" + Hex(static_cast<unsigned long>(done)));
            result = SUCCEEDED(done) ? 0 : 1;
        }
        item.object->Release();
    }
    window->Release();
    return result;
}

std::string EntryValue(HKEY entry, const wchar_t* name) {
    wchar_t data[1024] = {};
    DWORD size = sizeof data - sizeof(wchar_t);
    if (RegGetValueW(entry, nullptr, name, RRF_RT_REG_SZ, nullptr, data, &size) != ERROR_SUCCESS)
        return "(none)";
    return Escaped(Utf8(data));
}

int UninstallEntries() {
    HKEY list = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
                      0, KEY_READ, &list) != ERROR_SUCCESS)
        return 0;
    wchar_t name[256];
    for (DWORD i = 0;; ++i) {
        DWORD length = 256;
        if (RegEnumKeyExW(list, i, name, &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        HKEY entry = nullptr;
        if (RegOpenKeyExW(list, name, 0, KEY_READ, &entry) != ERROR_SUCCESS) continue;
        Print("entry=" + Escaped(Utf8(name)) + "|DisplayName=" + EntryValue(entry, L"DisplayName") +
              "|Publisher=" + EntryValue(entry, L"Publisher"));
        RegCloseKey(entry);
    }
    RegCloseKey(list);
    return 0;
}

int Usage() {
    Print("usage: testdriver wait-window|dump|close|answer-box|press|key|choose-drive|wait-gone|"
          "run|foreground|minimize|accessible|do-default|uninstall-entries|code-page ...");
    return 2;
}

}  // namespace

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv && argc == 2 && std::wstring(argv[1]) == L"foreground") return Foreground();
    if (argv && argc == 2 && std::wstring(argv[1]) == L"uninstall-entries") return UninstallEntries();
    if (argv && argc == 2 && std::wstring(argv[1]) == L"code-page") {
        Print("acp=" + std::to_string(GetACP()));
        return 0;
    }
    if (!argv || argc < 3) return Usage();
    std::vector<std::wstring> args(argv + 1, argv + argc);
    auto number = [&](size_t i, long fallback) {
        return i < args.size() ? std::wcstol(args[i].c_str(), nullptr, 0) : fallback;
    };
    const std::wstring& command = args[0];
    if (command == L"wait-window") return WaitWindow(args[1], number(2, 10000));
    if (command == L"dump") return Dump(args[1]);
    if (command == L"close") return Close(args[1]);
    if (command == L"answer-box" && args.size() >= 3)
        return AnswerBox(args[1], static_cast<int>(number(2, 1)), number(3, 10000));
    if (command == L"press" && args.size() >= 4)
        return Press(args[1], static_cast<int>(number(2, 0)), static_cast<int>(number(3, 0)));
    if (command == L"key" && args.size() >= 3)
        return Key(args[1], static_cast<int>(number(2, 0)));
    if (command == L"choose-drive" && args.size() >= 3) return ChooseDrive(args[1], args[2]);
    if (command == L"run" && args.size() >= 3)
        return Run(static_cast<DWORD>(number(1, 60000)), {args.begin() + 2, args.end()});
    if (command == L"minimize") return Minimize(args[1]);
    if (command == L"accessible") return Accessible(args[1]);
    if (command == L"do-default" && args.size() >= 3) return DoDefault(args[1], args[2]);
    if (command == L"wait-gone") return WaitGone(static_cast<DWORD>(number(1, 0)), number(2, 10000));
    return Usage();
}

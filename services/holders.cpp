#include "services/holders.h"

#include <windows.h>
#include <restartmanager.h>

#include <optional>
#include <string>

#include "services/external_functions.h"
#include "services/path_handles.h"
#include "services/win32_handles.h"

namespace velmora {
namespace {

// The Restart Manager's functions, resolved from the system folder's DLL;
// a copy planted beside the program is never loaded.
class RestartManager {
public:
    RestartManager()
        : module_(LoadFromSystemFolder("rstrtmgr.dll")) {
        if (!module_) return;
        start_ = Resolve<decltype(&RmStartSession)>("RmStartSession");
        register_ = Resolve<decltype(&RmRegisterResources)>("RmRegisterResources");
        list_ = Resolve<decltype(&RmGetList)>("RmGetList");
        end_ = Resolve<decltype(&RmEndSession)>("RmEndSession");
    }

    bool present() const { return start_ && register_ && list_ && end_; }

    std::vector<RM_PROCESS_INFO> Holders(std::vector<LPCWSTR>& files) const {
        std::vector<RM_PROCESS_INFO> found;
        DWORD session = 0;
        WCHAR key[CCH_RM_SESSION_KEY + 1] = {};
        if (start_(&session, 0, key) != ERROR_SUCCESS) return found;
        if (register_(session, static_cast<UINT>(files.size()), files.data(), 0, nullptr, 0,
                      nullptr) == ERROR_SUCCESS) {
            // The list may grow between the two calls: asked again then.
            for (int attempt = 0; attempt < 3; ++attempt) {
                UINT needed = 0;
                UINT count = static_cast<UINT>(found.size());
                DWORD reasons = 0;
                const DWORD result = list_(session, &needed, &count, found.data(), &reasons);
                if (result == ERROR_SUCCESS) {
                    found.resize(count);
                    break;
                }
                found.clear();
                if (result != ERROR_MORE_DATA) break;
                found.resize(needed);
            }
        }
        end_(session);
        return found;
    }

private:
    template <typename Function>
    Function Resolve(const char* name) {
        return reinterpret_cast<Function>(
            reinterpret_cast<void*>(GetProcAddress(module_.get(), name)));
    }

    win32::UniqueModule module_;
    decltype(&RmStartSession) start_ = nullptr;
    decltype(&RmRegisterResources) register_ = nullptr;
    decltype(&RmGetList) list_ = nullptr;
    decltype(&RmEndSession) end_ = nullptr;
};

Text ToAnsi(const WCHAR* wide) {
    const int length = WideCharToMultiByte(CP_ACP, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 1) return Text();
    Text text(static_cast<std::size_t>(length - 1), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide, -1, &text[0], length, nullptr, nullptr);
    return text;
}

}  // namespace

std::vector<Text> ProgramsHolding(const std::vector<Text>& files) {
    std::vector<Text> programs;
    if (files.empty()) return programs;
    const RestartManager manager;
    if (!manager.present()) return programs;
    std::vector<std::wstring> wide;
    for (const Text& file : files) {
        if (std::optional<std::wstring> name = paths::ToWide(file)) wide.push_back(*name);
    }
    std::vector<LPCWSTR> names;
    for (const std::wstring& name : wide) names.push_back(name.c_str());
    for (const RM_PROCESS_INFO& holder : manager.Holders(names)) {
        programs.push_back(ToAnsi(holder.strAppName) + " (process " +
                           std::to_string(holder.Process.dwProcessId) + ")");
    }
    return programs;
}

}  // namespace velmora

#include "services/shortcut_machinery.h"

#include <objbase.h>
#include <oleauto.h>

#include "services/com_ids.h"

namespace velmora {
namespace {

// As the desktop shortcut service names them.
constexpr wchar_t kScriptHostLibrary[] = L"wshom.ocx";
constexpr char kScriptHostLibraryA[] = "wshom.ocx";
constexpr char kScriptShellClass[] = "WshShell";

}  // namespace

void ShortcutMachinery::Prepare() {
    LoadTypeLib(kScriptHostLibrary, script_host_library_.put());
    CreateObject(script_shell_, kScriptShellClass, Text(kScriptHostLibraryA));
    CoCreateInstance(com_ids::kShellLinkClass, nullptr, CLSCTX_INPROC_SERVER, com_ids::kShellLinkA,
                     shell_link_.put_void());
}

}  // namespace velmora

// What making shortcuts needs, loaded ahead: the Script Host's type
// library and shell object and the shell's link object, held so that the
// shortcuts made later on the same thread find them loaded. Creates
// nothing on disk.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include "services/com_object.h"
#include "services/win32_handles.h"

namespace velmora {

class ShortcutMachinery {
  public:
    ShortcutMachinery() = default;
    ShortcutMachinery(const ShortcutMachinery&) = delete;
    ShortcutMachinery& operator=(const ShortcutMachinery&) = delete;

    // Loads and keeps what it can; anything missing is only not
    // prepared, and the shortcut services find out for themselves.
    void Prepare();

  private:
    win32::ComPtr<ITypeLib> script_host_library_;
    ObjectVariable script_shell_;
    win32::ComPtr<IUnknown> shell_link_;
};

}  // namespace velmora

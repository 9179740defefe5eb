// What a screen reader reads of a program window: each unit and the window
// itself answer WM_GETOBJECT with an IAccessible of their own (Microsoft
// Active Accessibility, which UI Automation also reads through its MSAA
// bridge), with the role, name, value, description and default action the
// element gives. A system control (the drive box) keeps the system's own
// object behind it for everything the element does not say itself (its
// list, its open and close actions).
#pragma once

#include <windows.h>
#include <oleacc.h>

#include <string>

#include "services/win32_handles.h"

namespace velmora::ui {

struct AccessibleFacts {
    LONG role = ROLE_SYSTEM_CLIENT;
    std::wstring name;
    std::wstring value;
    std::wstring description;
    std::wstring default_action;  // empty: none of its own
    LONG state = 0;
};

// An element of a window as a screen reader sees it. Children are numbered
// from 1, in reading order.
class AccessibleElement {
public:
    virtual HWND AccessibleWindow() const = 0;
    virtual AccessibleFacts Facts() const = 0;
    virtual int AccessibleChildCount() const { return 0; }
    // The child's object with a reference for the caller; nullptr: none.
    virtual IAccessible* AccessibleChild(int) { return nullptr; }
    virtual HWND AccessibleChildWindow(int) const { return nullptr; }
    // The parent's object with a reference for the caller.
    virtual IAccessible* AccessibleParent() const;
    // Asks for the default action; it runs later from the message loop, as
    // a press would, never inside the reader's call. False: none.
    virtual bool DoDefaultAction() { return false; }

protected:
    ~AccessibleElement() = default;
};

// The object handed out for one element. It is created on the first
// WM_GETOBJECT, lives as long as its element or any reader holds it, and
// answers RPC_E_DISCONNECTED once the element is gone.
class AccessibleObject {
public:
    AccessibleObject() = default;
    ~AccessibleObject();
    AccessibleObject(const AccessibleObject&) = delete;
    AccessibleObject& operator=(const AccessibleObject&) = delete;

    // The answer to WM_GETOBJECT for `element`'s window; 0 for objects
    // other than the client area (the system answers for those).
    LRESULT Answer(AccessibleElement& element, WPARAM wparam, LPARAM lparam,
                   bool keep_system_object = false);
    // The object with a reference for the caller (created when needed).
    IAccessible* Get(AccessibleElement& element, bool keep_system_object = false);

private:
    IAccessible* object_ = nullptr;
};

}  // namespace velmora::ui

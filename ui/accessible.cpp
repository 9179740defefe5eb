#include "ui/accessible.h"

#include "services/external_functions.h"

namespace velmora::ui {
namespace {

// oleacc.dll is not one of the DLLs Windows protects as known, so it is
// loaded from the system folder when first needed rather than imported: an
// import would load a copy planted beside the program (in a downloads
// folder) before the program's first instruction. Without it the window
// simply answers no reader.
template <typename Function>
Function Oleacc(const char* name) {
    HMODULE module = nullptr;  // kept loaded for the rest of the run
    return reinterpret_cast<Function>(reinterpret_cast<void*>(
        ResolveExternalFunction({"oleacc.dll", name}, &module)));
}

LRESULT ResultFromObject(REFIID iid, WPARAM wparam, IUnknown* object) {
    static auto function = Oleacc<decltype(&LresultFromObject)>("LresultFromObject");
    return function ? function(iid, wparam, object) : 0;
}

HRESULT StandardObject(HWND window, REFIID iid, void** out) {
    static auto function = Oleacc<decltype(&CreateStdAccessibleObject)>("CreateStdAccessibleObject");
    return function ? function(window, OBJID_CLIENT, iid, out) : E_NOTIMPL;
}

HRESULT ObjectFromWindow(HWND window, REFIID iid, void** out) {
    static auto function =
        Oleacc<decltype(&AccessibleObjectFromWindow)>("AccessibleObjectFromWindow");
    return function ? function(window, static_cast<DWORD>(OBJID_CLIENT), iid, out) : E_NOTIMPL;
}

bool IsSelf(const VARIANT& child) {
    return child.vt == VT_EMPTY || (child.vt == VT_I4 && child.lVal == CHILDID_SELF);
}

HRESULT TextResult(const std::wstring& text, BSTR* out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (text.empty()) return S_FALSE;
    *out = SysAllocString(text.c_str());
    return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT DispatchResult(IAccessible* object, VARIANT* out) {
    VariantInit(out);
    if (!object) return S_FALSE;
    out->vt = VT_DISPATCH;
    out->pdispVal = object;  // the reference taken for the caller
    return S_OK;
}

// One element's IAccessible. IDispatch is answered only as far as readers
// need it: they call the IAccessible methods directly. A COM object is
// deleted only by its own Release, never through an interface pointer, so
// the interfaces' non-virtual destructors are as COM defines them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class ElementObject final : public IAccessible, public IOleWindow {
public:
    ElementObject(AccessibleElement* element, IAccessible* system) : element_(element) {
        system_.reset(system);
    }

    void Disconnect() {
        element_ = nullptr;
        system_.reset();
    }

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IAccessible) {
            *out = static_cast<IAccessible*>(this);
            AddRef();
            return S_OK;
        }
        // Readers find an object's window through it
        // (WindowFromAccessibleObject).
        if (iid == IID_IOleWindow) {
            *out = static_cast<IOleWindow*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&references_); }
    ULONG STDMETHODCALLTYPE Release() override {
        LONG left = InterlockedDecrement(&references_);
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }

    // IOleWindow
    HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) override {
        if (!window) return E_POINTER;
        *window = element_ ? element_->AccessibleWindow() : nullptr;
        return element_ ? S_OK : RPC_E_DISCONNECTED;
    }
    HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

    // IDispatch
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        if (!count) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*,
                                     EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }

    // IAccessible
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
        if (!parent) return E_POINTER;
        *parent = nullptr;
        if (!element_) return RPC_E_DISCONNECTED;
        *parent = element_->AccessibleParent();
        return *parent ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* count) override {
        if (!count) return E_POINTER;
        *count = 0;
        if (!element_) return RPC_E_DISCONNECTED;
        *count = element_->AccessibleChildCount();
        if (*count == 0 && system_) return system_->get_accChildCount(count);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!element_) return RPC_E_DISCONNECTED;
        if (UsesSystem(child)) return system_->get_accChild(child, out);
        if (child.vt != VT_I4) return E_INVALIDARG;
        if (IsSelf(child)) return E_INVALIDARG;
        if (child.lVal < 1 || child.lVal > element_->AccessibleChildCount()) return E_INVALIDARG;
        *out = element_->AccessibleChild(child.lVal);
        return *out ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* out) override {
        return Text(child, out, &AccessibleFacts::name, &IAccessible::get_accName);
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* out) override {
        return Text(child, out, &AccessibleFacts::value, &IAccessible::get_accValue);
    }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* out) override {
        return Text(child, out, &AccessibleFacts::description, &IAccessible::get_accDescription);
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* out) override {
        if (!out) return E_POINTER;
        VariantInit(out);
        if (!element_) return RPC_E_DISCONNECTED;
        if (UsesSystem(child)) return system_->get_accRole(child, out);
        if (!IsSelf(child)) return E_INVALIDARG;
        out->vt = VT_I4;
        out->lVal = element_->Facts().role;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* out) override {
        if (!out) return E_POINTER;
        VariantInit(out);
        if (!element_) return RPC_E_DISCONNECTED;
        if (UsesSystem(child)) return system_->get_accState(child, out);
        if (!IsSelf(child)) return E_INVALIDARG;
        HWND window = element_->AccessibleWindow();
        LONG state = element_->Facts().state;
        if (!IsWindowVisible(window)) state |= STATE_SYSTEM_INVISIBLE;
        out->vt = VT_I4;
        out->lVal = state;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!element_) return RPC_E_DISCONNECTED;
        return UsesSystem(child) ? system_->get_accHelp(child, out) : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT, LONG* topic) override {
        if (file) *file = nullptr;
        if (topic) *topic = 0;
        return element_ ? S_FALSE : RPC_E_DISCONNECTED;
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!element_) return RPC_E_DISCONNECTED;
        return system_ ? system_->get_accKeyboardShortcut(child, out) : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* out) override {
        if (!out) return E_POINTER;
        VariantInit(out);
        if (!element_) return RPC_E_DISCONNECTED;
        HWND focus = GetFocus();
        HWND window = element_->AccessibleWindow();
        if (focus == window) {
            out->vt = VT_I4;
            out->lVal = CHILDID_SELF;
            return S_OK;
        }
        for (int i = 1; i <= element_->AccessibleChildCount(); ++i) {
            HWND child_window = element_->AccessibleChildWindow(i);
            if (child_window && (child_window == focus || IsChild(child_window, focus)))
                return DispatchResult(element_->AccessibleChild(i), out);
        }
        if (system_ && IsChild(window, focus)) return system_->get_accFocus(out);
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* out) override {
        if (!out) return E_POINTER;
        VariantInit(out);
        if (!element_) return RPC_E_DISCONNECTED;
        return system_ ? system_->get_accSelection(out) : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!element_) return RPC_E_DISCONNECTED;
        if (IsSelf(child)) {
            std::wstring action = element_->Facts().default_action;
            if (!action.empty() || !system_) return TextResult(action, out);
        }
        if (system_) return system_->get_accDefaultAction(child, out);
        return E_INVALIDARG;
    }
    HRESULT STDMETHODCALLTYPE accSelect(LONG flags, VARIANT child) override {
        if (!element_) return RPC_E_DISCONNECTED;
        if (IsSelf(child) && flags == SELFLAG_TAKEFOCUS &&
            (element_->Facts().state & STATE_SYSTEM_FOCUSABLE)) {
            SetFocus(element_->AccessibleWindow());
            return S_OK;
        }
        return system_ ? system_->accSelect(flags, child) : DISP_E_MEMBERNOTFOUND;
    }
    HRESULT STDMETHODCALLTYPE accLocation(LONG* left, LONG* top, LONG* width, LONG* height,
                                          VARIANT child) override {
        if (!left || !top || !width || !height) return E_POINTER;
        *left = *top = *width = *height = 0;
        if (!element_) return RPC_E_DISCONNECTED;
        if (UsesSystem(child)) return system_->accLocation(left, top, width, height, child);
        if (!IsSelf(child)) return E_INVALIDARG;
        RECT box;
        if (!GetWindowRect(element_->AccessibleWindow(), &box)) return E_FAIL;
        *left = box.left;
        *top = box.top;
        *width = box.right - box.left;
        *height = box.bottom - box.top;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accNavigate(LONG direction, VARIANT start, VARIANT* out) override {
        if (!out) return E_POINTER;
        VariantInit(out);
        if (!element_) return RPC_E_DISCONNECTED;
        int count = element_->AccessibleChildCount();
        if (IsSelf(start) && count > 0) {
            if (direction == NAVDIR_FIRSTCHILD) return DispatchResult(element_->AccessibleChild(1), out);
            if (direction == NAVDIR_LASTCHILD)
                return DispatchResult(element_->AccessibleChild(count), out);
        }
        return system_ ? system_->accNavigate(direction, start, out) : DISP_E_MEMBERNOTFOUND;
    }
    HRESULT STDMETHODCALLTYPE accHitTest(LONG x, LONG y, VARIANT* out) override {
        if (!out) return E_POINTER;
        VariantInit(out);
        if (!element_) return RPC_E_DISCONNECTED;
        RECT box;
        POINT point = {x, y};
        if (!GetWindowRect(element_->AccessibleWindow(), &box) || !PtInRect(&box, point))
            return S_FALSE;
        for (int i = 1; i <= element_->AccessibleChildCount(); ++i) {
            HWND child_window = element_->AccessibleChildWindow(i);
            RECT child_box;
            if (child_window && IsWindowVisible(child_window) &&
                GetWindowRect(child_window, &child_box) && PtInRect(&child_box, point))
                return DispatchResult(element_->AccessibleChild(i), out);
        }
        if (system_) return system_->accHitTest(x, y, out);
        out->vt = VT_I4;
        out->lVal = CHILDID_SELF;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
        if (!element_) return RPC_E_DISCONNECTED;
        if (IsSelf(child) && !element_->Facts().default_action.empty())
            return element_->DoDefaultAction() ? S_OK : DISP_E_MEMBERNOTFOUND;
        return system_ ? system_->accDoDefaultAction(child) : DISP_E_MEMBERNOTFOUND;
    }
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }

private:
    ~ElementObject() = default;

    // The system's object answers for the children it knows (a list's
    // items) when the element has none of its own.
    bool UsesSystem(const VARIANT& child) const {
        return system_ && !IsSelf(child) && element_->AccessibleChildCount() == 0;
    }

    HRESULT Text(const VARIANT& child, BSTR* out, std::wstring AccessibleFacts::*field,
                 HRESULT (STDMETHODCALLTYPE IAccessible::*system_getter)(VARIANT, BSTR*)) {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!element_) return RPC_E_DISCONNECTED;
        if (UsesSystem(child)) return (system_.get()->*system_getter)(child, out);
        if (!IsSelf(child)) return E_INVALIDARG;
        return TextResult(element_->Facts().*field, out);
    }

    LONG references_ = 1;
    AccessibleElement* element_;
    win32::ComPtr<IAccessible> system_;
};
#pragma GCC diagnostic pop

}  // namespace

IAccessible* AccessibleElement::AccessibleParent() const {
    HWND parent = GetParent(AccessibleWindow());
    if (!parent) return nullptr;
    IAccessible* object = nullptr;
    if (FAILED(ObjectFromWindow(parent, IID_IAccessible, reinterpret_cast<void**>(&object))))
        return nullptr;
    return object;
}

AccessibleObject::~AccessibleObject() {
    if (!object_) return;
    static_cast<ElementObject*>(object_)->Disconnect();
    object_->Release();
}

IAccessible* AccessibleObject::Get(AccessibleElement& element, bool keep_system_object) {
    if (!object_) {
        win32::ComPtr<IAccessible> system;
        if (keep_system_object)
            StandardObject(element.AccessibleWindow(), IID_IAccessible, system.put_void());
        // A failed allocation ends in the run-time error report, as
        // everywhere in the programs.
        object_ = new ElementObject(&element, system.release());
    }
    object_->AddRef();
    return object_;
}

LRESULT AccessibleObject::Answer(AccessibleElement& element, WPARAM wparam, LPARAM lparam,
                                 bool keep_system_object) {
    if (static_cast<LONG>(lparam) != OBJID_CLIENT) return 0;
    win32::ComPtr<IAccessible> object;
    object.reset(Get(element, keep_system_object));
    if (!object) return 0;
    return ResultFromObject(IID_IAccessible, wparam, object.get());
}

}  // namespace velmora::ui

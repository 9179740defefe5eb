#include "services/com_object.h"

#include "services/com_ids.h"

#include <ole2.h>
#include <oleauto.h>

namespace velmora {
namespace {

using win32::ComPtr;

// The failure reason is kept per thread in a system TLS slot: the
// compiler's thread_local would bring a threading runtime of some 100 KB
// into both programs.
DWORD FailureSlot() {
    static const DWORD slot = TlsAlloc();
    return slot;
}

HRESULT RecordFailure(HRESULT result) {
    TlsSetValue(FailureSlot(), reinterpret_cast<void*>(static_cast<INT_PTR>(result)));
    return result;
}

constexpr DWORD kAllContexts =
    CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;
constexpr DWORD kLocalContexts = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER;

std::wstring Wide(const Text& text) {
    int length = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    if (length <= 0) return std::wstring();
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide.data(), length);
    wide.resize(static_cast<std::size_t>(length - 1));
    return wide;
}

// VARIANTs that are cleared when the list goes.
class VariantList {
  public:
    explicit VariantList(std::size_t count) : items_(count) {
        for (VARIANT& v : items_) VariantInit(&v);
    }
    ~VariantList() {
        for (VARIANT& v : items_) VariantClear(&v);
    }
    VariantList(const VariantList&) = delete;
    VariantList& operator=(const VariantList&) = delete;
    VARIANT* data() { return items_.data(); }
    VARIANT& operator[](std::size_t i) { return items_[i]; }

  private:
    std::vector<VARIANT> items_;
};

HRESULT ToVariant(const ComArgument& argument, VARIANT* out) {
    if (auto* number = std::get_if<int>(&argument)) {
        out->vt = VT_I4;
        out->lVal = *number;
        return S_OK;
    }
    if (auto* text = std::get_if<Text>(&argument)) {
        out->bstrVal = SysAllocString(Wide(*text).c_str());
        if (!out->bstrVal) return E_OUTOFMEMORY;
        out->vt = VT_BSTR;
        return S_OK;
    }
    const ObjectVariable* object = std::get<const ObjectVariable*>(argument);
    if (!object || object->empty()) return E_POINTER;
    out->vt = VT_DISPATCH;
    out->pdispVal = object->get();
    out->pdispVal->AddRef();
    return S_OK;
}

// The member's id and the declared type of each parameter (VT_EMPTY where
// the declaration gives nothing to convert to).
struct BoundMember {
    DISPID id = DISPID_UNKNOWN;
    std::vector<VARTYPE> parameter_types;
};

VARTYPE ConvertibleType(const TYPEDESC& type) {
    switch (type.vt) {
        case VT_PTR:
        case VT_SAFEARRAY:
        case VT_CARRAY:
        case VT_USERDEFINED:
        case VT_VARIANT:
            return VT_EMPTY;
        default:
            return type.vt;
    }
}

bool BindThroughTypeInfo(IDispatch* object, std::wstring& name, INVOKEKIND kind,
                         BoundMember* member) {
    ComPtr<ITypeInfo> info;
    if (FAILED(object->GetTypeInfo(0, LOCALE_USER_DEFAULT, info.put())) || !info) return false;
    ComPtr<ITypeComp> binder;
    if (FAILED(info->GetTypeComp(binder.put()))) return false;
    ULONG hash = LHashValOfNameSys(SYS_WIN32, LOCALE_USER_DEFAULT, name.c_str());
    ComPtr<ITypeInfo> bound_info;
    DESCKIND found = DESCKIND_NONE;
    BINDPTR bound = {};
    if (FAILED(binder->Bind(name.data(), hash, static_cast<WORD>(kind), bound_info.put(), &found,
                            &bound)))
        return false;
    switch (found) {
        case DESCKIND_FUNCDESC: {
            member->id = bound.lpfuncdesc->memid;
            for (SHORT i = 0; i < bound.lpfuncdesc->cParams; ++i)
                member->parameter_types.push_back(
                    ConvertibleType(bound.lpfuncdesc->lprgelemdescParam[i].tdesc));
            bound_info->ReleaseFuncDesc(bound.lpfuncdesc);
            return true;
        }
        case DESCKIND_VARDESC:
            member->id = bound.lpvardesc->memid;
            member->parameter_types.push_back(ConvertibleType(bound.lpvardesc->elemdescVar.tdesc));
            bound_info->ReleaseVarDesc(bound.lpvardesc);
            return true;
        case DESCKIND_TYPECOMP:
            bound.lptcomp->Release();
            return false;
        default:
            return false;
    }
}

HRESULT Bind(IDispatch* object, const Text& name, INVOKEKIND kind, BoundMember* member) {
    std::wstring wide = Wide(name);
    if (BindThroughTypeInfo(object, wide, kind, member)) return S_OK;
    // No type information: the member's id alone, arguments passed as they are.
    LPOLESTR names[] = {wide.data()};
    member->parameter_types.clear();
    return object->GetIDsOfNames(com_ids::kNull, names, 1, LOCALE_USER_DEFAULT, &member->id);
}

// Invokes the member with the arguments converted to their declared types.
HRESULT Invoke(ObjectVariable& variable, const Text& name, INVOKEKIND kind,
               const std::vector<ComArgument>& args, VARIANT* result) {
    if (variable.empty()) return E_POINTER;
    ComPtr<IDispatch> object;
    HRESULT status = variable.get()->QueryInterface(com_ids::kDispatch, object.put_void());
    if (FAILED(status)) return status;
    BoundMember member;
    status = Bind(object.get(), name, kind, &member);
    if (FAILED(status)) return status;

    // DISPPARAMS takes the arguments last to first.
    VariantList values(args.size());
    for (std::size_t i = 0; i < args.size(); ++i) {
        VARIANT& value = values[args.size() - 1 - i];
        status = ToVariant(args[i], &value);
        if (FAILED(status)) return status;
        VARTYPE wanted = VT_EMPTY;
        if (i < member.parameter_types.size()) wanted = member.parameter_types[i];
        if (wanted != VT_EMPTY && wanted != value.vt) {
            status = VariantChangeType(&value, &value, 0, wanted);
            if (FAILED(status)) return status;
        }
    }
    DISPID put_id = DISPID_PROPERTYPUT;
    DISPPARAMS params = {values.data(), nullptr, static_cast<UINT>(args.size()), 0};
    WORD flags = DISPATCH_METHOD;
    if (kind == INVOKE_PROPERTYPUT) {
        params.rgdispidNamedArgs = &put_id;
        params.cNamedArgs = 1;
        flags = DISPATCH_PROPERTYPUT;
    }
    return object->Invoke(member.id, com_ids::kNull, LOCALE_USER_DEFAULT, flags, &params, result, nullptr,
                          nullptr);
}

ObjectVariable ObjectFromResult(VARIANT* result) {
    ComPtr<IDispatch> object;
    if (result->vt == VT_DISPATCH && result->pdispVal) {
        result->pdispVal->AddRef();
        object.reset(result->pdispVal);
    } else if (result->vt == VT_UNKNOWN && result->punkVal) {
        result->punkVal->QueryInterface(com_ids::kDispatch, object.put_void());
    }
    return ObjectVariable(object.release());
}

// The class found by name in a type library, created through its type
// information. The library is registered when it was named by a path.
ComPtr<IDispatch> CreateFromTypeLibrary(const Text& class_name, const Text& library_file) {
    ComPtr<IDispatch> object;
    std::wstring library_path = Wide(library_file);
    ComPtr<ITypeLib> library;
    if (FAILED(LoadTypeLib(library_path.c_str(), library.put()))) return object;
    LCID library_locale = LOCALE_USER_DEFAULT;
    TLIBATTR* attributes = nullptr;
    if (SUCCEEDED(library->GetLibAttr(&attributes))) {
        library_locale = attributes->lcid;
        library->ReleaseTLibAttr(attributes);
    }
    std::wstring name = Wide(class_name);
    ULONG hash = LHashValOfNameSys(SYS_WIN32, library_locale, name.c_str());
    ITypeInfo* found_info = nullptr;
    MEMBERID member = 0;
    USHORT found = 1;
    if (FAILED(library->FindName(name.data(), hash, &found_info, &member, &found))) return object;
    ComPtr<ITypeInfo> info;
    info.reset(found_info);
    if (found != 1 || !info) return object;
    if (FAILED(info->CreateInstance(nullptr, com_ids::kDispatch, object.put_void()))) return object;
    if (FindText(library_file, "\\") > 0)
        RegisterTypeLib(library.get(), library_path.data(), nullptr);
    return object;
}

// A class found by its name in a type library may be registered under
// another program id: the Script Host's shell class is "WshShell" in
// wshom.ocx but "WScript.Shell" in the registry.
struct RegisteredName {
    const char* library_name;
    const char* program_id;
};
constexpr RegisteredName kRegisteredNames[] = {{"WshShell", "WScript.Shell"}};

Text RegisteredProgramId(const Text& class_name) {
    for (const RegisteredName& known : kRegisteredNames) {
        if (class_name == known.library_name) return known.program_id;
    }
    return class_name;
}

ComPtr<IDispatch> CreateFromClassId(const Text& class_name) {
    ComPtr<IDispatch> object;
    std::wstring name = Wide(class_name.compare(0, 1, "{") == 0 ? class_name
                                                                : RegisteredProgramId(class_name));
    CLSID class_id;
    HRESULT status = class_name.compare(0, 1, "{") == 0 ? CLSIDFromString(name.c_str(), &class_id)
                                                        : CLSIDFromProgID(name.c_str(), &class_id);
    if (FAILED(status)) return object;
    status = CoCreateInstance(class_id, nullptr, kAllContexts, com_ids::kDispatch, object.put_void());
    if (status == E_INVALIDARG)
        CoCreateInstance(class_id, nullptr, kLocalContexts, com_ids::kDispatch, object.put_void());
    return object;
}

}  // namespace

bool CreateObject(ObjectVariable& variable, const Text& class_name,
                  const std::optional<Text>& type_library) {
    ComPtr<IDispatch> object;
    bool by_library = class_name.compare(0, 1, "{") != 0 && type_library && !type_library->empty();
    if (by_library) object = CreateFromTypeLibrary(class_name, *type_library);
    if (!object) object = CreateFromClassId(class_name);
    if (!object) return false;
    if (FAILED(OleRun(object.get()))) return false;
    variable = ObjectVariable(object.release());
    return true;
}

ObjectVariable CallMethod(ObjectVariable& variable, const Text& method,
                          const std::vector<ComArgument>& args) {
    VariantList result(1);
    if (FAILED(RecordFailure(Invoke(variable, method, INVOKE_FUNC, args, &result[0]))))
        return ObjectVariable();
    return ObjectFromResult(&result[0]);
}

bool SetProperty(ObjectVariable& variable, const Text& property, const ComArgument& value) {
    return SUCCEEDED(RecordFailure(Invoke(variable, property, INVOKE_PROPERTYPUT, {value}, nullptr)));
}

void ReleaseObject(ObjectVariable& variable) { variable.reset(); }

bool IsObjectEmpty(const ObjectVariable& variable) { return variable.empty(); }

HRESULT LastObjectCallFailure() {
    return static_cast<HRESULT>(reinterpret_cast<INT_PTR>(TlsGetValue(FailureSlot())));
}

}  // namespace velmora

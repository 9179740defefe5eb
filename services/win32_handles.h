// Typed owners for Win32 handles, registry keys and COM pointers. Each
// kind carries its invalid value in its type (a file handle is invalid as
// INVALID_HANDLE_VALUE, a process handle as NULL), copying is deleted and
// moving transfers ownership. Closing keeps the thread's last error, so a
// caller that reads GetLastError after a failed step sees that step's
// error and not the clean-up's.
#pragma once

#include <windows.h>
#include <objbase.h>
#include <tlhelp32.h>

#include <utility>

namespace velmora::win32 {

class PreservedLastError {
public:
    PreservedLastError() : error_(GetLastError()) {}
    ~PreservedLastError() { SetLastError(error_); }
    PreservedLastError(const PreservedLastError&) = delete;
    PreservedLastError& operator=(const PreservedLastError&) = delete;

private:
    DWORD error_;
};

// Owner of one resource of type T; Traits gives its invalid value and how
// to close it.
template <typename T, typename Traits>
class UniqueResource {
public:
    UniqueResource() = default;
    explicit UniqueResource(T value) : value_(value) {}
    ~UniqueResource() { reset(); }
    UniqueResource(const UniqueResource&) = delete;
    UniqueResource& operator=(const UniqueResource&) = delete;
    UniqueResource(UniqueResource&& other) noexcept : value_(other.release()) {}
    UniqueResource& operator=(UniqueResource&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }

    T get() const { return value_; }
    bool valid() const { return value_ != Traits::Invalid(); }
    explicit operator bool() const { return valid(); }

    // Closes what is held, then hands out the address to receive a new value.
    T* put() {
        reset();
        return &value_;
    }
    T release() { return std::exchange(value_, Traits::Invalid()); }
    void reset(T value = Traits::Invalid()) {
        if (valid()) {
            PreservedLastError keep;
            Traits::Close(value_);
        }
        value_ = value;
    }

private:
    T value_ = Traits::Invalid();
};

struct HandleTraits {  // processes, threads, events, snapshots: NULL is invalid
    static HANDLE Invalid() { return nullptr; }
    static void Close(HANDLE h) { CloseHandle(h); }
};
struct FileHandleTraits {  // CreateFile and friends: INVALID_HANDLE_VALUE is invalid
    static HANDLE Invalid() { return INVALID_HANDLE_VALUE; }
    static void Close(HANDLE h) { CloseHandle(h); }
};
struct FindHandleTraits {
    static HANDLE Invalid() { return INVALID_HANDLE_VALUE; }
    static void Close(HANDLE h) { FindClose(h); }
};
struct RegKeyTraits {
    static HKEY Invalid() { return nullptr; }
    static void Close(HKEY k) { RegCloseKey(k); }
};
struct ModuleTraits {
    static HMODULE Invalid() { return nullptr; }
    static void Close(HMODULE m) { FreeLibrary(m); }
};
struct GdiObjectTraits {
    static HGDIOBJ Invalid() { return nullptr; }
    static void Close(HGDIOBJ o) { DeleteObject(o); }
};
struct IconTraits {
    static HICON Invalid() { return nullptr; }
    static void Close(HICON i) { DestroyIcon(i); }
};
struct WindowTraits {
    static HWND Invalid() { return nullptr; }
    static void Close(HWND w) { DestroyWindow(w); }
};

using UniqueHandle = UniqueResource<HANDLE, HandleTraits>;
using UniqueFile = UniqueResource<HANDLE, FileHandleTraits>;
using UniqueFind = UniqueResource<HANDLE, FindHandleTraits>;
using UniqueKey = UniqueResource<HKEY, RegKeyTraits>;
using UniqueModule = UniqueResource<HMODULE, ModuleTraits>;
using UniqueGdiObject = UniqueResource<HGDIOBJ, GdiObjectTraits>;
using UniqueIcon = UniqueResource<HICON, IconTraits>;
using UniqueWindow = UniqueResource<HWND, WindowTraits>;

// Owner of one COM interface pointer; releases it when replaced or destroyed.
template <typename I>
class ComPtr {
public:
    ComPtr() = default;
    ~ComPtr() { reset(); }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    ComPtr& operator=(ComPtr&& other) noexcept {
        if (this != &other) reset(std::exchange(other.p_, nullptr));
        return *this;
    }

    I* get() const { return p_; }
    I* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    I** put() {
        reset();
        return &p_;
    }
    void** put_void() { return reinterpret_cast<void**>(put()); }
    // Takes ownership of a pointer that already carries a reference.
    void reset(I* p = nullptr) {
        if (p_) p_->Release();
        p_ = p;
    }
    I* release() { return std::exchange(p_, nullptr); }

    template <typename Other>
    HRESULT As(ComPtr<Other>& out, REFIID iid) const {
        return p_ ? p_->QueryInterface(iid, out.put_void()) : E_POINTER;
    }

private:
    I* p_ = nullptr;
};

}  // namespace velmora::win32

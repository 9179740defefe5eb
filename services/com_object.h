// Late-bound COM objects: an object variable owns at most one IDispatch
// reference; methods are called and properties set by name through the
// object's own type information.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <optional>
#include <variant>
#include <vector>

#include "services/text.h"
#include "services/win32_handles.h"

namespace velmora {

// Holds at most one IDispatch reference and owns it. Assigning another
// object (or an empty one) releases the one held.
class ObjectVariable {
  public:
    ObjectVariable() = default;
    // Takes ownership of a reference the caller already holds.
    explicit ObjectVariable(IDispatch* owned) { object_.reset(owned); }
    ObjectVariable(ObjectVariable&&) = default;
    ObjectVariable& operator=(ObjectVariable&&) = default;

    IDispatch* get() const { return object_.get(); }
    bool empty() const { return !object_; }
    void reset() { object_.reset(); }

  private:
    win32::ComPtr<IDispatch> object_;
};

// An argument of a late-bound call: an integer, a text (passed as a BSTR
// in the ANSI code page's Unicode form) or an object (its IDispatch).
using ComArgument = std::variant<int, Text, const ObjectVariable*>;

// Creates the named class: found in `type_library` by name when one is
// given (a bare file name is searched on the system path), else by ProgID
// or "{CLSID}". On success `variable` holds the running object; on
// failure it keeps what it held.
bool CreateObject(ObjectVariable& variable, const Text& class_name,
                  const std::optional<Text>& type_library = std::nullopt);

// Calls a method by name; the object it returns, or an empty one when it
// returns none or the call fails.
ObjectVariable CallMethod(ObjectVariable& variable, const Text& method,
                          const std::vector<ComArgument>& args = {});

// Sets a property by name; true when it was set.
bool SetProperty(ObjectVariable& variable, const Text& property, const ComArgument& value);

void ReleaseObject(ObjectVariable& variable);
bool IsObjectEmpty(const ObjectVariable& variable);

// Why the last CallMethod or SetProperty of this thread failed (S_OK when
// it did not).
HRESULT LastObjectCallFailure();

}  // namespace velmora

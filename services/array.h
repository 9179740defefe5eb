// A counted sequence of values numbered from 1, the list kind the programs
// hand around (process records, drive names, split texts). Every element
// access is checked: an index below 1 or above the count is a fatal
// run-time error, never a read past the storage.
#pragma once

#include <utility>
#include <vector>

#include "services/runtime_error.h"

namespace velmora {

template <typename T>
class Array {
  public:
    Array() = default;

    int Count() const { return static_cast<int>(items_.size()); }

    // `line` lets the error report point at the caller's failing access.
    const T& At(int index, int line = __builtin_LINE()) const {
        CheckIndex(index, line);
        return items_[static_cast<std::size_t>(index - 1)];
    }
    T& At(int index, int line = __builtin_LINE()) {
        CheckIndex(index, line);
        return items_[static_cast<std::size_t>(index - 1)];
    }

    void Append(T value) { items_.push_back(std::move(value)); }

    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }
    auto begin() { return items_.begin(); }
    auto end() { return items_.end(); }

  private:
    void CheckIndex(int index, int line) const {
        if (index < 1) RaiseRuntimeError(kIndexBelowOne, index, line);
        if (index > Count()) RaiseRuntimeError(kIndexAboveCount, index, line);
    }

    std::vector<T> items_;
};

}  // namespace velmora

// errors.cpp - raising script errors and the texts of the platform errors.
#include "core/errors.h"

void RaiseScriptError(const std::string& kind, const std::string& message)
{
    throw EJThrow(kind, message);
}

namespace {

// Stack kept free below the deepest native frame that checks, for the code that runs between two checks.
constexpr size_t kNativeStackMargin = 1024 * 1024;

thread_local uintptr_t t_NativeStackLimit = ThreadStackLimit(kNativeStackMargin);

std::string ListIndexMessage(int32_t index)
{
    std::string text = "List index out of bounds (";
    text.append(std::to_string(index));
    text.push_back(')');
    return text;
}

}  // namespace

EListIndexError::EListIndexError(int32_t index) : EPlatformError(ListIndexMessage(index)), Index(index)
{
}

void SetNativeStackLimit(uintptr_t limit) { t_NativeStackLimit = limit; }

uintptr_t NativeStackLimit() { return t_NativeStackLimit; }

void RaiseStackOverflow() { throw EJStackOverflow(); }

// errors.cpp - raising script errors and the texts of the platform errors.
#include "core/errors.h"

void RaiseScriptError(const std::string& kind, const std::string& message)
{
    throw EJThrow(kind, message);
}

namespace {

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

// errors.cpp - raising script errors and the texts of the platform errors.
#include "core/errors.h"

void RaiseScriptError(const std::string& kind, const std::string& message)
{
    throw EJThrow(kind, message);
}

EListIndexError::EListIndexError(int32_t index)
    : EPlatformError("List index out of bounds (" + std::to_string(index) + ")"), Index(index)
{
}

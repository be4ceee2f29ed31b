// args.h - reading native method arguments, where "missing means default" is written once.
//
// A native method receives its arguments as a TJValueList that may be null or shorter than the method expects;
// these helpers give the argument at an index converted to the wanted type, or the default when it is missing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/object.h"
#include "core/value.h"
#include "core/value_list.h"

inline int32_t ArgCount(const TJValueList* args) { return args ? args->Count() : 0; }

inline bool HasArg(const TJValueList* args, int32_t index) { return index >= 0 && index < ArgCount(args); }

// The argument itself, or vtUndefined.
inline TJValue ArgValue(const TJValueList* args, int32_t index)
{
    return HasArg(args, index) ? (*args)[index] : TJValue();
}

inline std::string ArgString(const TJValueList* args, int32_t index, const std::string& fallback = std::string())
{
    return HasArg(args, index) ? ValueToString((*args)[index]) : fallback;
}

// The argument's text: a string argument's own, without a copy; any other value converted into holder (empty
// when the argument is missing). The view lives as long as the list is unchanged and the holder lives.
inline std::string_view ArgText(const TJValueList* args, int32_t index, std::string& holder)
{
    if (!HasArg(args, index))
        return {};
    const TJValue& value = (*args)[index];
    if (value.IsString())
        return value.Text();
    holder = ValueToString(value);
    return holder;
}

inline int32_t ArgInt(const TJValueList* args, int32_t index, int32_t fallback = 0)
{
    return HasArg(args, index) ? ValueToInt32((*args)[index]) : fallback;
}

inline double ArgNumber(const TJValueList* args, int32_t index, double fallback = 0)
{
    return HasArg(args, index) ? ValueToNumber((*args)[index]) : fallback;
}

inline bool ArgBool(const TJValueList* args, int32_t index, bool fallback = false)
{
    return HasArg(args, index) ? ValueToBool((*args)[index]) : fallback;
}

// The argument's object when it is an object of class T (or derived), else null.
template <class T>
T* ArgObject(const TJValueList* args, int32_t index)
{
    if (!HasArg(args, index))
        return nullptr;
    return dynamic_cast<T*>((*args)[index].ObjectValue());
}

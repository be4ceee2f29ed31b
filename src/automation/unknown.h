// unknown.h - IAutoUnknown, the counted base of every object of the automation layer, and THResult.
//
// The layer has the shape of the platform's object model: objects are reference counted (AddRef/Release, the same
// counting the engine's values use for their dispatch references), calls answer a result code, and an object is
// asked for another of its interfaces instead of being cast. An object that implements an interface answers with
// itself; the interface pointer carries no count of its own, so the caller keeps the object alive while it uses it.
#pragma once

#include <cstdint>

#include "core/value.h"

// A call's result code: negative means failure.
using THResult = int32_t;

namespace HR {
inline constexpr THResult kOk = 0;
inline constexpr THResult kFalse = 1;
inline constexpr THResult kNotImpl = static_cast<int32_t>(0x80004001);
inline constexpr THResult kNoInterface = static_cast<int32_t>(0x80004002);
inline constexpr THResult kFail = static_cast<int32_t>(0x80004005);
inline constexpr THResult kUnknownName = static_cast<int32_t>(0x80020006);
inline constexpr THResult kMemberNotFound = static_cast<int32_t>(0x80020003);
inline constexpr THResult kTypeMismatch = static_cast<int32_t>(0x80020005);
inline constexpr THResult kException = static_cast<int32_t>(0x80020009);
inline constexpr THResult kBadParamCount = static_cast<int32_t>(0x8002000E);
inline constexpr THResult kParamNotOptional = static_cast<int32_t>(0x8002000F);
inline constexpr THResult kNoConnection = static_cast<int32_t>(0x80040200);
inline constexpr THResult kClassNotRegistered = static_cast<int32_t>(0x80040154);
} // namespace HR

inline bool Failed(THResult hr) { return hr < 0; }
inline bool Succeeded(THResult hr) { return hr >= 0; }

class IAutoDispatch;
class IEnumVariant;
class IConnectionPointContainer;

class IAutoUnknown : public IJDispatch
{
public:
    // The object's other interfaces; null when it has none of that kind.
    virtual IAutoDispatch* AsDispatch() { return nullptr; }
    virtual IEnumVariant* AsEnumVariant() { return nullptr; }
    virtual IConnectionPointContainer* AsConnectionPointContainer() { return nullptr; }
};

// The counting every object of the layer shares. An object starts at 0 and lives while a reference (TJRef, a
// variant, a script value) holds it.
template <class I>
class TAutoObject : public I
{
public:
    void AddRef() override { ++m_Refs; }
    void Release() override
    {
        if (--m_Refs == 0)
            delete this;
    }

private:
    int32_t m_Refs = 0;
};

// The automation interface of a script value's dispatch reference, or null.
inline IAutoUnknown* AsAutoUnknown(IJDispatch* reference) { return dynamic_cast<IAutoUnknown*>(reference); }

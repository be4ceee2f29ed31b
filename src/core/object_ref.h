// object_ref.h - how C++ code holds script objects: an owning reference, and handing a count to the caller.
//
// A script object lives by the counts its holders keep (see object.h); a TJValue naming it keeps nothing. C++ code
// that needs an object to stay alive holds it with a TJObjectRef instead of pairing IncRef and DecRef by hand, and
// says with the reference's ending how the count goes back:
//   - kRelease (an owner): the count is released, which destroys an object nobody else holds.
//   - kHandToCaller (a method whose result is the object, or a new object being filled): the count is given up
//     without destroying the object; one nobody else holds stays at count 0, owned by the factory, so the result
//     may still name it and the caller's temporaries become its holder.
//   - kRestore (an operation that may drop the object's last holder, such as clearing its own members or calling
//     back into the script): an object that was held before is released as kRelease does; one nobody held goes
//     quietly back to count 0, as it was.
// HandToCaller does the same for a count that someone else took, such as the one a list hands over with an item
// it extracted.
#pragma once

#include <utility>

#include "core/object.h"

// Gives up one count of the object without destroying it (see kHandToCaller above). Null does nothing.
inline void HandToCaller(TJObject* object)
{
    if (!object)
        return;
    if (object->RefCount() > 1)
        object->DecRef();
    else if (object->RefCount() == 1)
        object->DropCountQuietly();
}

class TJObjectRef
{
public:
    enum TEnding { kRelease, kHandToCaller, kRestore };

    TJObjectRef() = default;
    explicit TJObjectRef(TJObject* object, TEnding ending = kRelease)
        : m_Object(object), m_Ending(ending), m_WasHeld(object && object->RefCount() > 0)
    {
        if (object)
            object->IncRef();
    }
    TJObjectRef(const TJObjectRef&) = delete;
    TJObjectRef& operator=(const TJObjectRef&) = delete;
    TJObjectRef(TJObjectRef&& other) noexcept
        : m_Object(std::exchange(other.m_Object, nullptr)), m_Ending(other.m_Ending), m_WasHeld(other.m_WasHeld)
    {
    }
    TJObjectRef& operator=(TJObjectRef&& other) noexcept
    {
        if (this != &other) {
            Reset();
            m_Object = std::exchange(other.m_Object, nullptr);
            m_Ending = other.m_Ending;
            m_WasHeld = other.m_WasHeld;
        }
        return *this;
    }
    ~TJObjectRef() { Reset(); }

    TJObject* Get() const { return m_Object; }
    TJObject* operator->() const { return m_Object; }
    explicit operator bool() const { return m_Object != nullptr; }

    // Ends the hold now, as the reference's ending says.
    void Reset()
    {
        TJObject* object = std::exchange(m_Object, nullptr);
        if (!object)
            return;
        if (m_Ending == kRelease || (m_Ending == kRestore && (m_WasHeld || object->RefCount() > 1)))
            object->DecRef();
        else
            HandToCaller(object);
    }

private:
    TJObject* m_Object = nullptr;
    TEnding m_Ending = kRelease;
    bool m_WasHeld = false;
};

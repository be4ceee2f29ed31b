// mutex_object.cpp - the script class "Mutex".
#include "host/mutex_object.h"

#include <system_error>

#include "core/args.h"
#include "core/errors.h"

namespace {

// The script methods of "Mutex", chained below the base object's methods in MethodTable.
constexpr TJMethodEntry<TJMutexObject> kMutexMethods[] = {
    {"lock", &TJMutexObject::M_lock},
    {"tryLock", &TJMutexObject::M_tryLock},
    {"unlock", &TJMutexObject::M_unlock},
    {"exists", &TJMutexObject::M_exists},
};

constexpr TJPropertyEntry kMutexProperties[] = {
    IntProperty<&TJMutexObject::GetTimeout, &TJMutexObject::SetTimeout>("timeout"),
    BoolProperty<&TJMutexObject::GetExisted>("existed"),
};

// Turns a std::system_error thrown while opening the mutex into EPlatformError with the same
// message text, so scripts see a platform error rather than a C++ exception.
std::unique_ptr<TMutex> OpenMutex(const std::string& name)
{
    try {
        return std::make_unique<TMutex>(name);
    } catch (const std::system_error& e) {
        throw EPlatformError(e.what());
    }
}

} // namespace

TJMutexObject::TJMutexObject(TJBaseEngine* engine) : TJObject(engine) { SetScriptClassName("Mutex"); }

const TJMethodTable* TJMutexObject::MethodTable() const
{
    // Built on the first call and shared by every instance; names not found here fall through to
    // the base class table.
    static const TJMethodTable table(kMutexMethods, TJObject::MethodTable());
    return &table;
}

const TJPropertyTable* TJMutexObject::PublishedProperties() const
{
    static const TJPropertyTable table(kMutexProperties, TJObject::PublishedProperties());
    return &table;
}

void TJMutexObject::Construct(TJValueList* args) { m_Mutex = OpenMutex(ArgString(args, 0)); }

TMutex& TJMutexObject::Handle()
{
    // The global instance is made without constructor arguments: it gets its private mutex on first use.
    if (!m_Mutex)
        m_Mutex = OpenMutex("");
    return *m_Mutex;
}

// Reading never opens the mutex: while none is open the answer is 10000.
int32_t TJMutexObject::GetTimeout() const { return m_Mutex ? static_cast<int32_t>(m_Mutex->Timeout) : 10000; }

void TJMutexObject::SetTimeout(int32_t ms)
{
    // Checked before Handle, so a rejected value opens nothing; any value that passes fits
    // uint32_t unchanged.
    if (ms < 0)
        throw ERangeError();
    Handle().Timeout = static_cast<uint32_t>(ms);
}

// False while no mutex has been opened.
bool TJMutexObject::GetExisted() const { return m_Mutex && m_Mutex->Existed(); }

void TJMutexObject::M_lock(TJValueList*, TJValue& result)
{
    // Returns the object itself so calls can be chained; unlock does the same.
    Handle().Lock();
    result.SetObject(this);
}

void TJMutexObject::M_tryLock(TJValueList*, TJValue& result)
{
    TMutex& mutex = Handle();
    // Waits at most Timeout milliseconds; only kOwned gives true, and any other wait result gives
    // false.
    result.SetBool(mutex.TryLockFor(mutex.Timeout) == TMutex::TWait::kOwned);
}

void TJMutexObject::M_unlock(TJValueList*, TJValue& result)
{
    Handle().Unlock();
    result.SetObject(this);
}

// Gives the same answer as the "existed" property and likewise opens nothing.
void TJMutexObject::M_exists(TJValueList*, TJValue& result) { result.SetBool(GetExisted()); }

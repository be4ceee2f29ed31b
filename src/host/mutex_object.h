// mutex_object.h - TJMutexObject, the script class "Mutex": a named system mutex (platform/mutex.h).
//
// Ownership belongs to the thread that runs the script and counts up: every lock, and every tryLock that answers
// true, needs its unlock. The object closes its handle when destroyed without releasing an ownership still held;
// the system releases that when the thread ends, and other processes then find the mutex abandoned.
#pragma once

#include <memory>

#include "core/object.h"
#include "platform/mutex.h"

class TJMutexObject : public TJObject
{
public:
    explicit TJMutexObject(TJBaseEngine* engine);

    void Construct(TJValueList* args) override;
    const TJMethodTable* MethodTable() const override;
    const TJPropertyTable* PublishedProperties() const override;

    int32_t GetTimeout() const;
    void SetTimeout(int32_t ms);
    bool GetExisted() const;

    void M_lock(TJValueList* args, TJValue& result);
    void M_tryLock(TJValueList* args, TJValue& result);
    void M_unlock(TJValueList* args, TJValue& result);
    void M_exists(TJValueList* args, TJValue& result);

private:
    TMutex& Handle();

    std::unique_ptr<TMutex> m_Mutex;
};

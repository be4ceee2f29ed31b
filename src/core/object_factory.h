// object_factory.h - TJObjectFactory, the per-engine registry of script classes, prototypes and created objects.
//
// The factory owns, in the end, every object a script creates: each object made with the register flag joins
// the factory's object list (an object destroyed earlier leaves the list by itself, in constant time), and
// clearing the factory destroys the survivors whatever their counts. It keeps one prototype object
// per script class name (counted in its prototype table) and the classes scripts can create by name.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/hash_table.h"
#include "core/jhash.h"
#include "core/notify.h"

class TJBaseEngine;
class TJClass;
class TJObject;
class TJPrototypeObject;

class TJObjectFactory : public TJNotify
{
public:
    using TNewObjectHandler = std::function<void(TJObjectFactory& factory, TJObject* object)>;

    explicit TJObjectFactory(TJBaseEngine* engine);
    ~TJObjectFactory() override;

    TJBaseEngine* Engine() const { return m_Engine; }

    // ---- Classes ----
    // Enters or replaces a class; global_instance says whether every namespace binds an instance of it under its
    // name.
    void RegisterClass(std::string_view name, const TJClass* cls, bool global_instance = false);
    bool HasClass(std::string_view name) const;
    const TJClass* GetClass(std::string_view name) const;
    bool MakesGlobalInstance(std::string_view name) const;
    // All class names in table order.
    const std::vector<std::string>& ClassNames() const { return m_Classes.Keys(); }
    // A new object of a registered class; ENameError "create object error " + name for an unknown one.
    TJObject* CreateObject(std::string_view class_name, TJValueList* args);

    // ---- Objects ----
    // Called by every object constructed with the register flag: fires the new-object handler and adds it.
    void ObjectCreated(TJObject* object);
    void AddObject(TJObject* object);
    // True when the object is in the list (a linear search; meant for checks, not for hot paths).
    bool HasObject(const TJObject* object) const;
    size_t ObjectCount() const { return m_Objects.size() - m_Gone; }
    // Called by an object of the list when it is destroyed.
    void ObjectGone(TJObject* object);
    TNewObjectHandler NewObjectHandler;

    // ---- Prototypes ----
    // The effective prototype of a class name (its replacement when one is set), made on the first request.
    TJObject* GetPrototype(std::string_view class_name);
    TJObject* GetPrototype(const THashKey& class_key);
    // The prototype object itself, or null when none was made yet.
    TJPrototypeObject* FindPrototype(std::string_view class_name) const;
    // Makes object (or nothing, for null) the class's prototype; false, changing nothing, when following the
    // prototype chain from the object's own class reaches an object of class_name (a cycle).
    bool SetPrototype(std::string_view class_name, TJObject* object);

    // Empties the prototypes, then destroys every registered object.
    void Clear();

private:
    TJBaseEngine* m_Engine;
    struct TRegisteredClass {
        const TJClass* Class = nullptr;
        bool GlobalInstance = false;
    };
    THashTable<TRegisteredClass> m_Classes{kClassBuckets};
    // In creation order; a destroyed object leaves a null slot until the list is compacted. Clearing destroys the
    // oldest first, so containers go before what they contain and release it by its count.
    std::vector<TJObject*> m_Objects;
    size_t m_Gone = 0;
    bool m_Clearing = false;
    TJHash m_Prototypes{kPrototypeBuckets};
};

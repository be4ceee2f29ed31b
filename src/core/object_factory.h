// object_factory.h - TJObjectFactory, the per-engine registry of script classes, prototypes and created objects.
//
// The factory owns, in the end, every object a script creates: each object made with the register flag joins
// the factory's object list (linked for free notification, so an object destroyed earlier leaves the list by
// itself), and clearing the factory destroys the survivors whatever their counts. It keeps one prototype object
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
    void RegisterClass(std::string_view name, const TJClass* cls);
    bool HasClass(std::string_view name) const;
    const TJClass* GetClass(std::string_view name) const;
    // All class names in table order.
    const std::vector<std::string>& ClassNames() const { return m_Classes.Keys(); }
    // A new object of a registered class; ENameError "create object error " + name for an unknown one.
    TJObject* CreateObject(std::string_view class_name, TJValueList* args);

    // ---- Objects ----
    // Called by every object constructed with the register flag: fires the new-object handler and adds it.
    void ObjectCreated(TJObject* object);
    void AddObject(TJObject* object);
    bool HasObject(const TJObject* object) const;
    size_t ObjectCount() const { return m_Objects.size(); }
    TNewObjectHandler NewObjectHandler;

    // ---- Prototypes ----
    // The effective prototype of a class name (its replacement when one is set), made on the first request.
    TJObject* GetPrototype(std::string_view class_name);
    // The prototype object itself, or null when none was made yet.
    TJPrototypeObject* FindPrototype(std::string_view class_name) const;
    // Makes object (or nothing, for null) the class's prototype; false, changing nothing, when following the
    // prototype chain from the object's own class reaches an object of class_name (a cycle).
    bool SetPrototype(std::string_view class_name, TJObject* object);

    // Empties the prototypes, then destroys every registered object.
    void Clear();

protected:
    void HandleFreed(TJNotify* freed) override;

private:
    TJBaseEngine* m_Engine;
    THashTable<const TJClass*> m_Classes{kClassBuckets};
    std::vector<TJObject*> m_Objects; // ordered by address
    TJHash m_Prototypes{kPrototypeBuckets};
};

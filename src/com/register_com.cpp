// register_com.cpp - registration of the automation classes with an engine.
#include "com/register_com.h"

#include "automation/conversions.h"
#include "com/activex_object.h"
#include "com/enumerator_object.h"
#include "core/base_engine.h"
#include "core/class_table.h"

void RegisterComClasses(TJBaseEngine& engine)
{
    // One row per class, {script name, class, binds a global instance}, in registration order.
    static const TJClassEntry kComClasses[] = {
        {"ActiveXObject", ClassOf<TJActiveXObject>(), true},
        {"Enumerator", ClassOf<TJEnumeratorObject>(), false},
    };
    // Only ActiveXObject gets a global instance bound; Enumerator is created by scripts.
    RegisterClassTable(engine, kComClasses);
    TJBaseEngine* owner = &engine;
    // Both service lambdas capture the engine's address, so they must not be called after that
    // engine is gone.
    engine.Services().CallActiveXMethod = [owner](IJFunction& function, TJValueList* args, TJValue& result) {
        CallActiveXMethod(*owner, function, args, result);
    };
    engine.Services().ForEachItem = [owner](const TJValue& collection,
                                            const std::function<bool(const TJValue& item)>& visit) {
        // This returns false only when the value gives no enumerator. It returns true both when
        // the walk reaches the end and when visit returns false to stop early. Items are fetched
        // one at a time and converted for this engine.
        TJRef<IEnumVariant> items = OpenCollection(collection);
        if (!items)
            return false;
        for (;;) {
            std::vector<TVariant> next;
            if (items->Next(1, next) != HR::kOk || next.empty())
                break;
            if (!visit(VariantToValue(next[0], owner)))
                break;
        }
        return true;
    };
}

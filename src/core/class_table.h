// class_table.h - the tables through which each folder registers its script classes.
//
// Every folder of the library (built-ins, host objects, automation, internet, native calls, windows) lists its
// classes in one table in its register_*.cpp, in the order the component registers them:
//     const TJClassEntry kHostClasses[] = {
//         {"Strings", ClassOf<TJStringsObject>(), true},
//         {"Ini", ClassOf<TJIniObject>(), false},
//     };
// The flag says whether every namespace binds a global instance under the class name (built on first use, see
// TJPendingInstance); a class that makes no sense without arguments says false.
#pragma once

#include <span>
#include <string_view>

#include "core/base_engine.h"

class TJClass;

struct TJClassEntry {
    std::string_view Name;
    const TJClass* Class;
    bool GlobalInstance;
};

inline void RegisterClassTable(TJBaseEngine& engine, std::span<const TJClassEntry> table)
{
    for (const TJClassEntry& entry : table)
        engine.RegisterClass(entry.Name, entry.Class, entry.GlobalInstance);
}

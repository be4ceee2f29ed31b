// registry.h - TAutomationRegistry, the ProgID registry: which factory makes the object for a name.
//
// The embedder owns a registry and hands it to its engines through their host services, so each engine sees the
// servers its host chose: the programs register the download-manager adapter, tests a recording server. ProgIDs
// are matched without regard to case, as the platform does.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "automation/dispatch.h"

// Makes a new object (or hands out a shared one); a failure code when it cannot.
using TAutomationFactory = std::function<THResult(TJRef<IAutoDispatch>& object)>;

class TAutomationRegistry
{
public:
    // Adds a ProgID, or replaces the factory of one already known.
    void Register(std::string_view prog_id, TAutomationFactory factory);
    bool IsRegistered(std::string_view prog_id) const;
    // Creates the object of a ProgID: kClassNotRegistered for an unknown name, the factory's code otherwise.
    THResult Create(std::string_view prog_id, TJRef<IAutoDispatch>& object) const;

private:
    struct TEntry {
        std::string ProgId;
        TAutomationFactory Factory;
    };
    const TEntry* Find(std::string_view prog_id) const;
    std::vector<TEntry> m_Entries;
};

// registry.cpp - the ProgID registry.
#include "automation/registry.h"

#include <strings.h>

namespace {

bool SameName(std::string_view a, std::string_view b)
{
    // Lengths are compared first, so strncasecmp never reads past the end of either view, and the
    // views need not end in a NUL.
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace

const TAutomationRegistry::TEntry* TAutomationRegistry::Find(std::string_view prog_id) const
{
    for (const TEntry& entry : m_Entries)
        if (SameName(entry.ProgId, prog_id))
            return &entry;
    return nullptr;
}

void TAutomationRegistry::Register(std::string_view prog_id, TAutomationFactory factory)
{
    for (TEntry& entry : m_Entries)
        if (SameName(entry.ProgId, prog_id)) {
            // The entry keeps the spelling it was first registered with and only its factory
            // changes, so each name appears at most once.
            entry.Factory = std::move(factory);
            return;
        }
    m_Entries.push_back(TEntry{std::string(prog_id), std::move(factory)});
}

bool TAutomationRegistry::IsRegistered(std::string_view prog_id) const { return Find(prog_id) != nullptr; }

THResult TAutomationRegistry::Create(std::string_view prog_id, TJRef<IAutoDispatch>& object) const
{
    // Cleared first, so a caller never keeps an earlier object when the call fails.
    object = TJRef<IAutoDispatch>();
    const TEntry* entry = Find(prog_id);
    if (!entry || !entry->Factory)
        return HR::kClassNotRegistered;
    THResult hr = entry->Factory(object);
    // A factory that reports success without an object becomes kFail, so a successful Create
    // always yields a non-null object.
    if (Succeeded(hr) && !object)
        return HR::kFail;
    return hr;
}

// dispatch.cpp - type information of automation interfaces.
#include "automation/dispatch.h"

// A linear search in declaration order, so when two members share a dispid, the first one's name
// is returned.
bool TTypeInfo::GetDocumentation(int32_t dispid, std::string& name) const
{
    for (const TMemberDesc& member : m_Members)
        if (member.DispId == dispid) {
            name = member.Name;
            return true;
        }
    return false;
}

std::vector<std::string> TTypeInfo::PropertyNames() const
{
    std::vector<std::string> names;
    for (const TMemberDesc& member : m_Members)
        if (member.Kind == TMemberKind::Property)
            names.push_back(member.Name);
    return names;
}

// Searches only the interfaces added with AddLibraryInterface, skipping null entries, so this
// interface matches itself only if it was added too; ids are compared exactly.
std::shared_ptr<const TTypeInfo> TTypeInfo::GetTypeInfoOfGuid(std::string_view iid) const
{
    for (const auto& info : m_Library)
        if (info && info->Iid() == iid)
            return info;
    return nullptr;
}

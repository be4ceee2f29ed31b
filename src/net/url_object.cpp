// url_object.cpp - the script class "URL": the parts of an address as properties, and link resolution.
#include "net/url_object.h"

#include "core/args.h"

namespace {

using C = TJURLInfoObject;

// expand is the one script method here; MethodTable chains this table onto TJObject's own methods.
constexpr TJMethodEntry<TJURLInfoObject> kUrlMethods[] = {
    {"expand", &C::M_expand},
};

// Builds a string property that reads and writes only the TUrlInfo field named by the member
// pointer, so no other field changes on write.
template <std::string TUrlInfo::*Field>
constexpr TJPropertyEntry FieldProperty(std::string_view name)
{
    return StringProperty<&C::GetField<Field>, &C::SetField<Field>>(name);
}

// Several names share one accessor: url, uri and href rebuild the address on read and split it
// again on write, while host joins host and port and hostname is the host field alone.
constexpr TJPropertyEntry kUrlProperties[] = {
    StringProperty<&C::GetUrl, &C::SetUrl>("url"),
    StringProperty<&C::GetUrl, &C::SetUrl>("uri"),
    StringProperty<&C::GetUrl, &C::SetUrl>("href"),
    FieldProperty<&TUrlInfo::Protocol>("protocol"),
    FieldProperty<&TUrlInfo::Protocol>("scheme"),
    FieldProperty<&TUrlInfo::UserId>("username"),
    FieldProperty<&TUrlInfo::UserId>("user"),
    FieldProperty<&TUrlInfo::UserId>("userid"),
    FieldProperty<&TUrlInfo::Password>("password"),
    FieldProperty<&TUrlInfo::Password>("pass"),
    StringProperty<&C::GetHost, &C::SetHost>("host"),
    FieldProperty<&TUrlInfo::Host>("hostname"),
    FieldProperty<&TUrlInfo::Port>("port"),
    FieldProperty<&TUrlInfo::Path>("path"),
    FieldProperty<&TUrlInfo::DirPart>("directory"),
    FieldProperty<&TUrlInfo::DirPart>("dir"),
    FieldProperty<&TUrlInfo::FileName>("filename"),
    FieldProperty<&TUrlInfo::Query>("query"),
    FieldProperty<&TUrlInfo::Query>("search"),
};

} // namespace

TJURLInfoObject::TJURLInfoObject(TJBaseEngine* engine) : TJObject(engine) { SetScriptClassName("URL"); }

void TJURLInfoObject::Construct(TJValueList* args)
{
    // Without an argument m_Info stays as default-constructed.
    if (HasArg(args, 0))
        m_Info = ParseUrl(ArgString(args, 0));
}

const TJMethodTable* TJURLInfoObject::MethodTable() const
{
    static const TJMethodTable table(kUrlMethods, TJObject::MethodTable(), TJMethodTable::kDirectCalls);
    return &table;
}

const TJPropertyTable* TJURLInfoObject::PublishedProperties() const
{
    static const TJPropertyTable table(kUrlProperties, TJObject::PublishedProperties());
    return &table;
}

// Returns the kept text m_Info.Url, not the address GetUrl rebuilds from the fields.
std::string TJURLInfoObject::ToString(const TJValue*) { return m_Info.Url; }

std::string TJURLInfoObject::GetHost() const
{
    // Host "example.org" with port "8080" gives "example.org:8080"; an empty port gives
    // "example.org".
    if (m_Info.Port.empty())
        return m_Info.Host;
    return m_Info.Host + ":" + m_Info.Port;
}

void TJURLInfoObject::SetHost(const std::string& text)
{
    // Splits at the first colon: "h:8080" sets host "h" and port "8080", "h:" empties the port,
    // and text with no colon leaves the port as it was.
    size_t colon = text.find(':');
    if (colon == std::string::npos) {
        m_Info.Host = text;
        return;
    }
    m_Info.Host = text.substr(0, colon);
    m_Info.Port = text.substr(colon + 1);
}

void TJURLInfoObject::M_expand(TJValueList* args, TJValue& result)
{
    // Without an argument there is no link to resolve, so the kept address text comes back
    // unchanged.
    if (!HasArg(args, 0)) {
        result.SetString(m_Info.Url);
        return;
    }
    // Made again only when the kept text differs from the base it was built from, so repeated
    // calls on one address reuse it.
    if (!m_LinkBase || m_LinkBase->Base() != m_Info.Url)
        m_LinkBase.emplace(m_Info.Url);
    const TJValue& link = (*args)[0];
    if (link.IsString()) // read in place: the link is not copied on its way in
        result.SetString(m_LinkBase->Expand(link.Text()));
    else
        result.SetString(m_LinkBase->Expand(ArgString(args, 0)));
}

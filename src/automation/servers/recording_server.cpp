// recording_server.cpp - the recording test server.
#include "automation/servers/recording_server.h"

#include <strings.h>

namespace {

// These identifiers are reported for the events interface (by the connection point and in the type
// info) and for the server's own type info.
constexpr const char* kEventsIid = "{recording-events}";
constexpr const char* kServerIid = "{recording-server}";

// Compares case-insensitively after checking the lengths. strncasecmp with the size is used
// because a string_view need not end in a NUL.
bool SameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Joins the flag names with '|'. For example, kDispatchMethod|kDispatchPropertyGet gives
// "METHOD|PROPERTYGET". Other bits are ignored, and no known bit gives an empty string.
std::string FlagsText(uint16_t flags)
{
    std::string out;
    auto add = [&](uint16_t bit, const char* name) {
        if (flags & bit) {
            if (!out.empty())
                out += '|';
            out += name;
        }
    };
    add(kDispatchMethod, "METHOD");
    add(kDispatchPropertyGet, "PROPERTYGET");
    add(kDispatchPropertyPut, "PROPERTYPUT");
    return out;
}

// Walks its own vector of items, copied from the server when the enumeration member was read, so
// later SetItems calls do not change it.
class TItemEnumerator final : public TAutoObject<IEnumVariant>
{
public:
    explicit TItemEnumerator(std::vector<TVariant> items) : m_Items(std::move(items)) {}
    // Hands out up to count items from the cursor. With 3 items, Next(2) gives 2 items and kOk,
    // then 1 item and kFalse, then 0 items and kFalse until Reset.
    THResult Next(uint32_t count, std::vector<TVariant>& items) override
    {
        items.clear();
        while (items.size() < count && m_Next < m_Items.size())
            items.push_back(m_Items[m_Next++]);
        return items.size() == count ? HR::kOk : HR::kFalse;
    }
    THResult Reset() override
    {
        m_Next = 0;
        return HR::kOk;
    }

private:
    std::vector<TVariant> m_Items;
    size_t m_Next = 0;
};

} // namespace

// Keeps the advised sinks by cookie, and the TJRef values keep each sink alive until Unadvise.
// m_Sinks is public so that the server can count and walk the sinks.
class TRecordingServer::TConnectionPoint final : public TAutoObject<IConnectionPoint>
{
public:
    THResult GetConnectionInterface(std::string& iid) override
    {
        iid = kEventsIid;
        return HR::kOk;
    }
    THResult Advise(IAutoDispatch* sink, uint32_t& cookie) override
    {
        if (!sink)
            return HR::kFail;
        // Cookies start at 1 and only increase, so this point never hands out a removed cookie
        // again.
        cookie = ++m_LastCookie;
        m_Sinks[cookie] = sink;
        return HR::kOk;
    }
    // An unknown or already removed cookie answers kNoConnection.
    THResult Unadvise(uint32_t cookie) override { return m_Sinks.erase(cookie) ? HR::kOk : HR::kNoConnection; }
    std::map<uint32_t, TJRef<IAutoDispatch>> m_Sinks;

private:
    uint32_t m_LastCookie = 0;
};

TRecordingServer::TRecordingServer() : m_Events(new TConnectionPoint) {}

TRecordingServer::~TRecordingServer() = default;

// Dispids come from one counter that starts at 1, in the order members are added.
void TRecordingServer::AddMethod(std::string name, TVariant result, THResult answer, int32_t count)
{
    m_Members.push_back(TMember{std::move(name), NextDispId(), TMemberKind::Method, std::move(result), answer, count});
}

void TRecordingServer::AddProperty(std::string name, TVariant value, int32_t dispid)
{
    // An explicit dispid, such as 0 for the default member, does not advance the counter.
    if (dispid == kDispIdUnknown)
        dispid = NextDispId();
    m_Members.push_back(TMember{std::move(name), dispid, TMemberKind::Property, std::move(value)});
}

void TRecordingServer::AddEvent(std::string name)
{
    m_Members.push_back(TMember{std::move(name), NextDispId(), TMemberKind::Event, TVariant()});
}

void TRecordingServer::SetItems(std::vector<TVariant> items)
{
    m_Items = std::move(items);
    m_HasItems = true;
}

// Events are skipped, so invoking an event's dispid is treated like an unknown member. If several
// members share a dispid, the first one wins.
TRecordingServer::TMember* TRecordingServer::FindMember(int32_t dispid)
{
    for (TMember& member : m_Members)
        if (member.DispId == dispid && member.Kind != TMemberKind::Event)
            return &member;
    return nullptr;
}

// Unlike the dispid lookup, this one also finds events. If two members share a name, the first one
// added wins.
const TRecordingServer::TMember* TRecordingServer::FindMember(std::string_view name) const
{
    for (const TMember& member : m_Members)
        if (SameName(member.Name, name))
            return &member;
    return nullptr;
}

std::string TRecordingServer::Describe(const TCall& call)
{
    std::string line = call.Name + " " + FlagsText(call.Flags) + "(";
    for (size_t i = 0; i < call.Args.size(); ++i) {
        if (i)
            line += ", ";
        line += call.Args[i].Describe();
    }
    line += ')';
    if (!call.Named.empty()) {
        line += " named(";
        for (size_t i = 0; i < call.Named.size(); ++i) {
            if (i)
                line += ", ";
            line += std::to_string(call.Named[i]);
        }
        line += ')';
    }
    return line;
}

std::vector<std::string> TRecordingServer::Log() const
{
    std::vector<std::string> lines;
    for (const TCall& call : m_Calls)
        lines.push_back(Describe(call));
    return lines;
}

int32_t TRecordingServer::LookupCount(std::string_view name) const
{
    auto found = m_Lookups.find(std::string(name));
    return found == m_Lookups.end() ? 0 : found->second;
}

TVariant TRecordingServer::PropertyValue(std::string_view name) const
{
    const TMember* member = FindMember(name);
    return member ? member->Value : TVariant();
}

int32_t TRecordingServer::AdviseCount() const { return static_cast<int32_t>(m_Events->m_Sinks.size()); }

// An unknown event name is still raised, with kDispIdUnknown as the dispid.
void TRecordingServer::RaiseEvent(std::string_view name, const std::vector<TVariant>& args)
{
    const TMember* member = FindMember(name);
    int32_t dispid = member ? member->DispId : kDispIdUnknown;
    // A sink may unadvise while it handles the event: work on a copy of the list.
    std::vector<TJRef<IAutoDispatch>> sinks;
    for (auto& [cookie, sink] : m_Events->m_Sinks)
        sinks.push_back(sink);
    for (TJRef<IAutoDispatch>& sink : sinks) {
        TDispParams params;
        // The order is reversed because dispatch parameters hold the last script argument first,
        // while args arrives in script order.
        params.Args.assign(args.rbegin(), args.rend());
        sink->Invoke(dispid, kDispatchMethod, params, nullptr, nullptr);
    }
}

THResult TRecordingServer::GetIDsOfNames(std::string_view name, int32_t& dispid)
{
    // Every lookup is counted, including names that are unknown or that belong to events.
    ++m_Lookups[std::string(name)];
    const TMember* member = FindMember(name);
    if (!member || member->Kind == TMemberKind::Event)
        return HR::kUnknownName;
    dispid = member->DispId;
    return HR::kOk;
}

THResult TRecordingServer::Invoke(int32_t dispid, uint16_t flags, TDispParams& params, TVariant* result,
                                  TExcepInfo* excep)
{
    TMember* member = FindMember(dispid);
    // Every call is logged before any check, including calls that fail. An unknown dispid is
    // logged by its number, and the enumeration member as "_NewEnum".
    m_Calls.push_back(TCall{member ? member->Name : dispid == kDispIdNewEnum ? "_NewEnum" : std::to_string(dispid),
                            dispid, flags, params.Args, params.Named});
    if (m_OnCall) {
        TCall call = m_Calls.back(); // the handler may call again and so move the log
        m_OnCall(call);
    }
    // The result is emptied first, so a failing call leaves no stale value in it.
    if (result)
        *result = TVariant();
    if (dispid == kDispIdNewEnum) {
        // The enumeration member answers only a property read, and only after SetItems has been
        // called.
        if (!m_HasItems || !(flags & kDispatchPropertyGet))
            return HR::kMemberNotFound;
        if (result)
            *result = TVariant::Unknown(new TItemEnumerator(m_Items));
        return HR::kOk;
    }
    if (!member)
        return HR::kMemberNotFound;
    if (member->Kind == TMemberKind::Method) {
        // A method accepts a call or a property write; a plain property read fails.
        if (!(flags & (kDispatchMethod | kDispatchPropertyPut)))
            return HR::kMemberNotFound;
        if (member->Count != kAnyCount && static_cast<int32_t>(params.Args.size()) != member->Count)
            return HR::kBadParamCount;
        // A configured failure code is answered together with a description naming the member, and
        // no result is stored.
        if (Failed(member->Answer)) {
            if (excep)
                excep->Description = member->Name + " failed";
            return member->Answer;
        }
        if (result)
            *result = member->Value;
        return HR::kOk;
    }
    if (flags & kDispatchPropertyPut) {
        // A write must carry exactly one named argument, kDispIdPropertyPut. Args[0] is then the
        // assigned value, because the last script argument comes first.
        bool named_put = params.Named.size() == 1 && params.Named[0] == kDispIdPropertyPut;
        if (m_RefusePuts || !named_put || params.Args.empty())
            return HR::kMemberNotFound;
        member->Value = params.Args[0];
        return HR::kOk;
    }
    // A read answers the stored value, whatever arguments came with it.
    if (result)
        *result = member->Value;
    return HR::kOk;
}

THResult TRecordingServer::GetTypeInfo(std::shared_ptr<const TTypeInfo>& info)
{
    // The type info is built afresh on each call. Events go into a separate library interface
    // under the events identifier, and all other members under the server's identifier.
    std::vector<TMemberDesc> own, events;
    for (const TMember& member : m_Members)
        (member.Kind == TMemberKind::Event ? events : own).push_back(TMemberDesc{member.DispId, member.Name, member.Kind});
    auto server = std::make_shared<TTypeInfo>(kServerIid, std::move(own));
    server->AddLibraryInterface(std::make_shared<TTypeInfo>(kEventsIid, std::move(events)));
    info = server;
    return HR::kOk;
}

IConnectionPointContainer* TRecordingServer::AsConnectionPointContainer() { return this; }

THResult TRecordingServer::EnumConnectionPoints(std::vector<TJRef<IConnectionPoint>>& points)
{
    points.clear();
    // The events point is the only connection point.
    points.push_back(TJRef<IConnectionPoint>(m_Events.Get()));
    return HR::kOk;
}

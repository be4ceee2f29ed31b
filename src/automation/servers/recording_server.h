// recording_server.h - TRecordingServer, an automation object that records every call and answers as told.
//
// Tests register it under a ProgID and drive it from scripts: every invoke is logged with its member, flags,
// arguments (in the order the call passed them, element 0 first) and named arguments, and every name lookup is
// counted. What it answers is set up beforehand: methods (with a result, a failure code, or a required argument
// count), properties (read and written; a write keeps the last argument), events raised on request through its
// connection point, and a collection answered to the enumeration member.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "automation/dispatch.h"

class TRecordingServer final : public TAutoObject<IAutoDispatch>, public IConnectionPointContainer
{
public:
    static constexpr int32_t kAnyCount = -1;
    struct TCall {
        std::string Name;
        int32_t DispId;
        uint16_t Flags;
        std::vector<TVariant> Args; // element 0 first: the last script argument
        std::vector<int32_t> Named;
    };

    TRecordingServer();
    ~TRecordingServer() override;

    // ---- Set-up ----
    // A method: calls answer the result, or fail with the code; a property read of it fails as the platform's
    // does for a method, a property write with arguments (`o.m(1) = x`) is taken. With a count, calls with another number of arguments fail with kBadParamCount.
    void AddMethod(std::string name, TVariant result = TVariant(), THResult answer = HR::kOk,
                   int32_t count = kAnyCount);
    // A property; dispid 0 makes it the default member. A read answers the value (whatever the arguments); a
    // write stores its last argument.
    void AddProperty(std::string name, TVariant value, int32_t dispid = kDispIdUnknown);
    void AddEvent(std::string name);
    // Answers the enumeration member with an enumerator over the items.
    void SetItems(std::vector<TVariant> items);
    // Called after each call is logged, before it is answered (a test raises events from here, say).
    void SetOnCall(std::function<void(const TCall& call)> handler) { m_OnCall = std::move(handler); }
    // Makes every property write fail.
    void SetRefusePuts(bool refuse) { m_RefusePuts = refuse; }

    // ---- What happened ----
    const std::vector<TCall>& Calls() const { return m_Calls; }
    // Forgets the calls. The log holds the arguments, so one that passed the server itself keeps it alive until
    // its log is cleared: a test that passes the server to itself clears the log when done.
    void ClearCalls() { m_Calls.clear(); }
    // One line per call: `Name FLAGS(args) named(ids)`, e.g. `AddUrl METHOD|PROPERTYGET(I4 1, BSTR "a")`.
    std::vector<std::string> Log() const;
    static std::string Describe(const TCall& call);
    int32_t LookupCount(std::string_view name) const;
    TVariant PropertyValue(std::string_view name) const;
    // Raises an event at every advised sink; the arguments in script order.
    void RaiseEvent(std::string_view name, const std::vector<TVariant>& args);
    int32_t AdviseCount() const;

    // ---- IAutoDispatch ----
    THResult GetIDsOfNames(std::string_view name, int32_t& dispid) override;
    THResult Invoke(int32_t dispid, uint16_t flags, TDispParams& params, TVariant* result,
                    TExcepInfo* excep) override;
    THResult GetTypeInfo(std::shared_ptr<const TTypeInfo>& info) override;
    IConnectionPointContainer* AsConnectionPointContainer() override;

    // ---- IConnectionPointContainer ----
    THResult EnumConnectionPoints(std::vector<TJRef<IConnectionPoint>>& points) override;

private:
    struct TMember {
        std::string Name;
        int32_t DispId;
        TMemberKind Kind;
        TVariant Value;
        THResult Answer = HR::kOk;
        int32_t Count = kAnyCount;
    };
    TMember* FindMember(int32_t dispid);
    const TMember* FindMember(std::string_view name) const;
    int32_t NextDispId() { return m_NextDispId++; }

    std::vector<TMember> m_Members;
    std::vector<TCall> m_Calls;
    std::map<std::string, int32_t> m_Lookups;
    std::vector<TVariant> m_Items;
    bool m_HasItems = false;
    bool m_RefusePuts = false;
    std::function<void(const TCall&)> m_OnCall;
    int32_t m_NextDispId = 1;
    class TConnectionPoint;
    TJRef<TConnectionPoint> m_Events;
};

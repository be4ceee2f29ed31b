// activex_object.h - TJActiveXObject, the script face of an automation object ("ActiveXObject").
//
// Scripts reach an automation server through late binding: a member read looks the name up (once; the number is
// kept in the name cache) and tries it as a property read; when the server refuses, the name is taken to be a
// method, and a dispatch-method function value is stored as a member under it, so the next read returns it
// without asking the server again. Calls of those functions come back through the engine's automation call
// (CallActiveXMethod below). Member writes are property writes; a subscript read calls the default member,
// or, on a collection object that a property read of another object gave, that property with the subscript as its
// argument (`obj.Items[3]` becomes `Items("3")` on obj).
//
// Ownership. The object holds a counted reference to its dispatch and to the parent's dispatch. Bound events hold
// a connection record per connection point; the sink it advised refers back to this object without a count and is
// told to forget it before this object lets go of the connection, so a late event never reaches a dead object.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "automation/dispatch.h"
#include "core/function.h"
#include "core/object.h"

class TJEventSink;

class TJActiveXObject : public TJObject
{
public:
    explicit TJActiveXObject(TJBaseEngine* engine);
    ~TJActiveXObject() override;

    void Construct(TJValueList* args) override;
    const TJPropertyTable* PublishedProperties() const override;
    void GetMember(std::string_view name, bool subscript, TJValue& value, TJValueList* extra) override;
    void SetMember(std::string_view name, const TJValue& value, TJValueList* extra, bool subscript) override;
    void GetPropertyNames(std::vector<std::string>& list) override;
    void ClearMembers() override;

    IAutoDispatch* Dispatch() const { return m_Dispatch.Get(); }
    void SetDispatch(IAutoDispatch* dispatch);
    // Binds the server's events to the script functions prefix + event name; a failure is a platform error.
    void BindEvents(const std::string& prefix);
    // Forgets every connection; failures of the server are ignored.
    void DisconnectEvents();
    const std::string& EventPrefix() const { return m_EventPrefix; }

    // Published property disp.
    bool GetDisp(TJValue& value);
    bool SetDisp(const TJValue& value);

private:
    int32_t LookUp(std::string_view name);
    void Reset();

    struct TConnection {
        TJRef<IConnectionPoint> Point;
        uint32_t Cookie;
        TJRef<TJEventSink> Sink;
    };
    std::unordered_map<std::string, int32_t> m_NameCache;
    TJRef<IAutoDispatch> m_Dispatch;
    TJRef<IAutoDispatch> m_ParentDispatch;
    int32_t m_ParentDispId = -1;
    std::string m_EventPrefix;
    std::vector<TConnection> m_Connections;
};

// The engine's automation call: invokes a dispatch method with the arguments and converts its result.
void CallActiveXMethod(TJBaseEngine& engine, IJFunction& function, TJValueList* args, TJValue& result);


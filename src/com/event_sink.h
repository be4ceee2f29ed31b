// event_sink.h - TJEventSink, the dispatch object a server calls for each of its events.
//
// The sink is a counted automation object, not a script object. It knows the event interface's type information
// (to name each event) and, without a count, the ActiveXObject whose script functions receive the events. The
// owner tells the sink to forget it before it disconnects; from then on events are answered S_FALSE and dropped.
#pragma once

#include <memory>

#include "automation/dispatch.h"

class TJActiveXObject;

class TJEventSink final : public TAutoObject<IAutoDispatch>
{
public:
    TJEventSink(TJActiveXObject* owner, std::shared_ptr<const TTypeInfo> events);
    void ForgetOwner() { m_Owner = nullptr; }

    THResult GetIDsOfNames(std::string_view name, int32_t& dispid) override;
    THResult Invoke(int32_t dispid, uint16_t flags, TDispParams& params, TVariant* result,
                    TExcepInfo* excep) override;

private:
    TJActiveXObject* m_Owner;
    std::shared_ptr<const TTypeInfo> m_Events;
};

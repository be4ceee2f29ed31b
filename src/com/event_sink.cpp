// event_sink.cpp - delivering a server's events to script functions.
#include "com/event_sink.h"

#include "automation/conversions.h"
#include "com/activex_object.h"
#include "core/events.h"
#include "core/object_ref.h"
#include "core/value_list.h"

TJEventSink::TJEventSink(TJActiveXObject* owner, std::shared_ptr<const TTypeInfo> events)
    : m_Owner(owner), m_Events(std::move(events))
{
}

THResult TJEventSink::GetIDsOfNames(std::string_view, int32_t&) { return HR::kNotImpl; }

THResult TJEventSink::Invoke(int32_t dispid, uint16_t, TDispParams& params, TVariant* result, TExcepInfo*)
{
    if (result)
        *result = TVariant();
    if (!m_Owner || !m_Events)
        return HR::kFalse;
    std::string name;
    if (!m_Events->GetDocumentation(dispid, name) || name.empty())
        return HR::kFalse;
    // Keep this sink alive while the handler runs: it may disconnect the events and so drop the last reference.
    TJRef<TJEventSink> hold(this);
    TJActiveXObject* owner = m_Owner;
    TJValueList args;
    for (auto item = params.Args.rbegin(); item != params.Args.rend(); ++item)
        args.Add(VariantToValue(*item, owner->Engine()));
    FireEvent(*owner, owner->EventPrefix(), name, &args);
    return HR::kOk;
}

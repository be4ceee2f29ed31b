// function.cpp - the function implementation.
#include "core/function.h"

#include "core/errors.h"
#include "core/scope.h"

TJFunctionImpl::TJFunctionImpl() = default;

TJFunctionImpl::~TJFunctionImpl() = default;

// Made on first use, so even the non-const getters for automation and DLL parts allocate it.
TJFunctionImpl::TExtra& TJFunctionImpl::Extra()
{
    if (!m_Extra)
        m_Extra = std::make_unique<TExtra>();
    return *m_Extra;
}

void TJFunctionImpl::GetData(TJFunctionData& data) const
{
    data.Name = m_Data.Name;
    data.FuncType = m_Data.FuncType;
    data.Parameters = m_Data.Parameters;
    data.CallMode = m_Data.CallMode;
    data.SymbolTable = m_Data.SymbolTable;
    // Without a TExtra the defaults are copied, so GetData never allocates one.
    data.ActiveXMethod = m_Extra ? m_Extra->ActiveXMethod : TJActiveXMethod();
    data.DynaDeclare = m_Extra ? m_Extra->DynaDeclare : TDynaDeclare();
    data.Handler = m_Data.Handler;
    data.Data = m_Data.Data;
    data.Code = m_Data.Code;
}

// The notifier is made on the first non-null link, with ObjectFreed as its callback.
void TJFunctionImpl::Link(TJObject* object)
{
    if (!object)
        return;
    if (!m_Notifier)
        m_Notifier = std::make_unique<TJNotifier<TJFunctionImpl>>(this, &TJFunctionImpl::ObjectFreed);
    m_Notifier->LinkFreeNotification(object);
}

void TJFunctionImpl::Unlink(TJObject* object)
{
    if (object && m_Notifier)
        m_Notifier->UnlinkFreeNotification(object);
}

// Clears the owner, the bound object, or both when they are one object, as they are after
// NewNativeMethod.
void TJFunctionImpl::ObjectFreed(TJNotify* freed)
{
    if (m_Owner && static_cast<TJNotify*>(m_Owner) == freed)
        m_Owner = nullptr;
    if (m_Data.Data && static_cast<TJNotify*>(m_Data.Data) == freed)
        m_Data.Data = nullptr;
}

void TJFunctionImpl::SetClosureTable(TJLocalSymbolTable* table)
{
    // Resetting to the table already held would free the table being set.
    if (table == m_ClosureTable.get())
        return;
    m_ClosureTable.reset(table);
}

void TJFunctionImpl::SetMethod(TJNativeHandler handler, TJObject* data)
{
    Link(data);
    Unlink(m_Data.Data);
    m_Data.Handler = handler;
    m_Data.Data = data;
}

void TJFunctionImpl::SetOwner(TJObject* owner)
{
    Link(owner);
    Unlink(m_Owner);
    m_Owner = owner;
}

void TJFunctionImpl::Assign(IJFunction* other)
{
    if (!other || other == this)
        return;
    TJFunctionData data;
    other->GetData(data);
    // A TExtra is made only when the other carries an automation or DLL part that differs from the
    // defaults. It is also used when this one already has a TExtra, whose old values must be
    // overwritten.
    if (data.ActiveXMethod.Dispatch || data.ActiveXMethod.DispId || data.ActiveXMethod.InvokeKind != ikMethod ||
        data.DynaDeclare.Entry || !data.DynaDeclare.ArgTypes.empty() || !data.DynaDeclare.CallConv.empty() ||
        !data.DynaDeclare.ResultType.empty() || m_Extra) {
        Extra().ActiveXMethod = std::move(data.ActiveXMethod);
        Extra().DynaDeclare = std::move(data.DynaDeclare);
    }
    TJObject* bound = data.Data;
    m_Data.Name = std::move(data.Name);
    m_Data.FuncType = data.FuncType;
    m_Data.CallMode = data.CallMode;
    m_Data.Parameters = data.Parameters;
    m_Data.SymbolTable = data.SymbolTable;
    m_Data.Code = data.Code;
    m_Data.Handler = data.Handler;
    // SetMethod links the new bound object and unlinks the old one, so ObjectFreed keeps watching
    // the right object.
    SetMethod(m_Data.Handler, bound);
    SetOwner(other->GetOwner());
    // The other keeps its own table; this one gets a parentless table of its own when it has none,
    // and the variables are imported into it.
    if (TJLocalSymbolTable* theirs = other->GetClosureTable()) {
        if (!m_ClosureTable)
            m_ClosureTable = std::make_unique<TJLocalSymbolTable>(nullptr);
        m_ClosureTable->ImportFrom(*theirs);
    }
}

void TJFunctionImpl::InvokeNative(TJValueList* args, TJValue& result)
{
    // This is also raised when the bound object has died, because ObjectFreed and ForgetObject set
    // Data to null.
    if (m_Data.FuncType != ftNativeMethod || !m_Data.Handler || !m_Data.Data)
        RaiseScriptError(ErrorKind::kCallError, "not support function type");
    TJObject* object = m_Data.Data;
    (object->*m_Data.Handler)(args, result);
}

// No link is made here, unlike SetMethod and SetOwner, so no notifier is created.
void TJFunctionImpl::BindNative(std::string_view name, TJNativeHandler handler, TJObject* object)
{
    m_Data.Name.assign(name);
    m_Data.FuncType = ftNativeMethod;
    m_Data.Handler = handler;
    m_Data.Data = object;
    m_Owner = object;
}

void TJFunctionImpl::ForgetObject(TJObject* object)
{
    if (m_Owner == object)
        m_Owner = nullptr;
    if (m_Data.Data == object)
        m_Data.Data = nullptr;
}

// TJRef's constructor raises the count from 0 to 1, so the result holds the only reference.
TJFunctionRef NewFunction() { return TJFunctionRef(new TJFunctionImpl()); }

TJFunctionRef NewNativeMethod(std::string_view name, TJNativeHandler handler, TJObject* object)
{
    TJFunctionRef f = NewFunction();
    f->SetName(std::string(name));
    f->SetFuncType(ftNativeMethod);
    f->SetMethod(handler, object);
    // The same object is linked a second time, now as the owner.
    f->SetOwner(object);
    return f;
}

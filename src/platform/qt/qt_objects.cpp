// qt_objects.cpp - the object protocol of the Qt backend: handles, creation and destruction, members by name
// through the catalogue, events to the sink, the wait for events.
#include "platform/qt/qt_backend.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QMetaProperty>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <strings.h>

#include "platform/qt/qt_catalogue.h"
#include "platform/qt/qt_values.h"

namespace {

// Only ASCII A–Z is lowered; other bytes, UTF-8 sequences included, are copied as they are.
// Connected and Contexts are keyed by this form, so event names match in any case.
std::string Lower(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return lower;
}

// A Qt property under Qt's own name, matched in any case.
int FindMetaProperty(const QObject* object, std::string_view name)
{
    const QMetaObject* meta = object->metaObject();
    QString wanted = QString::fromUtf8(name.data(), static_cast<int>(name.size()));
    // propertyCount covers the superclasses' properties too, so inherited Qt properties are found.
    // The first case-insensitive match wins.
    for (int i = 0; i < meta->propertyCount(); ++i)
        if (QString::compare(QLatin1String(meta->property(i).name()), wanted, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Only bool, integer, floating and string or string-list variants convert. Any other type gives
// false, which Get reports as kNoMember.
bool FromVariant(const QVariant& variant, TWidgetValue& value)
{
    switch (static_cast<QMetaType::Type>(variant.type())) {
    case QMetaType::Bool:
        value = variant.toBool();
        return true;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        value = static_cast<int64_t>(variant.toLongLong());
        return true;
    case QMetaType::Double:
    case QMetaType::Float:
        value = variant.toDouble();
        return true;
    case QMetaType::QString:
        value = ToUtf8(variant.toString());
        return true;
    case QMetaType::QStringList:
        value = FromQt(variant.toStringList());
        return true;
    default:
        return false;
    }
}

bool ToVariant(const TWidgetValue& value, QVariant& variant)
{
    // Alternatives are checked in this order. Any other alternative, for example monostate, fails,
    // and Set then returns kBadValue. Conversion to the property's own type is left to
    // QMetaProperty::write.
    if (const bool* b = std::get_if<bool>(&value))
        variant = *b;
    else if (const int64_t* n = std::get_if<int64_t>(&value))
        variant = static_cast<qlonglong>(*n);
    else if (const double* d = std::get_if<double>(&value))
        variant = *d;
    else if (const std::string* s = std::get_if<std::string>(&value))
        variant = FromUtf8(*s);
    else if (const auto* lines = std::get_if<std::vector<std::string>>(&value))
        variant = ToQt(*lines);
    else
        return false;
    return true;
}

} // namespace

// ---- Classes ----

const TWidgetClassInfo* TQtBackend::DescribeClass(std::string_view class_name)
{
    const TQtClass* cls = FindCatalogueClass(class_name);
    if (!cls)
        return nullptr;
    // Descriptions are cached under the catalogue's spelling of the name. So "tbutton" and
    // "TButton" return the same cached info.
    auto found = m_Infos.find(std::string_view(cls->Name));
    if (found != m_Infos.end())
        return &found->second;
    TWidgetClassInfo info;
    info.Name = cls->Name;
    info.Base = cls->Base ? cls->Base : "";
    std::vector<const TQtClass*> chain;
    // The chain is built root first, so derived rows overwrite base rows. A property declared by
    // both keeps the base's position but takes the derived row's type and accessors. Events and
    // methods keep only their first occurrence.
    for (const TQtClass* c = cls; c; c = c->BaseClass)
        chain.insert(chain.begin(), c);
    for (const TQtClass* c : chain) {
        for (const TQtPropertyRow& row : c->Properties) {
            TWidgetProperty property{row.Name, row.Type, row.Get != nullptr, row.Set != nullptr, row.Stored};
            auto same = std::find_if(info.Properties.begin(), info.Properties.end(),
                                     [&](const TWidgetProperty& p) { return strcasecmp(p.Name.c_str(), row.Name) == 0; });
            if (same != info.Properties.end())
                *same = property;
            else
                info.Properties.push_back(property);
        }
        for (const TQtEventRow& row : c->Events)
            if (!info.HasEvent(row.Name))
                info.Events.push_back(row.Name);
        for (const TQtMethodRow& row : c->Methods)
            if (std::find(info.Methods.begin(), info.Methods.end(), row.Name) == info.Methods.end())
                info.Methods.push_back(row.Name);
    }
    return &m_Infos.emplace(std::string(cls->Name), std::move(info)).first->second;
}

const TWidgetClassInfo* TQtBackend::Describe(TWidgetHandle object)
{
    // The result is null both for unknown handles and for entries whose object is already gone,
    // since ClassOfHandle checks the guarded pointer.
    const TQtClass* cls = ClassOfHandle(object);
    return cls ? DescribeClass(cls->Name) : nullptr;
}

// ---- Handles ----

TWidgetHandle TQtBackend::Register(QObject* object, const TQtClass* cls)
{
    // Object is a guarded pointer that reads null after destruction; Raw keeps the address so the
    // m_Handles key can still be erased in Forget. The destroyed connection drops the entry when
    // Qt deletes the object itself, for example together with its parent.
    TWidgetHandle handle = m_NextHandle++;
    TEntry& entry = m_Entries[handle];
    entry.Object = object;
    entry.Raw = object;
    entry.Class = cls;
    m_Handles[object] = handle;
    QObject::connect(object, &QObject::destroyed, [this, handle] { Forgotten(handle); });
    return handle;
}

TWidgetHandle TQtBackend::HandleOf(QObject* object, const char* class_name)
{
    // An unknown object is registered on first sight. Its class comes from class_name or, failing
    // that, from the kClassProperty mark. With no catalogue class it gives 0 and is not
    // registered.
    if (!object)
        return 0;
    auto found = m_Handles.find(object);
    if (found != m_Handles.end())
        return found->second;
    QByteArray marked = object->property(kClassProperty).toByteArray();
    const TQtClass* cls = FindCatalogueClass(class_name ? std::string_view(class_name)
                                                        : std::string_view(marked.constData(), marked.size()));
    return cls ? Register(object, cls) : 0;
}

QObject* TQtBackend::ObjectOf(TWidgetHandle handle) const
{
    auto found = m_Entries.find(handle);
    // A live entry can give null here when its object has been destroyed but the entry is not
    // forgotten yet.
    return found == m_Entries.end() ? nullptr : found->second.Object.data();
}

const TQtClass* TQtBackend::ClassOfHandle(TWidgetHandle handle) const
{
    auto found = m_Entries.find(handle);
    return found == m_Entries.end() || !found->second.Object ? nullptr : found->second.Class;
}

TWidgetHandle TQtBackend::OwnerOf(TWidgetHandle handle) const
{
    auto found = m_Entries.find(handle);
    return found == m_Entries.end() ? 0 : found->second.Owner;
}

const std::vector<TWidgetHandle>* TQtBackend::OwnedBy(TWidgetHandle handle) const
{
    auto found = m_Entries.find(handle);
    return found == m_Entries.end() ? nullptr : &found->second.Owned;
}

void TQtBackend::SetOwner(TWidgetHandle handle, TWidgetHandle owner)
{
    auto found = m_Entries.find(handle);
    // The call does nothing for an unknown handle, an unchanged owner, or self-ownership.
    if (found == m_Entries.end() || found->second.Owner == owner || handle == owner)
        return;
    TEntry& entry = found->second;
    if (entry.Owner) {
        auto old = m_Entries.find(entry.Owner);
        if (old != m_Entries.end())
            std::erase(old->second.Owned, handle);
    }
    // The old owner's list drops the handle before the new owner is looked up. An unknown owner, 0
    // included, leaves the entry with no owner.
    entry.Owner = 0;
    auto next = m_Entries.find(owner);
    if (next == m_Entries.end())
        return;
    entry.Owner = owner;
    next->second.Owned.push_back(handle);
    // A component that is no control goes with its owner's Qt object; controls go with their parent or, being
    // owned, with the owner's destruction (Forget).
    QObject* object = entry.Object.data();
    if (object && !object->isWidgetType())
        object->setParent(next->second.Object.data());
}

bool TQtBackend::MoveOwned(TWidgetHandle handle, int index)
{
    TWidgetHandle owner = OwnerOf(handle);
    auto found = m_Entries.find(owner);
    if (!owner || found == m_Entries.end())
        return false;
    std::vector<TWidgetHandle>& owned = found->second.Owned;
    // Index is the handle's position in the resulting list. For example, owned [4,7,9] with
    // MoveOwned(9,0) gives [9,4,7]; an index at or past the size fails.
    if (index < 0 || index >= static_cast<int>(owned.size()))
        return false;
    std::erase(owned, handle);
    owned.insert(owned.begin() + index, handle);
    return true;
}

QWidget* TQtBackend::Limbo()
{
    // The holder widget has no parent and is made on first use, or made again if the guarded
    // pointer reads null.
    if (!m_Limbo)
        m_Limbo = new QWidget();
    return m_Limbo.data();
}

// ---- Creation and destruction ----

TWidgetHandle TQtBackend::Create(std::string_view class_name, TWidgetHandle owner)
{
    const TQtClass* cls = FindCatalogueClass(class_name);
    // This gives 0 for an unknown class, a class without Make, or an owner handle with no live
    // object. Owner 0 means no owner.
    if (!cls || !cls->Make || (owner && !ObjectOf(owner)))
        return 0;
    QObject* object = cls->Make(*this);
    if (!object)
        return 0;
    TWidgetHandle handle = Register(object, cls);
    if (owner)
        SetOwner(handle, owner);
    return handle;
}

void TQtBackend::Forget(TWidgetHandle handle, std::vector<QPointer<QObject>>& doomed)
{
    auto found = m_Entries.find(handle);
    if (found == m_Entries.end())
        return;
    // The entry leaves the map first, so recursion through owned entries and children cannot come
    // back to it. Forget deletes only connection contexts; owned objects go into doomed for the
    // caller.
    TEntry entry = std::move(found->second);
    m_Entries.erase(found);
    m_Handles.erase(entry.Raw);
    if (entry.Owner) {
        auto owner = m_Entries.find(entry.Owner);
        if (owner != m_Entries.end())
            std::erase(owner->second.Owned, handle);
    }
    // Contexts are Qt children of the object, so once the object is destroyed Qt has already
    // deleted them.
    if (entry.Object)
        for (auto& [name, context] : entry.Contexts)
            delete context;
    // What it owns goes with it, and so do the handles of its children.
    for (TWidgetHandle owned : entry.Owned) {
        auto child = m_Entries.find(owned);
        if (child == m_Entries.end())
            continue;
        // The owner's entry is already out of the map, so clearing Owner spares the child a lookup
        // that would find nothing.
        child->second.Owner = 0;
        doomed.push_back(child->second.Object);
        Forget(owned, doomed);
    }
    if (QObject* object = entry.Object.data()) {
        // findChildren searches recursively. Qt children's handles are forgotten, but their
        // objects are not added to doomed, because they go with their parent. Children already
        // forgotten through an owner are no longer in m_Handles and are skipped.
        for (QObject* child : object->findChildren<QObject*>()) {
            auto known = m_Handles.find(child);
            if (known != m_Handles.end())
                Forget(known->second, doomed);
        }
    }
    // The sink is told after everything below this handle, so descendants are reported before
    // their ancestors.
    if (m_DestroyedSink)
        m_DestroyedSink(handle);
}

void TQtBackend::Forgotten(TWidgetHandle handle)
{
    // This runs from the object's destroyed signal. Only the owned objects collected are deleted,
    // and deferred with deleteLater.
    std::vector<QPointer<QObject>> doomed;
    Forget(handle, doomed);
    for (QPointer<QObject>& object : doomed)
        if (object)
            object->deleteLater();
}

void TQtBackend::Destroy(TWidgetHandle handle)
{
    // m_Dispatching counts the Fire calls in progress. A Destroy from inside a handler defers the
    // deletion, and one outside deletes at once.
    Remove(handle, m_Dispatching > 0);
}

void TQtBackend::DestroyLater(TWidgetHandle handle)
{
    Remove(handle, true);
}

void TQtBackend::Remove(TWidgetHandle handle, bool later)
{
    auto found = m_Entries.find(handle);
    if (found == m_Entries.end())
        return;
    // The pointer is taken before Forget erases the entry and is appended last, so owned objects
    // are hidden and deleted before it. Guarded pointers skip objects already deleted with an
    // earlier parent in the list.
    QPointer<QObject> object = found->second.Object;
    std::vector<QPointer<QObject>> doomed;
    Forget(handle, doomed);
    doomed.push_back(object);
    for (QPointer<QObject>& item : doomed) {
        if (!item)
            continue;
        // Hiding first means a deferred deletion does not leave the widget on screen until the
        // event loop runs.
        if (auto* widget = qobject_cast<QWidget*>(item.data()))
            widget->hide();
        // From inside an event of its own the object is still on the toolkit's stack: it goes once the dispatch
        // is over.
        if (later)
            item->deleteLater();
        else
            delete item.data();
    }
}

// ---- Members ----

TWidgetStatus TQtBackend::Get(TWidgetHandle handle, std::string_view name, TWidgetValue& value)
{
    auto found = m_Entries.find(handle);
    if (found == m_Entries.end() || !found->second.Object)
        return TWidgetStatus::kNoObject;
    QObject* object = found->second.Object.data();
    // A catalogue row, looked up along the class chain, wins over a Qt property of the same name.
    // A row without a getter gives kNoMember, and a failing getter gives kFailed with the reason
    // in m_LastError.
    if (const TQtPropertyRow* row = FindPropertyRow(found->second.Class, name)) {
        if (!row->Get)
            return TWidgetStatus::kNoMember;
        return row->Get(*this, object, value) ? TWidgetStatus::kOk : Fail("cannot read " + std::string(name));
    }
    int index = FindMetaProperty(object, name);
    if (index < 0)
        return TWidgetStatus::kNoMember;
    // A Qt property whose value type FromVariant cannot convert is reported as kNoMember.
    return FromVariant(object->metaObject()->property(index).read(object), value) ? TWidgetStatus::kOk
                                                                                 : TWidgetStatus::kNoMember;
}

TWidgetStatus TQtBackend::Set(TWidgetHandle handle, std::string_view name, const TWidgetValue& value)
{
    auto found = m_Entries.find(handle);
    if (found == m_Entries.end() || !found->second.Object)
        return TWidgetStatus::kNoObject;
    QObject* object = found->second.Object.data();
    // A matching row ends the search even when it has no setter, so a read-only row never falls
    // back to the Qt property.
    if (const TQtPropertyRow* row = FindPropertyRow(found->second.Class, name))
        return row->Set ? row->Set(*this, object, value) : TWidgetStatus::kNoMember;
    int index = FindMetaProperty(object, name);
    if (index < 0)
        return TWidgetStatus::kNoMember;
    QMetaProperty property = object->metaObject()->property(index);
    QVariant variant;
    if (!property.isWritable())
        return TWidgetStatus::kNoMember;
    // kBadValue covers both an unconvertible value and a write that Qt refuses.
    if (!ToVariant(value, variant) || !property.write(object, variant))
        return TWidgetStatus::kBadValue;
    return TWidgetStatus::kOk;
}

TWidgetStatus TQtBackend::Call(TWidgetHandle handle, std::string_view method, std::span<const TWidgetValue> args,
                               TWidgetValue& result)
{
    // Result is cleared first, so every failure leaves monostate. Methods come only from catalogue
    // rows, with no Qt meta fallback.
    result = std::monostate();
    auto found = m_Entries.find(handle);
    if (found == m_Entries.end() || !found->second.Object)
        return TWidgetStatus::kNoObject;
    const TQtMethodRow* row = FindMethodRow(found->second.Class, method);
    if (!row)
        return TWidgetStatus::kNoMember;
    return row->Call(*this, found->second.Object.data(), args, result);
}

TWidgetStatus TQtBackend::Fail(const std::string& message)
{
    // Only the latest message is kept.
    m_LastError = message;
    return TWidgetStatus::kFailed;
}

// ---- Events ----

TWidgetStatus TQtBackend::Connect(TWidgetHandle handle, std::string_view event, bool connected)
{
    auto found = m_Entries.find(handle);
    if (found == m_Entries.end() || !found->second.Object)
        return TWidgetStatus::kNoObject;
    const TQtEventRow* row = FindEventRow(found->second.Class, event);
    if (!row)
        return TWidgetStatus::kNoMember;
    TEntry& entry = found->second;
    // The row's own spelling, lower-cased, is stored, so "onclick" and "OnClick" are one event. A
    // repeated connect or disconnect returns kOk without calling the binder, so each binder sees
    // only real changes.
    std::string name = Lower(row->Name);
    bool was = std::find(entry.Connected.begin(), entry.Connected.end(), name) != entry.Connected.end();
    if (was == connected)
        return TWidgetStatus::kOk;
    if (connected)
        entry.Connected.push_back(name);
    else
        std::erase(entry.Connected, name);
    row->Bind(*this, entry.Object.data(), handle, connected);
    return TWidgetStatus::kOk;
}

bool TQtBackend::IsConnected(TWidgetHandle handle, std::string_view event) const
{
    auto found = m_Entries.find(handle);
    if (found == m_Entries.end())
        return false;
    std::string name = Lower(event);
    return std::find(found->second.Connected.begin(), found->second.Connected.end(), name) !=
           found->second.Connected.end();
}

QObject*& TQtBackend::ContextSlot(TWidgetHandle handle, std::string_view event)
{
    static QObject* none = nullptr;
    auto found = m_Entries.find(handle);
    // For an unknown handle, every call resets the shared static slot to null, so BindSignal finds
    // nothing to delete.
    if (found == m_Entries.end())
        return none = nullptr;
    return found->second.Contexts[Lower(event)];
}

uint32_t& TQtBackend::InputEvents(TWidgetHandle handle)
{
    static uint32_t none = 0;
    auto found = m_Entries.find(handle);
    // For an unknown handle, the shared zero slot is returned reset to 0.
    return found == m_Entries.end() ? (none = 0) : found->second.Inputs;
}

uint32_t TQtBackend::InputEventsOf(QObject* object) const
{
    auto known = m_Handles.find(object);
    // Objects without a handle give 0, so the filter passes their events untouched.
    if (known == m_Handles.end())
        return 0;
    auto found = m_Entries.find(known->second);
    return found == m_Entries.end() ? 0 : found->second.Inputs;
}

bool TQtBackend::Fire(TWidgetEvent& event)
{
    // Fire gives false with no sink, for an unknown object, when the sink asks to unwind, or when
    // the handler destroyed the object. True means the caller may go on using it.
    if (!m_EventSink || m_Entries.find(event.Object) == m_Entries.end())
        return false;
    TWidgetFlow flow = TWidgetFlow::kUnwind;
    // Raising m_Dispatching around the sink makes a Destroy called from inside it defer the
    // deletion.
    ++m_Dispatching;
    try {
        flow = m_EventSink(event);
    } catch (...) {
        // The sink promises not to throw; nothing may unwind through the toolkit all the same.
    }
    // An exception from the sink leaves flow at kUnwind, so it is handled as an unwind request.
    --m_Dispatching;
    if (flow == TWidgetFlow::kUnwind) {
        Unwind();
        return false;
    }
    return m_Entries.find(event.Object) != m_Entries.end();
}

// ---- Modal displays and the wait ----

int TQtBackend::RunModal(QDialog* dialog)
{
    // The guard keeps a dialog deleted during exec from being touched. Afterwards this dialog and
    // any deleted ones leave m_Modals.
    QPointer<QDialog> guard(dialog);
    m_Modals.push_back(guard);
    int result = dialog->exec();
    std::erase_if(m_Modals, [&](const QPointer<QDialog>& d) { return !d || d == guard; });
    return result;
}

void TQtBackend::Unwind()
{
    // Done on each open modal makes its exec return as the nested loops unwind, innermost first as
    // the stack returns.
    for (QPointer<QDialog>& dialog : m_Modals)
        if (dialog)
            dialog->done(QDialog::Rejected);
    if (m_Wait)
        m_Wait->exit();
}

void TQtBackend::SetMainForm(TWidgetHandle form)
{
    // A handle that is not a widget, or is unknown, leaves the main form null.
    m_MainForm = qobject_cast<QWidget*>(ObjectOf(form));
}

bool TQtBackend::ProcessEvents(int32_t max_wait_ms)
{
    QCoreApplication::sendPostedEvents();
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    // Posted events go first, then one pass without waiting. The call blocks only when that pass
    // handled nothing and max_wait_ms is positive; 0 or less never waits.
    bool handled = dispatcher && dispatcher->processEvents(QEventLoop::AllEvents);
    if (!handled && dispatcher && max_wait_ms > 0) {
        // Waits inside the toolkit: the first event that arrives (input, a timer, the wake-up below) ends it.
        QTimer wake;
        wake.setSingleShot(true);
        // The single-shot timer bounds the wait: with max_wait_ms 50, the call returns after about
        // 50 ms at most when no input arrives.
        wake.start(max_wait_ms);
        dispatcher->processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    // Deferred deletions, for example from Remove and Forgotten, are carried out here explicitly
    // rather than waiting for an event loop. The result turns false once the application is
    // closing down.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return !QCoreApplication::closingDown();
}

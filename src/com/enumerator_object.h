// enumerator_object.h - TJEnumeratorObject ("Enumerator"), walking an automation collection item by item.
#pragma once

#include "automation/dispatch.h"
#include "core/object.h"

class TJEnumeratorObject : public TJObject
{
public:
    explicit TJEnumeratorObject(TJBaseEngine* engine);

    void Construct(TJValueList* args) override;
    const TJMethodTable* MethodTable() const override;
    void GetMember(std::string_view name, bool subscript, TJValue& value, TJValueList* extra) override;

    // Starts on the collection's enumerator; false when the value is no collection.
    bool Open(const TJValue& collection);
    bool AtEnd() const { return m_AtEnd; }
    void MoveNext();
    TJValue Item();

    void M_atEnd(TJValueList* args, TJValue& result);
    void M_item(TJValueList* args, TJValue& result);
    void M_moveNext(TJValueList* args, TJValue& result);
    void M_moveFirst(TJValueList* args, TJValue& result);

private:
    TJRef<IEnumVariant> m_Enum;
    TVariant m_Current;
    bool m_AtEnd = true;
};

// The enumerator of a collection value (an ActiveXObject or a dispatch) when it answers the enumeration member;
// null otherwise.
TJRef<IEnumVariant> OpenCollection(const TJValue& collection);

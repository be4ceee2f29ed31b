// cookie_object.cpp - the script class "Cookie".
#include "net/cookie_object.h"

#include "builtins/date_object.h"
#include "core/args.h"
#include "core/value_list.h"

namespace {

using C = TJCookieObject;

// Script methods of "Cookie", looked up in this table first and then in TJObject's table, which
// MethodTable passes as the parent.
constexpr TJMethodEntry<TJCookieObject> kCookieMethods[] = {
    {"parse", &C::M_parse},
    {"hasKey", &C::M_hasKey},
};

// "data" and "length" have only a getter, so scripts can read them but not assign them; "length"
// is the number of values in the cookie.
constexpr TJPropertyEntry kCookieProperties[] = {
    StringProperty<&C::GetDomain, &C::SetDomain>("domain"),
    StringProperty<&C::GetPath, &C::SetPath>("path"),
    ObjectProperty<&C::GetExpires>("expires"),
    IntProperty<&C::GetLength>("length"),
    StringProperty<&C::GetData>("data"),
};

} // namespace

TJCookieObject::TJCookieObject(TJBaseEngine* engine) : TJObject(engine) { SetScriptClassName("Cookie"); }

TJCookieObject::~TJCookieObject()
{
    // m_Expires holds the one reference GetExpires took when it made the Date; this drops it.
    if (m_Expires)
        m_Expires->DecRef();
}

const TJMethodTable* TJCookieObject::MethodTable() const
{
    static const TJMethodTable table(kCookieMethods, TJObject::MethodTable());
    return &table;
}

const TJPropertyTable* TJCookieObject::PublishedProperties() const
{
    static const TJPropertyTable table(kCookieProperties, TJObject::PublishedProperties());
    return &table;
}

TJObject* TJCookieObject::GetExpires()
{
    // The Date is made on the first read only, and the IncRef keeps it alive for as long as this
    // object lives, so every read returns the same object.
    if (!m_Expires) {
        m_Expires = NewObject<TJDateObject>(Engine(), false);
        m_Expires->IncRef();
    }
    // The Date is reset from the cookie's expiry on every read, so a script holding the object
    // sees it follow later changes to the cookie.
    static_cast<TJDateObject*>(m_Expires)->SetLocalDateTime(m_Cookie.Expires);
    return m_Expires;
}

void TJCookieObject::GetMember(std::string_view name, bool subscript, TJValue& value, TJValueList* extra)
{
    // Subscripts go straight to the cookie's values; dotted names are ordinary members and
    // properties of the base class.
    if (subscript) {
        value.SetString(m_Cookie.Value(name));
        return;
    }
    TJObject::GetMember(name, subscript, value, extra);
}

void TJCookieObject::SetMember(std::string_view name, const TJValue& value, TJValueList* extra, bool subscript)
{
    if (subscript) {
        m_Cookie.SetValue(name, ValueToString(value));
        return;
    }
    TJObject::SetMember(name, value, extra, subscript);
}

void TJCookieObject::GetPropertyNames(std::vector<std::string>& list)
{
    // The list gets only the cookie's value names, not the published properties or other members.
    std::vector<std::string> names = m_Cookie.Names();
    list.insert(list.end(), names.begin(), names.end());
}

std::string TJCookieObject::ToString(const TJValue*) { return m_Cookie.SetCookieText(); }

void TJCookieObject::M_parse(TJValueList* args, TJValue& result)
{
    // The result is set to this before parsing, so the call can be chained.
    result.SetObject(this);
    // Two or more arguments go to Parse, one argument goes to ParseText, and with none the cookie
    // is left unchanged.
    if (ArgCount(args) >= 2)
        m_Cookie.Parse(ArgString(args, 0), ArgString(args, 1));
    else if (HasArg(args, 0))
        m_Cookie.ParseText(ArgString(args, 0));
}

void TJCookieObject::M_hasKey(TJValueList* args, TJValue& result)
{
    // With no argument the answer is false, and the cookie is not asked.
    result.SetBool(HasArg(args, 0) && m_Cookie.HasValue(ArgString(args, 0)));
}

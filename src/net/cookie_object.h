// cookie_object.h - TJCookieObject, the script class "Cookie": one TCookie (net/client/cookie.h) with its values
// as subscripts.
//
// c["name"] reads and writes the cookie's values ("" for a missing name); c.x and c.x = v are ordinary members and
// properties. `for (n in c)` gives the cookie's names, and hasKey asks the cookie. `expires` is the object's own
// Date, set from the cookie's expiry on every read (a script that keeps it sees it change with the cookie).
#pragma once

#include <string>

#include "core/object.h"
#include "net/client/cookie.h"

class TJCookieObject : public TJObject
{
public:
    explicit TJCookieObject(TJBaseEngine* engine);
    ~TJCookieObject() override;

    TCookie& Cookie() { return m_Cookie; }

    // ---- Properties ----
    std::string GetDomain() const { return m_Cookie.Domain; }
    void SetDomain(const std::string& domain) { m_Cookie.Domain = domain; }
    std::string GetPath() const { return m_Cookie.Path; }
    void SetPath(const std::string& path) { m_Cookie.Path = path; }
    TJObject* GetExpires();
    int32_t GetLength() override { return m_Cookie.Count(); }
    std::string GetData() const { return m_Cookie.RequestText(); }

    // ---- Object behaviour ----
    const TJMethodTable* MethodTable() const override;
    const TJPropertyTable* PublishedProperties() const override;
    void GetMember(std::string_view name, bool subscript, TJValue& value, TJValueList* extra) override;
    void SetMember(std::string_view name, const TJValue& value, TJValueList* extra, bool subscript) override;
    void GetPropertyNames(std::vector<std::string>& list) override;
    std::string ToString(const TJValue* arg) override;

    // ---- Script methods ----
    void M_parse(TJValueList* args, TJValue& result);
    void M_hasKey(TJValueList* args, TJValue& result);

private:
    TCookie m_Cookie;
    TJObject* m_Expires = nullptr; // counted; made on first read
};

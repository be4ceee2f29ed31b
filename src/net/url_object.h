// url_object.h - TJURLInfoObject, the script class "URL": one address split into its parts.
//
// The object keeps one TUrlInfo (util/url.h) and nothing else. Every part is a read/write property that stores only
// its own field: no setter splits or joins the others again, so after `u.path = "/x"` the rebuilt `u.url` shows the
// new path while `u.filename` and `u.query` keep what the split gave them. Writing `url` (or `uri`, `href`) is the
// one way to split again; it replaces every field, the kept address text included. `expand` and the string form
// work from that kept text (the text given to the constructor or last written to `url`), never from the fields.
#pragma once

#include <optional>
#include <string>

#include "core/object.h"
#include "util/url.h"

class TJURLInfoObject : public TJObject
{
public:
    explicit TJURLInfoObject(TJBaseEngine* engine);

    const TUrlInfo& Info() const { return m_Info; }

    // ---- Properties ----
    std::string GetUrl() const { return BuildUrl(m_Info); }
    void SetUrl(const std::string& text) { m_Info = ParseUrl(text); }
    // The host, followed by ":" and the port when there is one; writing "h:p" sets both, "h" only the host.
    std::string GetHost() const;
    void SetHost(const std::string& text);
    template <std::string TUrlInfo::*Field>
    const std::string& GetField() const
    {
        return m_Info.*Field;
    }
    template <std::string TUrlInfo::*Field>
    void SetField(const std::string& text)
    {
        m_Info.*Field = text;
    }

    // ---- Object behaviour ----
    void Construct(TJValueList* args) override;
    const TJMethodTable* MethodTable() const override;
    const TJPropertyTable* PublishedProperties() const override;
    std::string ToString(const TJValue* arg) override;

    // ---- Script methods ----
    void M_expand(TJValueList* args, TJValue& result);

private:
    TUrlInfo m_Info;
    // The kept address made ready for `expand`, made again when the address has changed since.
    std::optional<TUrlLinkBase> m_LinkBase;
};

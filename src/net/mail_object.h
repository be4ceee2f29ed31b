// mail_object.h - the script class "Mail": one mail message, its headers reached as members.
//
// A Mail object owns one TMailMessage and one Strings object that `attachments` hands out, refilled with a copy of
// the attachment paths on every read (changing it does not change the message). Files to attach are set by
// assigning `attachments` a Strings object or a text of lines: `m.attachments = list`. Headers are the object's
// members: `m.Subject` and `m["Subject"]` read the header (names without regard to case), writing one sets it, and
// `for (h in m)` lists the header names. The published properties come first: a header called "body" is set and
// listed, but `m.body` reads the body. Reading a header the message does not have is the missing-member error of
// any object (ENameError for `m.x`, EKeyError for `m["x"]`).
#pragma once

#include <string>

#include "core/object.h"
#include "core/object_ref.h"
#include "net/client/mail_message.h"

class TJStringsObject;

class TJMailObject : public TJObject
{
public:
    explicit TJMailObject(TJBaseEngine* engine);

    TMailMessage& Message() { return m_Message; }

    std::string Header() const;
    std::string Body() const;
    std::string GetMessageText() const { return m_Message.Text; }
    void SetMessageText(std::string text) { m_Message.Text = std::move(text); }
    int32_t GetNumber() const { return m_Message.Number; }
    int32_t GetLength() override { return m_Message.Length; }
    bool GetAttachments(TJValue& value);
    // A Strings object's lines, or a text's lines, become the files to attach.
    bool SetAttachments(const TJValue& value);

    // ---- Object behaviour ----
    const TJMethodTable* MethodTable() const override;
    const TJPropertyTable* PublishedProperties() const override;
    bool GetValue(std::string_view name, TJValue& value, TJValueList* extra) override;
    bool SetValue(std::string_view name, const TJValue& value, TJValueList* extra) override;
    bool HasKey(std::string_view name) override;
    void GetPropertyNames(std::vector<std::string>& list) override;

    // ---- Script methods ----
    void M_clear(TJValueList* args, TJValue& result);

private:
    TMailMessage m_Message;
    TJObjectRef m_Attachments;
};

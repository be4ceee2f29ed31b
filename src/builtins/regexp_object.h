// regexp_object.h - TJRegExpObject, the script class "RegExp": one matcher, its published state, the "$n" members.
//
// Ownership. A RegExp object owns its matcher (TJRegExp): the pattern, the modifiers and the state of the last
// match. Regular-expression literals, `new RegExp(...)` and the String methods "match", "replace", "search" and
// "split" all come down to one of these objects; the String methods make a temporary one when they are given a
// pattern text, and hold it for the length of the call.
//
// Invariants. The data members "$0" to "$9" always exist; before every "exec" and "test" they are reset to "" (and
// the "$10" and higher members of an earlier match are removed), and after a match "$k" holds the text of group k
// for every group of the pattern. A malformed pattern never raises: "exec" gives null, "test" false, "replace" ""
// and "split" an empty Array.
//
// Hooks. Three optional callbacks let the engine keep its own RegExp object (the global `RegExp`) describing the
// last match made by any RegExp object: OnBeforeMatch runs before every match, OnAfterMatch after it, and
// OnDefaultInput supplies the text of an "exec" without argument. MirrorInto installs the usual three, which reset
// the mirror, copy this object's whole state into it (Assign), and read the mirror's "input". Without hooks an
// object works alone ("exec" without argument then searches its own "input").
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/object.h"
#include "core/value.h"
#include "regex/regexp.h"

class TJRegExpObject : public TJObject
{
public:
    using TMatchHook = std::function<void(TJRegExpObject& object)>;
    using TInputHook = std::function<void(TJRegExpObject& object, std::string& text)>;

    explicit TJRegExpObject(TJBaseEngine* engine);
    ~TJRegExpObject() override;

    TJRegExp& Matcher() { return m_Matcher; }
    const TJRegExp& Matcher() const { return m_Matcher; }

    // ---- Hooks (set by the engine's new-object hook) ----
    TMatchHook OnBeforeMatch;
    TMatchHook OnAfterMatch;
    TInputHook OnDefaultInput;
    // Makes every match of this object update `mirror` and take its default input from it; the hooks forget the
    // mirror when it is destroyed first. Null removes the hooks.
    void MirrorInto(TJRegExpObject* mirror);

    // ---- Entries for the engine and the String methods ----
    // The pattern and exactly the modifiers named by the flag letters ("g", "i", "m").
    void SetPattern(std::string_view source, std::string_view flags);
    // Takes the pattern and flags of a regular-expression literal (vtRegExp); other values are ignored.
    void LoadLiteral(const TJValue& literal);
    // The script's "test" of one text: what a switch statement does with a RegExp case.
    bool Test(const TJValue& text);
    // The script's "exec": a new Array of the matched texts, or null; a null text means "exec" without argument.
    void Exec(const TJValue* text, TJValue& result);
    // "exec" without making the Array: the match, its members and hooks; true when it matched. `matches`, when
    // given, receives the matched texts.
    bool ExecOnly(const TJValue* text, std::vector<std::string>* matches = nullptr);
    // The script's "replace" (running "test" first); a null replacement stands for a missing argument.
    std::string Replace(const TJValue& text, const TJValue* replacement);
    // The script's "split": a new Array of the pieces (limit below 0: no limit).
    void Split(std::string_view text, int32_t limit, TJValue& result);
    // Clears the match state and resets "$0" to "$9" (removing "$10" and above).
    void ResetMatch();
    // Copies the other object's pattern, modifiers, input, match state and numbered "$" members.
    void Assign(const TJRegExpObject& other);

    // ---- Published properties ----
    const std::string& GetSource() const { return m_Matcher.Source(); }
    void SetSource(const std::string& source) { m_Matcher.SetSource(source); }
    bool GetGlobal() const { return m_Matcher.Global(); }
    void SetGlobal(bool on) { m_Matcher.SetGlobal(on); }
    bool GetIgnoreCase() const { return m_Matcher.IgnoreCase(); }
    void SetIgnoreCase(bool on) { m_Matcher.SetIgnoreCase(on); }
    bool GetMultiline() const { return m_Matcher.Multiline(); }
    void SetMultiline(bool on) { m_Matcher.SetMultiline(on); }
    const std::string& GetInput() const { return m_Matcher.Input(); }
    void SetInput(const std::string& text) { m_Matcher.SetInput(text); }
    int32_t GetIndex() const { return m_Matcher.MatchIndex(); }
    int32_t GetLastIndex() const { return m_Matcher.MatchEnd(); }
    std::string_view GetLastMatch() const { return m_Matcher.LastMatch(); }
    std::string_view GetLastParen() const { return m_Matcher.LastParen(); }
    std::string_view GetLeftContext() const { return m_Matcher.LeftContext(); }
    std::string_view GetRightContext() const { return m_Matcher.RightContext(); }

    // ---- The class's hooks ----
    void Construct(TJValueList* args) override;
    const TJMethodTable* MethodTable() const override;
    void RegisterMembers() override;
    void ClearMembers() override;
    const TJPropertyTable* PublishedProperties() const override;

    // ---- Script methods ----
    void M_exec(TJValueList* args, TJValue& result);
    void M_test(TJValueList* args, TJValue& result);
    void M_replace(TJValueList* args, TJValue& result);
    void M_split(TJValueList* args, TJValue& result);

protected:
    void HandleFreed(TJNotify* freed) override;

private:
    // Starts a match: the reset and OnBeforeMatch.
    void BeginMatch();
    // Ends a successful match: the numbered "$" members.
    void SetNumberedMembers();

    TJRegExp m_Matcher;
    TJRegExpObject* m_Mirror = nullptr; // linked for free notification while set
    int32_t m_NumberedCount = 0;         // "$0" up to "$<m_NumberedCount - 1>" exist
};

// A new RegExp object made from constructor arguments, through the engine's "RegExp" class when there is one (so
// the engine's new-object hook sees it), else directly. Its count is 0, like every new object.
TJRegExpObject* NewRegExpObject(TJBaseEngine* engine, TJValueList* args);

// regexp_object.cpp - the RegExp class: construction, exec/test/replace/split, the "$n" members and the mirror.
#include "builtins/regexp_object.h"

#include <vector>

#include "builtins/string_object.h"
#include "core/object_ref.h"
#include "core/args.h"
#include "core/base_engine.h"
#include "core/object_factory.h"
#include "core/value_list.h"

namespace {

// "$0" to "$9" are created by RegisterMembers and afterwards only reset to "", never removed;
// members from "$10" up are created by a match or by Assign and are tracked through
// m_NumberedCount.
constexpr int kFixedNumbered = 10; // "$0" to "$9" always exist
// A flags argument longer than this sets no flag at all.
constexpr size_t kMaxFlagsArgument = 3;

// Fixed names for the ten permanent members, so NumberedName builds no text in the common case and
// ResetMatch can walk them directly.
constexpr const char* kNumberedNames[kFixedNumbered] = {"$0", "$1", "$2", "$3", "$4",
                                                         "$5", "$6", "$7", "$8", "$9"};

// The member name for group k: a table entry below 10, otherwise built from the number, e.g. 12
// gives "$12"; k must not be negative.
std::string NumberedName(int k)
{
    return k < kFixedNumbered ? std::string(kNumberedNames[k]) : "$" + std::to_string(k);
}

// The script methods; MethodTable chains them over the base object's table.
constexpr TJMethodEntry<TJRegExpObject> kRegExpMethods[] = {
    {"exec", &TJRegExpObject::M_exec},
    {"replace", &TJRegExpObject::M_replace},
    {"split", &TJRegExpObject::M_split},
    {"test", &TJRegExpObject::M_test},
};

// Published properties; index, lastIndex, lastMatch, lastParen and the two contexts have getters
// only, so scripts can read them but they change only through a match.
constexpr TJPropertyEntry kRegExpProperties[] = {
    StringProperty<&TJRegExpObject::GetSource, &TJRegExpObject::SetSource>("source"),
    BoolProperty<&TJRegExpObject::GetGlobal, &TJRegExpObject::SetGlobal>("global"),
    BoolProperty<&TJRegExpObject::GetIgnoreCase, &TJRegExpObject::SetIgnoreCase>("ignoreCase"),
    BoolProperty<&TJRegExpObject::GetMultiline, &TJRegExpObject::SetMultiline>("multiline"),
    StringProperty<&TJRegExpObject::GetInput, &TJRegExpObject::SetInput>("input"),
    IntProperty<&TJRegExpObject::GetIndex>("index"),
    IntProperty<&TJRegExpObject::GetLastIndex>("lastIndex"),
    StringProperty<&TJRegExpObject::GetLastMatch>("lastMatch"),
    StringProperty<&TJRegExpObject::GetLastParen>("lastParen"),
    StringProperty<&TJRegExpObject::GetLeftContext>("leftContext"),
    StringProperty<&TJRegExpObject::GetRightContext>("rightContext"),
};

} // namespace

TJRegExpObject::TJRegExpObject(TJBaseEngine* engine) : TJObject(engine)
{
    SetScriptClassName("RegExp");
    AddTraits(kTraitRegExp);
}

TJRegExpObject::~TJRegExpObject() { MirrorInto(nullptr); }

// ---- Construction ----

void TJRegExpObject::Construct(TJValueList* args)
{
    // Without arguments the matcher keeps the state its own construction gave it.
    if (!HasArg(args, 0))
        return;
    const TJValue& first = (*args)[0];
    // A literal carries its own flags, so any second argument is not read in this case.
    if (first.IsRegExpLiteral()) {
        LoadLiteral(first);
        return;
    }
    // Another RegExp object lends its source and its current flags; any other value becomes the
    // pattern through its string form, leaving the modifiers as they were.
    if (auto* other = dynamic_cast<TJRegExpObject*>(first.ObjectValue())) {
        SetPattern(other->GetSource(), other->Matcher().Flags());
    } else {
        m_Matcher.SetSource(ValueToString(first));
    }
    if (HasArg(args, 1)) {
        // The flags are read from the argument's string form: "gi" (2 characters) is applied,
        // "gimx" (4) is longer than kMaxFlagsArgument and changes nothing.
        std::string flags = ValueToString((*args)[1]);
        if (flags.size() <= kMaxFlagsArgument)
            m_Matcher.ApplyFlags(flags);
    }
}

// All three modifiers are cleared before ApplyFlags, so the object ends with exactly the given
// letters: flags "i" on a matcher that was global leaves global off.
void TJRegExpObject::SetPattern(std::string_view source, std::string_view flags)
{
    m_Matcher.SetSource(source);
    m_Matcher.SetGlobal(false);
    m_Matcher.SetIgnoreCase(false);
    m_Matcher.SetMultiline(false);
    m_Matcher.ApplyFlags(flags);
}

void TJRegExpObject::LoadLiteral(const TJValue& literal)
{
    // Other values are ignored, so callers may pass any value.
    if (literal.IsRegExpLiteral())
        SetPattern(literal.Text(), literal.RegExpFlags());
}

TJRegExpObject* NewRegExpObject(TJBaseEngine* engine, TJValueList* args)
{
    // The factory path is taken only when there is an engine, a factory and a registered "RegExp"
    // class; otherwise the object is built directly below.
    if (engine && engine->Factory() && engine->Factory()->HasClass("RegExp")) {
        TJObject* made = engine->Factory()->CreateObject("RegExp", args);
        if (auto* re = dynamic_cast<TJRegExpObject*>(made))
            return re;
        // The caller then falls through to the direct construction, so it always gets a
        // TJRegExpObject.
        TJObjectRef stray(made); // another class took the name: the stray object goes with this reference
    }
    return NewObject<TJRegExpObject>(engine, true, args);
}

// ---- Members ----

const TJMethodTable* TJRegExpObject::MethodTable() const
{
    // Built once on the first call and chained to the base object's table, so names not listed
    // here fall back to the inherited methods.
    static const TJMethodTable table(kRegExpMethods, TJObject::MethodTable(), TJMethodTable::kDirectCalls);
    return &table;
}

void TJRegExpObject::RegisterMembers()
{
    // Gives scripts "$0" to "$9" as empty strings before any match has run.
    TJValue empty = TJValue::String(std::string());
    for (const char* name : kNumberedNames)
        SetMemberDirect(name, empty);
    m_NumberedCount = kFixedNumbered;
}

void TJRegExpObject::ClearMembers()
{
    // After the base class has cleared its members, the matcher's last match is dropped as well,
    // so the match properties no longer describe an earlier match.
    TJObject::ClearMembers();
    m_Matcher.ClearMatch();
}

const TJPropertyTable* TJRegExpObject::PublishedProperties() const
{
    static const TJPropertyTable table(kRegExpProperties, TJObject::PublishedProperties());
    return &table;
}

void TJRegExpObject::ResetMatch()
{
    // The fixed ten are overwritten with "" rather than removed, so they keep existing.
    m_Matcher.ClearMatch();
    TJValue empty = TJValue::String(std::string());
    for (const char* name : kNumberedNames)
        SetMemberDirect(name, empty);
    // Only the members above the fixed ten are removed: after a match that set "$0" to "$12",
    // m_NumberedCount is 13, so "$10", "$11" and "$12" go.
    for (int k = kFixedNumbered; k < m_NumberedCount; ++k)
        RemoveKey(NumberedName(k));
    m_NumberedCount = kFixedNumbered;
}

void TJRegExpObject::SetNumberedMembers()
{
    // Every group of the last match is written; the count only grows here, so it keeps covering
    // members left by a larger earlier match until ResetMatch.
    int count = m_Matcher.SubMatchCount();
    for (int k = 0; k < count; ++k)
        SetMemberDirect(NumberedName(k), TJValue::String(std::string(m_Matcher.SubMatch(k))));
    if (count > m_NumberedCount)
        m_NumberedCount = count;
}

void TJRegExpObject::Assign(const TJRegExpObject& other)
{
    // Copying from itself would first reset the very state it is about to copy.
    if (&other == this)
        return;
    // The reset first removes this object's own "$10" and higher members, so none of them outlive
    // the copy next to the other object's members.
    ResetMatch();
    m_Matcher.Assign(other.m_Matcher);
    for (int k = 0; k < other.m_NumberedCount; ++k) {
        std::string name = NumberedName(k);
        // Only the members the other object actually holds are copied; a name Find does not return
        // is skipped.
        if (const TJValue* v = other.Members().Find(name))
            SetMemberDirect(name, *v);
    }
    if (other.m_NumberedCount > m_NumberedCount)
        m_NumberedCount = other.m_NumberedCount;
}

// ---- The mirror ----

void TJRegExpObject::MirrorInto(TJRegExpObject* mirror)
{
    // The old mirror's free-notification link is dropped before it is replaced, so its later
    // destruction no longer reaches this object.
    if (m_Mirror)
        UnlinkFreeNotification(m_Mirror);
    m_Mirror = mirror;
    // A null mirror, or this object itself, leaves no mirror and clears all three hooks.
    if (!mirror || mirror == this) {
        m_Mirror = nullptr;
        OnBeforeMatch = nullptr;
        OnAfterMatch = nullptr;
        OnDefaultInput = nullptr;
        return;
    }
    // The link lets HandleFreed clear m_Mirror when the mirror is destroyed first; since every
    // hook tests m_Mirror at each call, they then do nothing instead of touching a freed object.
    LinkFreeNotification(mirror);
    // The hooks capture nothing and get the object as a parameter, so they read the current
    // m_Mirror each time they run.
    OnBeforeMatch = [](TJRegExpObject& self) {
        if (self.m_Mirror)
            self.m_Mirror->ResetMatch();
    };
    OnAfterMatch = [](TJRegExpObject& self) {
        if (self.m_Mirror)
            self.m_Mirror->Assign(self);
    };
    // With a mirror, "exec" without an argument searches the mirror's "input"; without one, this
    // object's own.
    OnDefaultInput = [](TJRegExpObject& self, std::string& text) {
        text = self.m_Mirror ? self.m_Mirror->GetInput() : self.GetInput();
    };
}

void TJRegExpObject::HandleFreed(TJNotify* freed)
{
    // Only the mirror's notification is handled here; every notification still goes on to the base
    // class.
    if (m_Mirror && static_cast<TJNotify*>(m_Mirror) == freed)
        m_Mirror = nullptr;
    TJObject::HandleFreed(freed);
}

// ---- Matching ----

void TJRegExpObject::BeginMatch()
{
    // Every match starts from reset members; then the hook resets the mirror too, when one is
    // installed.
    ResetMatch();
    if (OnBeforeMatch)
        OnBeforeMatch(*this);
}

bool TJRegExpObject::Test(const TJValue& text)
{
    // Unlike ExecOnly, OnAfterMatch runs here even when nothing matched, so a mirror then receives
    // this object's reset state.
    BeginMatch();
    bool matched = m_Matcher.Exec(ValueToString(text));
    if (matched)
        SetNumberedMembers();
    if (OnAfterMatch)
        OnAfterMatch(*this);
    return matched;
}

bool TJRegExpObject::ExecOnly(const TJValue* text, std::vector<std::string>* matches)
{
    BeginMatch();
    // The text to search: the argument's string form, else the text from OnDefaultInput, else this
    // object's own "input".
    std::string subject;
    if (text)
        subject = ValueToString(*text);
    else if (OnDefaultInput)
        OnDefaultInput(*this, subject);
    else
        subject = GetInput();
    // On failure the numbered members stay as reset and OnAfterMatch does not run, so a mirror
    // keeps only the reset made by OnBeforeMatch.
    if (!m_Matcher.Exec(subject, matches))
        return false;
    SetNumberedMembers();
    if (OnAfterMatch)
        OnAfterMatch(*this);
    return true;
}

void TJRegExpObject::Exec(const TJValue* text, TJValue& result)
{
    std::vector<std::string> matches;
    // ExecOnly fills matches; they are moved into a new Array, and a failed match gives null.
    if (ExecOnly(text, &matches))
        result.SetObject(NewStringArray(Engine(), std::move(matches)));
    else
        result.SetNull();
}

std::string TJRegExpObject::Replace(const TJValue& text, const TJValue* replacement)
{
    TJObjectRef hold(this, TJObjectRef::kRestore); // the callback may drop the script's last reference to this object
    // "test" runs first so the "$n" members, the match properties and any mirror describe the
    // first match before the text is replaced.
    Test(text);
    std::string subject = ValueToString(text);
    // A function replacement is called once for each match and its result's string form is
    // inserted; it needs an engine to be called.
    if (replacement && replacement->IsFunction() && Engine()) {
        TJValue handler = *replacement;
        TJValueList arguments;
        return m_Matcher.Replace(subject, [&](const TJRegExp& match) {
            // One argument list is reused for every match: the group texts in order, then the
            // match index, then the whole subject.
            arguments.Clear();
            for (int k = 0; k < match.SubMatchCount(); ++k)
                arguments.AddString(std::string(match.SubMatch(k)));
            arguments.AddInteger(match.MatchIndex());
            arguments.AddString(subject);
            TJValue answer;
            Engine()->CallValue(handler, &arguments, answer, this);
            return ValueToString(answer);
        });
    }
    // A missing replacement is replaced by ""; any other value that is not a function is used
    // through its string form.
    return m_Matcher.Replace(subject, replacement ? ValueToString(*replacement) : std::string());
}

void TJRegExpObject::Split(std::string_view text, int32_t limit, TJValue& result)
{
    std::vector<std::string> pieces;
    // A negative limit means no limit, e.g. -1; 0 is passed through unchanged.
    m_Matcher.Split(text, pieces, limit < 0 ? kRegExpSplitNoLimit : limit);
    result.SetObject(NewStringArray(Engine(), std::move(pieces)));
}

// ---- Script methods ----

void TJRegExpObject::M_exec(TJValueList* args, TJValue& result)
{
    // Without an argument a null text is passed, so Exec searches the default input.
    Exec(HasArg(args, 0) ? &(*args)[0] : nullptr, result);
}

void TJRegExpObject::M_test(TJValueList* args, TJValue& result)
{
    // Without an argument the result is false and no match runs, so members and mirror stay
    // untouched.
    result.SetBool(HasArg(args, 0) && Test((*args)[0]));
}

void TJRegExpObject::M_replace(TJValueList* args, TJValue& result)
{
    // Without a text the result is "" and no match runs.
    if (!HasArg(args, 0)) {
        result.SetString(std::string());
        return;
    }
    TJValue text = (*args)[0];
    TJValue replacement = ArgValue(args, 1);
    // The replacement pointer is given only when the argument exists, so Replace can tell a
    // missing argument from a given value.
    result.SetString(Replace(text, HasArg(args, 1) ? &replacement : nullptr));
}

void TJRegExpObject::M_split(TJValueList* args, TJValue& result)
{
    if (!HasArg(args, 0)) {
        result.SetObject(NewStringArray(Engine(), {}));
        return;
    }
    // A missing limit means no limit.
    Split(ValueToString((*args)[0]), HasArg(args, 1) ? ValueToInt32((*args)[1]) : kRegExpSplitNoLimit, result);
}

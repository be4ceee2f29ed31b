// wsh_streams.cpp - the WSH stream objects.
#include "wsh/wsh_streams.h"

#include "core/args.h"
#include "core/errors.h"

namespace {

// Error type and message that Ask reports when a read gets no text.
constexpr const char* kFileError = "EFileError";
constexpr const char* kReadError = "read error: STDIN";
// Line end appended by WriteLine and written once per blank line by WriteBlankLines.
constexpr const char* kLineBreak = "\r\n";

constexpr TJMethodEntry<TJWshBaseStreamObject> kBaseMethods[] = {
    {"Close", &TJWshBaseStreamObject::M_Close},
};
constexpr TJPropertyEntry kBaseProperties[] = {
    IntProperty<&TJWshBaseStreamObject::GetColumn>("Column"),
    IntProperty<&TJWshBaseStreamObject::GetLine>("Line"),
};

// Skip and SkipLine both map to the one handler M_Skip.
constexpr TJMethodEntry<TJWshReadStreamObject> kReadMethods[] = {
    {"Read", &TJWshReadStreamObject::M_Read},
    {"ReadAll", &TJWshReadStreamObject::M_ReadAll},
    {"ReadLine", &TJWshReadStreamObject::M_ReadLine},
    {"Skip", &TJWshReadStreamObject::M_Skip},
    {"SkipLine", &TJWshReadStreamObject::M_Skip},
};
constexpr TJPropertyEntry kReadProperties[] = {
    BoolProperty<&TJWshReadStreamObject::GetAtEndOfLine>("AtEndOfLine"),
};

// The write stream publishes no properties of its own and inherits Column and Line through the
// base stream's table.
constexpr TJMethodEntry<TJWshWriteStreamObject> kWriteMethods[] = {
    {"Write", &TJWshWriteStreamObject::M_Write},
    {"WriteBlankLines", &TJWshWriteStreamObject::M_WriteBlankLines},
    {"WriteLine", &TJWshWriteStreamObject::M_WriteLine},
};

} // namespace

TJWshBaseStreamObject::TJWshBaseStreamObject(TJBaseEngine* engine) : TJObject(engine)
{
    SetScriptClassName("WshBaseStream");
}

const TJMethodTable* TJWshBaseStreamObject::MethodTable() const
{
    // Built once, on the first call, and chained to TJObject's table; the read and write tables
    // chain to this one in turn.
    static const TJMethodTable table(kBaseMethods, TJObject::MethodTable());
    return &table;
}

const TJPropertyTable* TJWshBaseStreamObject::PublishedProperties() const
{
    static const TJPropertyTable table(kBaseProperties, TJObject::PublishedProperties());
    return &table;
}

void TJWshBaseStreamObject::M_Close(TJValueList*, TJValue&) {}

// ---- Reading ----

TJWshReadStreamObject::TJWshReadStreamObject(TJBaseEngine* engine) : TJWshBaseStreamObject(engine)
{
    SetScriptClassName("WshReadStream");
}

const TJMethodTable* TJWshReadStreamObject::MethodTable() const
{
    static const TJMethodTable table(kReadMethods, TJWshBaseStreamObject::MethodTable());
    return &table;
}

const TJPropertyTable* TJWshReadStreamObject::PublishedProperties() const
{
    static const TJPropertyTable table(kReadProperties, TJWshBaseStreamObject::PublishedProperties());
    return &table;
}

std::string TJWshReadStreamObject::Ask(int32_t count, bool line)
{
    std::string text;
    // A missing reader is handled the same as a reader that returns false: both report EFileError
    // with the STDIN read message.
    if (!m_Reader || !m_Reader(text, count, line))
        RaiseScriptError(kFileError, kReadError);
    return text;
}

void TJWshReadStreamObject::M_Read(TJValueList* args, TJValue& result)
{
    // Without an argument Read asks for everything, as ReadAll does.
    if (!HasArg(args, 0)) {
        result.SetString(Ask(-1, false));
        return;
    }
    int32_t count = ArgInt(args, 0);
    std::string text = Ask(count, false);
    // The reader may return more than was asked for, so the text is cut to count: asking for 3 and
    // getting "abcd\r\n" yields "abc". A negative count is passed on unchanged and nothing is cut.
    if (count >= 0 && text.size() > static_cast<size_t>(count))
        text.resize(static_cast<size_t>(count));
    result.SetString(std::move(text));
}

void TJWshReadStreamObject::M_ReadAll(TJValueList*, TJValue& result) { result.SetString(Ask(-1, false)); }

// ReadLine passes count -1 with line true; whether the returned line keeps its line end is up to
// the reader.
void TJWshReadStreamObject::M_ReadLine(TJValueList*, TJValue& result) { result.SetString(Ask(-1, true)); }

void TJWshReadStreamObject::M_Skip(TJValueList*, TJValue&) {}

// ---- Writing ----

TJWshWriteStreamObject::TJWshWriteStreamObject(TJBaseEngine* engine) : TJWshBaseStreamObject(engine)
{
    SetScriptClassName("WshWriteStream");
}

const TJMethodTable* TJWshWriteStreamObject::MethodTable() const
{
    static const TJMethodTable table(kWriteMethods, TJWshBaseStreamObject::MethodTable());
    return &table;
}

// Writes are dropped silently until SetWriter has given the stream a writer.
void TJWshWriteStreamObject::Put(const std::string& text)
{
    if (m_Writer)
        m_Writer(text);
}

void TJWshWriteStreamObject::M_Write(TJValueList* args, TJValue&)
{
    std::string text = ArgString(args, 0);
    // Empty text is not passed on, so no method here ever hands the writer an empty string.
    if (!text.empty())
        Put(text);
}

// An empty argument still writes the bare "\r\n".
void TJWshWriteStreamObject::M_WriteLine(TJValueList* args, TJValue&) { Put(ArgString(args, 0) + kLineBreak); }

void TJWshWriteStreamObject::M_WriteBlankLines(TJValueList* args, TJValue& result)
{
    int32_t count = ArgInt(args, 0);
    if (count <= 0) {
        M_Write(args, result);
        return;
    }
    // Each blank line is its own writer call: a count of 3 makes three calls of "\r\n" rather than
    // one.
    for (int32_t i = 0; i < count; ++i)
        Put(kLineBreak);
}

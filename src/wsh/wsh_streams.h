// wsh_streams.h - WScript.StdIn, StdOut and StdErr: the engine's standard streams as WSH stream objects.
//
// The streams hold no text of their own: a write stream calls its writer once per write, a read stream asks its
// reader (the engine's standard-input handler) for each read. The WScript object wires them when it is made.
#pragma once

#include <functional>
#include <string>

#include "core/object.h"

class TJWshBaseStreamObject : public TJObject
{
public:
    explicit TJWshBaseStreamObject(TJBaseEngine* engine);
    const TJMethodTable* MethodTable() const override;
    const TJPropertyTable* PublishedProperties() const override;

    int32_t GetColumn() const { return 0; }
    int32_t GetLine() const { return 1; }
    void M_Close(TJValueList* args, TJValue& result);
};

class TJWshReadStreamObject : public TJWshBaseStreamObject
{
public:
    // Asks for count characters (-1: all there is) or a line; false when no text came.
    using TReader = std::function<bool(std::string& text, int32_t count, bool line)>;

    explicit TJWshReadStreamObject(TJBaseEngine* engine);
    const TJMethodTable* MethodTable() const override;
    const TJPropertyTable* PublishedProperties() const override;
    void SetReader(TReader reader) { m_Reader = std::move(reader); }

    bool GetAtEndOfLine() const { return true; }
    void M_Read(TJValueList* args, TJValue& result);
    void M_ReadAll(TJValueList* args, TJValue& result);
    void M_ReadLine(TJValueList* args, TJValue& result);
    void M_Skip(TJValueList* args, TJValue& result);

private:
    std::string Ask(int32_t count, bool line);
    TReader m_Reader;
};

class TJWshWriteStreamObject : public TJWshBaseStreamObject
{
public:
    using TWriter = std::function<void(const std::string& text)>;

    explicit TJWshWriteStreamObject(TJBaseEngine* engine);
    const TJMethodTable* MethodTable() const override;
    void SetWriter(TWriter writer) { m_Writer = std::move(writer); }

    void M_Write(TJValueList* args, TJValue& result);
    void M_WriteLine(TJValueList* args, TJValue& result);
    void M_WriteBlankLines(TJValueList* args, TJValue& result);

private:
    void Put(const std::string& text);
    TWriter m_Writer;
};

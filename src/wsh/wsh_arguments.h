// wsh_arguments.h - WScript.Arguments and its Named and Unnamed views.
//
// The arguments object is an Array of every argument of the run; Named holds one string member per argument of
// the form "/name:value" and Unnamed is an Array of the others. The arguments object owns its two views (one count
// each, released by its destructor); none of the three is registered with the factory, so they live as long as the
// WScript object that owns the arguments object.
#pragma once

#include <string>
#include <vector>

#include "builtins/array_object.h"

class TJWshNamedObject : public TJObject
{
public:
    explicit TJWshNamedObject(TJBaseEngine* engine);
    const TJMethodTable* MethodTable() const override;
    const TJPropertyTable* PublishedProperties() const override;
    void GetPropertyNames(std::vector<std::string>& list) override;

    void Empty();
    void Set(const std::string& name, const std::string& value);
    int32_t GetCount();

    void M_Exists(TJValueList* args, TJValue& result);
    void M_Item(TJValueList* args, TJValue& result);
};

class TJWshUnnamedObject : public TJArrayObject
{
public:
    explicit TJWshUnnamedObject(TJBaseEngine* engine);
    const TJMethodTable* MethodTable() const override;
    const TJPropertyTable* PublishedProperties() const override;
    int32_t GetCount() { return Count(); }

    void M_Item(TJValueList* args, TJValue& result);
};

class TJWshArgumentsObject : public TJArrayObject
{
public:
    explicit TJWshArgumentsObject(TJBaseEngine* engine);
    ~TJWshArgumentsObject() override;
    const TJMethodTable* MethodTable() const override;
    const TJPropertyTable* PublishedProperties() const override;

    // Empties the arguments, then appends each value and sorts it into Named or Unnamed.
    void Fill(const std::vector<TJValue>& values);
    int32_t GetCount() { return Count(); }
    TJObject* GetNamed() const { return m_Named; }
    TJObject* GetUnnamed() const { return m_Unnamed; }

    void M_Item(TJValueList* args, TJValue& result);
    void M_ShowUsage(TJValueList* args, TJValue& result);

private:
    TJWshNamedObject* m_Named;
    TJWshUnnamedObject* m_Unnamed;
};

// Splits "/name:value" (the first slash followed by at least one character other than a colon, then a colon);
// false when the text holds no such part.
bool SplitNamedArgument(const std::string& text, std::string& name, std::string& value);

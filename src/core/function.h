// function.h - IJFunction and TJFunctionImpl, the implementation behind every function value.
//
// A function value (vtFunction) holds a counted reference to one implementation, so an implementation lives as
// long as some value names it. The implementation describes one of six kinds of callable: a script function, a
// native method of a host object, an automation method, a class, a namespace or a DLL function. It does not
// own its declaration (a syntax-tree node) or its declaration scope (a function symbol table of the root table);
// it owns its closure table, the variables captured when the function value was returned.
//
// An implementation may be bound to an owner object (the object of a native method, the instance of a class
// method). The owner is not counted: the implementation is linked to it for free notification and forgets it when
// the object is destroyed, so GetOwner then gives null. A native method whose object is gone cannot be called.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/notify.h"
#include "core/object.h"
#include "core/value.h"

class TJExpr;
class TJStatement;
class TJLocalSymbolTable;
class TJFunctionSymbolTable;

// ORDER: the numbers are the function types scripts and hosts rely on.
enum TJFuncType : uint8_t {
    ftScriptFunction = 0,
    ftNativeMethod = 1,
    ftActiveXMethod = 2,
    ftClass = 3,
    ftNamespace = 4,
    ftDllFunction = 5,
};

enum TJCallMode : uint8_t {
    cmNormal = 0,
    cmApply = 1, // first argument is this, second an Array of the arguments
    cmCall = 2,  // first argument is this, the rest are the arguments
};

enum TJInvokeKind : uint8_t {
    ikMethod = 0,
    ikPropertyGet = 1,
    ikPropertyPut = 2,
};

// An intrusive counted reference to anything with AddRef and Release.
template <class T>
class TJRef
{
public:
    TJRef() = default;
    TJRef(T* p) : m_Ptr(p) // NOLINT: implicit on purpose, like a raw pointer
    {
        if (m_Ptr)
            m_Ptr->AddRef();
    }
    TJRef(const TJRef& other) : TJRef(other.m_Ptr) {}
    TJRef(TJRef&& other) noexcept : m_Ptr(other.m_Ptr) { other.m_Ptr = nullptr; }
    TJRef& operator=(TJRef other) noexcept
    {
        std::swap(m_Ptr, other.m_Ptr);
        return *this;
    }
    ~TJRef()
    {
        if (m_Ptr)
            m_Ptr->Release();
    }
    // Takes over a reference the caller already holds.
    static TJRef Adopt(T* p)
    {
        TJRef r;
        r.m_Ptr = p;
        return r;
    }
    T* Get() const { return m_Ptr; }
    T* operator->() const { return m_Ptr; }
    T& operator*() const { return *m_Ptr; }
    explicit operator bool() const { return m_Ptr != nullptr; }

private:
    T* m_Ptr = nullptr;
};

struct TJActiveXMethod {
    TJRef<IJDispatch> Dispatch;
    int32_t DispId = 0;
    TJInvokeKind InvokeKind = ikMethod;
};

struct TDynaDeclare {
    void* Entry = nullptr;
    std::string ArgTypes;   // one letter per argument
    std::string CallConv;   // the calling convention
    std::string ResultType; // one letter
};

// The description of a function, copied as a whole by GetData and Assign.
struct TJFunctionData {
    std::string Name;
    TJFuncType FuncType = ftScriptFunction;
    const TJStatement* Parameters = nullptr; // the first parameter record of the declaration
    TJCallMode CallMode = cmNormal;
    TJFunctionSymbolTable* SymbolTable = nullptr; // the declaration's scope; not owned
    TJActiveXMethod ActiveXMethod;
    TDynaDeclare DynaDeclare;
    TJNativeHandler Handler = nullptr; // native method: the handler ...
    TJObject* Data = nullptr;          // ... and the object it is bound to
    const TJStatement* Code = nullptr; // script function, class, namespace: the declaration node
};

class IJFunction
{
public:
    virtual void AddRef() = 0;
    virtual void Release() = 0;

    virtual void GetData(TJFunctionData& data) const = 0;
    virtual TJFunctionSymbolTable* GetSymbolTable() const = 0;
    virtual TJLocalSymbolTable* GetClosureTable() const = 0;
    virtual TJCallMode GetCallMode() const = 0;
    virtual TJFuncType GetFuncType() const = 0;
    virtual const TJStatement* GetParameters() const = 0;
    virtual const std::string& GetName() const = 0;
    virtual TJActiveXMethod& GetActiveXMethod() = 0;
    virtual TDynaDeclare& GetDynaDeclare() = 0;
    virtual void GetMethod(TJNativeHandler& handler, TJObject*& data) const = 0;
    virtual const TJStatement* GetCode() const = 0;
    virtual void SetSymbolTable(TJFunctionSymbolTable* table) = 0;
    // Takes ownership of the table and frees the previous one.
    virtual void SetClosureTable(TJLocalSymbolTable* table) = 0;
    virtual void SetCallMode(TJCallMode mode) = 0;
    virtual void SetFuncType(TJFuncType type) = 0;
    virtual void SetParameters(const TJStatement* parameters) = 0;
    virtual void SetName(std::string name) = 0;
    virtual void SetMethod(TJNativeHandler handler, TJObject* data) = 0;
    virtual void SetCode(const TJStatement* code) = 0;
    virtual TJObject* GetOwner() const = 0;
    virtual void SetOwner(TJObject* owner) = 0;
    // Copies the other's description and owner, and imports into this one's closure table every variable of the
    // other's closure table that it does not hold yet.
    virtual void Assign(IJFunction* other) = 0;

    // Calls a native method's handler; ECallError when the method's object is gone.
    virtual void InvokeNative(TJValueList* args, TJValue& result) = 0;

protected:
    virtual ~IJFunction() = default;
};

using TJFunctionRef = TJRef<IJFunction>;

class TJFunctionImpl final : public IJFunction
{
public:
    TJFunctionImpl();
    TJFunctionImpl(const TJFunctionImpl&) = delete;
    TJFunctionImpl& operator=(const TJFunctionImpl&) = delete;

    void AddRef() override { ++m_Refs; }
    void Release() override
    {
        if (--m_Refs == 0)
            delete this;
    }

    void GetData(TJFunctionData& data) const override;
    TJFunctionSymbolTable* GetSymbolTable() const override { return m_Data.SymbolTable; }
    TJLocalSymbolTable* GetClosureTable() const override { return m_ClosureTable.get(); }
    TJCallMode GetCallMode() const override { return m_Data.CallMode; }
    TJFuncType GetFuncType() const override { return m_Data.FuncType; }
    const TJStatement* GetParameters() const override { return m_Data.Parameters; }
    const std::string& GetName() const override { return m_Data.Name; }
    TJActiveXMethod& GetActiveXMethod() override { return Extra().ActiveXMethod; }
    TDynaDeclare& GetDynaDeclare() override { return Extra().DynaDeclare; }
    void GetMethod(TJNativeHandler& handler, TJObject*& data) const override
    {
        handler = m_Data.Handler;
        data = m_Data.Data;
    }
    const TJStatement* GetCode() const override { return m_Data.Code; }
    void SetSymbolTable(TJFunctionSymbolTable* table) override { m_Data.SymbolTable = table; }
    void SetClosureTable(TJLocalSymbolTable* table) override;
    void SetCallMode(TJCallMode mode) override { m_Data.CallMode = mode; }
    void SetFuncType(TJFuncType type) override { m_Data.FuncType = type; }
    void SetParameters(const TJStatement* parameters) override { m_Data.Parameters = parameters; }
    void SetName(std::string name) override { m_Data.Name = std::move(name); }
    void SetMethod(TJNativeHandler handler, TJObject* data) override;
    void SetCode(const TJStatement* code) override { m_Data.Code = code; }
    TJObject* GetOwner() const override { return m_Owner; }
    void SetOwner(TJObject* owner) override;
    void Assign(IJFunction* other) override;
    void InvokeNative(TJValueList* args, TJValue& result) override;

    // Makes this a native method of object without a notification link: the object keeps a reference to the
    // implementation and calls ForgetObject when it dies. This is how objects register their own methods, which
    // keeps object creation cheap.
    void BindNative(std::string_view name, TJNativeHandler handler, TJObject* object);
    // Drops every pointer to object.
    void ForgetObject(TJObject* object);
    int32_t RefCount() const { return m_Refs; }

private:
    // The parts only automation and DLL functions use, made on first use so that the many native methods of
    // ordinary objects stay small.
    struct TExtra {
        TJActiveXMethod ActiveXMethod;
        TDynaDeclare DynaDeclare;
    };

    ~TJFunctionImpl() override;
    TExtra& Extra();
    void ObjectFreed(TJNotify* freed);
    void Link(TJObject* object);
    void Unlink(TJObject* object);

    // The description without the parts in TExtra.
    struct TCore {
        std::string Name;
        TJFuncType FuncType = ftScriptFunction;
        TJCallMode CallMode = cmNormal;
        const TJStatement* Parameters = nullptr;
        TJFunctionSymbolTable* SymbolTable = nullptr;
        TJNativeHandler Handler = nullptr;
        TJObject* Data = nullptr;
        const TJStatement* Code = nullptr;
    };

    int32_t m_Refs = 0;
    TCore m_Data;
    std::unique_ptr<TExtra> m_Extra;
    std::unique_ptr<TJLocalSymbolTable> m_ClosureTable;
    TJObject* m_Owner = nullptr;
    std::unique_ptr<TJNotifier<TJFunctionImpl>> m_Notifier; // made on the first link
};

// A new, empty implementation (script function type, no name) with one reference held by the result.
TJFunctionRef NewFunction();
// A native method named name, bound to object (which becomes its owner).
TJFunctionRef NewNativeMethod(std::string_view name, TJNativeHandler handler, TJObject* object);

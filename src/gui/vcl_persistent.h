// vcl_persistent.h - the wrapper bases: TJVCLPersistent, TJVCLComponent, TJVCLControl, TJVCLWinControl.
//
// A wrapper is the script object around one platform object (a form, a button, a timer), reached by handle
// through the window backend. Its script view:
//   - properties: the wrapper class's own published properties, then every property the platform class describes,
//     under its own name in any letter case; for components also the names of their owned, named components;
//   - methods: those of the wrapper's class table, each forwarding to the platform method of the same name with
//     its first letter capitalised;
//   - events: a function stored in a member "onX" is called when the platform object's event "OnX" fires, with
//     the sender's wrapper first and the event's arguments after it; by-reference arguments arrive as Number,
//     Boolean or String objects and are copied back when the handler returns.
//
// Lifetime. A wrapper made with new creates its platform object and owns it: when the last reference to the
// wrapper goes, the object is destroyed (and its controls with it). A wrapper made by the caster for an object met
// otherwise does not own it. Either way, when the platform destroys the object first, the wrapper is told and
// becomes empty: every method then raises "VCL is null" behind the class prefix ("TButton - VCL is null"). One
// platform object has one wrapper for its whole life (the bridge's table), and the wrappers of a component's named
// components are kept alive by it (ChildNames).
//
// Construction follows the object model's two phases; Construct then makes the platform object (creatable
// classes), attaches it, and reads the constructor arguments: a windowed-control wrapper as first argument becomes
// the parent of a new control.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/jhash.h"
#include "core/object.h"
#include "platform/widgets.h"

class TJVCLBridge;

class TJVCLPersistent : public TJObject
{
public:
    explicit TJVCLPersistent(TJBaseEngine* engine);
    ~TJVCLPersistent() override;

    // ---- Object model ----
    void Construct(TJValueList* args) override;
    const TJMethodTable* MethodTable() const override;
    const TJPropertyTable* PublishedProperties() const override;
    bool GetValue(std::string_view name, TJValue& value, TJValueList* extra) override;
    bool SetValue(std::string_view name, const TJValue& value, TJValueList* extra) override;
    void SetMember(std::string_view name, const TJValue& value, TJValueList* extra, bool subscript) override;
    bool HasKey(std::string_view name) override;
    void GetPropertyNames(std::vector<std::string>& list) override;

    // ---- The wrapper's operations ----
    // The platform class whose objects (and those derived from it) this wrapper accepts.
    virtual std::string_view VCLClass() const { return "TPersistent"; }
    // The platform class a creatable wrapper makes; empty for wrappers that only attach.
    virtual std::string_view CreatedClass() const { return {}; }
    // Connects what the class always relays; each class adds its own after its base's.
    virtual void AfterAttach();
    virtual void ReleaseWrapped();
    // Attaches the object (0: none), owned or not; false when the object is not of VCLClass.
    virtual bool Attach(TWidgetHandle object, bool owns);
    // The platform destroyed the object: the wrapper lets go of it without destroying anything.
    virtual void Detached();
    // An event of the wrapped object; false to ask the backend to unwind (the bridge keeps what was raised).
    virtual void Relay(TWidgetEvent& event);

    [[noreturn]] void RaiseVCLError(const std::string& message) const;
    [[noreturn]] void RaiseArgumentsError() const;
    // "VCL is null" without an object; "arguments error" with fewer arguments than minimum.
    void CheckArgs(TJValueList* args, int32_t minimum) const;

    TWidgetHandle Wrapped() const { return m_Wrapped; }
    bool OwnsWrapped() const { return m_OwnsWrapped; }
    TJVCLBridge* Bridge() const { return m_Bridge; }
    // The described class of the wrapped object; null when empty.
    const TWidgetClassInfo* WrappedClass() const { return m_Class; }

    // ---- Forwarding to the platform ----
    // Calls the platform method with the script arguments from index first on, each converted as the method
    // conventions say; the result converted (nothing gives this wrapper).
    void Forward(std::string_view method, int32_t minimum, TJValueList* args, TJValue& result);
    // The same with arguments already converted.
    void CallPlatform(std::string_view method, std::span<const TWidgetValue> args, TWidgetValue& result);
    // Reads or writes a platform property, raising the wrapper's errors.
    TWidgetValue GetPlatform(std::string_view name);
    void SetPlatform(std::string_view name, const TWidgetValue& value);

    std::string GetVCLclassName() const { return std::string(VCLClass()); }

    // ---- Script methods ----
    void M_assign(TJValueList* args, TJValue& result);

protected:
    // Raises the error a backend status stands for (nothing for kOk).
    void RaiseStatus(TWidgetStatus status) const;
    // Connects or disconnects the platform event of a script event name ("onClick": "OnClick").
    void ConnectEvent(std::string_view script_name, bool connected);

    TJVCLBridge* m_Bridge = nullptr;
    TWidgetHandle m_Wrapped = 0;
    bool m_OwnsWrapped = false;
    const TWidgetClassInfo* m_Class = nullptr;
};

class TJVCLComponent : public TJVCLPersistent
{
public:
    explicit TJVCLComponent(TJBaseEngine* engine);
    ~TJVCLComponent() override;

    std::string_view VCLClass() const override { return "TComponent"; }
    const TJMethodTable* MethodTable() const override;
    const TJPropertyTable* PublishedProperties() const override;
    bool GetValue(std::string_view name, TJValue& value, TJValueList* extra) override;
    bool HasKey(std::string_view name) override;
    void GetPropertyNames(std::vector<std::string>& list) override;
    void GetEventNames(std::vector<std::string>& list) override;
    bool Attach(TWidgetHandle object, bool owns) override;
    void ReleaseWrapped() override;
    void Detached() override;

    // Stores the wrapper of every named owned component under its name.
    void MapChildren();

    int32_t GetComponentCount();
    int32_t GetComponentIndex();
    void SetComponentIndex(int32_t index);
    bool GetOwner(TJValue& value);
    int32_t GetTag() const { return m_SavedTag; }
    void SetTag(int32_t tag) { m_SavedTag = tag; }

    void M_components(TJValueList* args, TJValue& result);

protected:
    void HandleFreed(TJNotify* freed) override;

private:
    void ClearChildNames();
    int32_t m_SavedTag = 0;
    TJHash m_ChildNames{23, false};
};

class TJVCLControl : public TJVCLComponent
{
public:
    explicit TJVCLControl(TJBaseEngine* engine);

    std::string_view VCLClass() const override { return "TControl"; }
    void Construct(TJValueList* args) override;
    const TJMethodTable* MethodTable() const override;
    const TJPropertyTable* PublishedProperties() const override;

    bool GetParent(TJValue& value);
    bool SetParent(const TJValue& value);

    void M_bringToFront(TJValueList* args, TJValue& result);
    void M_sendToBack(TJValueList* args, TJValue& result);
    void M_hide(TJValueList* args, TJValue& result);
    void M_show(TJValueList* args, TJValue& result);
    void M_invalidate(TJValueList* args, TJValue& result);
    void M_refresh(TJValueList* args, TJValue& result);
    void M_repaint(TJValueList* args, TJValue& result);
    void M_update(TJValueList* args, TJValue& result);
    void M_hasParent(TJValueList* args, TJValue& result);
    void M_setBounds(TJValueList* args, TJValue& result);
    void M_clientToScreen(TJValueList* args, TJValue& result);
    void M_screenToClient(TJValueList* args, TJValue& result);
    void M_perform(TJValueList* args, TJValue& result);
};

class TJVCLWinControl : public TJVCLControl
{
public:
    explicit TJVCLWinControl(TJBaseEngine* engine);

    std::string_view VCLClass() const override { return "TWinControl"; }
    const TJMethodTable* MethodTable() const override;
    void GetEventNames(std::vector<std::string>& list) override;

    void M_canFocus(TJValueList* args, TJValue& result);
    void M_focused(TJValueList* args, TJValue& result);
    void M_handleAllocated(TJValueList* args, TJValue& result);
    void M_containsControl(TJValueList* args, TJValue& result);
    void M_controlAtPos(TJValueList* args, TJValue& result);
    void M_findChildControl(TJValueList* args, TJValue& result);
    void M_controls(TJValueList* args, TJValue& result);
    void M_flipChildren(TJValueList* args, TJValue& result);
    void M_disableAlign(TJValueList* args, TJValue& result);
    void M_enableAlign(TJValueList* args, TJValue& result);
    void M_handleNeeded(TJValueList* args, TJValue& result);
    void M_realign(TJValueList* args, TJValue& result);
    void M_setFocus(TJValueList* args, TJValue& result);
    void M_scaleBy(TJValueList* args, TJValue& result);
    void M_scrollBy(TJValueList* args, TJValue& result);
};

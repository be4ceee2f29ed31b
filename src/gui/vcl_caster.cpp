// vcl_caster.cpp - the caster's functions and the default caster's ordered table.
#include "gui/vcl_caster.h"

#include <strings.h>

#include <vector>

#include "core/base_engine.h"
#include "core/object.h"
#include "gui/vcl_bridge.h"
#include "gui/vcl_controls.h"
#include "gui/vcl_persistent.h"

namespace {

// The wrapper made for an object of each platform class, in the order the classes are tried: the first class the
// object derives from wins. Classes of the catalogue not wrapped yet fall through to the generic bases.
// ORDER: where platform classes derive from one another, the order decides.
struct TCasterRow {
    const char* PlatformClass;
    TJVCLPersistent* (*Make)(TJBaseEngine* engine);
};

template <class T>
TJVCLPersistent* Make(TJBaseEngine* engine)
{
    return NewObject<T>(engine, true);
}

const TCasterRow kDefaultCaster[] = {
    {"TBasicAction", Make<TJVCLBaseAction>},
    {"TLabel", Make<TJVCLBaseLabel>},
    {"TEdit", Make<TJVCLBaseEdit>},
    {"TMemo", Make<TJVCLBaseMemo>},
    {"TCheckBox", Make<TJVCLBaseCheckBox>},
    {"TRadioButton", Make<TJVCLBaseRadioButton>},
    {"TButton", Make<TJVCLBaseButton>},
    {"TTimer", Make<TJVCLBaseTimer>},
    {"TSpinEdit", Make<TJVCLBaseSpinEdit>},
    {"TPanel", Make<TJVCLBasePanel>},
    {"TRadioGroup", Make<TJVCLBaseRadioGroup>},
    {"TGroupBox", Make<TJVCLBaseGroupBox>},
    {"TForm", Make<TJVCLBaseForm>},
    {"TSplitter", Make<TJVCLBaseSplitter>},
    {"TProgressBar", Make<TJVCLBaseProgressBar>},
    {"TImage", Make<TJVCLBaseImage>},
    {"TWinControl", Make<TJVCLWinControl>},
    {"TControl", Make<TJVCLControl>},
    {"TComponent", Make<TJVCLComponent>},
    {"TPersistent", Make<TJVCLPersistent>},
};

TJVCLPersistent* DefaultCaster(TWidgetBackend& backend, const TWidgetClassInfo& cls, TJBaseEngine* engine)
{
    for (const TCasterRow& row : kDefaultCaster)
        if (InheritsFrom(backend, &cls, row.PlatformClass))
            return row.Make(engine);
    return nullptr;
}

std::vector<TJVCLCasterFunction>& Casters()
{
    // One caster in the program, made on first use with the default as its only entry.
    static std::vector<TJVCLCasterFunction> casters = {DefaultCaster};
    return casters;
}

} // namespace

int32_t AddCaster(TJVCLCasterFunction caster)
{
    Casters().push_back(std::move(caster));
    return static_cast<int32_t>(Casters().size() - 1);
}

bool InheritsFrom(TWidgetBackend& backend, const TWidgetClassInfo* cls, std::string_view name)
{
    for (int depth = 0; cls && depth < 64; ++depth) {
        if (cls->Name.size() == name.size() && strncasecmp(cls->Name.data(), name.data(), name.size()) == 0)
            return true;
        cls = cls->Base.empty() ? nullptr : backend.DescribeClass(cls->Base);
    }
    return false;
}

TJVCLPersistent* CastHandle(TJBaseEngine* engine, TWidgetHandle object)
{
    if (object == 0)
        return nullptr;
    TJVCLBridge* bridge = TJVCLBridge::Of(engine);
    TWidgetBackend* backend = bridge ? bridge->Backend() : nullptr;
    if (!backend)
        return nullptr;
    if (TJVCLPersistent* known = bridge->WrapperOf(object))
        return known;
    const TWidgetClassInfo* cls = backend->Describe(object);
    if (!cls)
        return nullptr;
    const auto& casters = Casters();
    for (auto it = casters.rbegin(); it != casters.rend(); ++it) {
        TJVCLPersistent* wrapper = (*it)(*backend, *cls, engine);
        if (!wrapper)
            continue;
        if (!wrapper->Attach(object, false)) {
            wrapper->Destroy();
            return nullptr;
        }
        engine->KeepAsTemporary(wrapper);
        return wrapper;
    }
    return nullptr;
}

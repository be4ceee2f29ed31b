// vcl_caster.h - the caster: the one wrapper of any platform object, made on first sight.
//
// Cast gives the wrapper the object already has; otherwise the caster functions are tried from the last added to
// the first, and the first that makes a wrapper wins; the default caster is the ordered table of platform classes
// below (vcl_caster.cpp), where the first class the object derives from decides, so that the order settles which
// wrapper an object of derived classes gets. The new wrapper is attached, not owning the object.
#pragma once

#include <functional>
#include <string_view>

#include "platform/widgets.h"

class TJBaseEngine;
class TJVCLPersistent;

// A caster function: a new, unattached wrapper for an object of that class, or null.
using TJVCLCasterFunction =
    std::function<TJVCLPersistent*(TWidgetBackend& backend, const TWidgetClassInfo& cls, TJBaseEngine* engine)>;

// Appends a caster function; gives its index.
int32_t AddCaster(TJVCLCasterFunction caster);
// The wrapper of the object (0: null), made and attached when it has none.
TJVCLPersistent* CastHandle(TJBaseEngine* engine, TWidgetHandle object);
// Whether the class is the one named or derives from it.
bool InheritsFrom(TWidgetBackend& backend, const TWidgetClassInfo* cls, std::string_view name);

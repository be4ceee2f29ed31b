// register_native.h - registration of the native-call classes (DynaCall, Struct) with an engine.
#pragma once

class TJBaseEngine;

// Registers the native-call classes in their documented order and installs the engine's handler for calls of
// registered library functions. DynaCall binds a global instance; Struct does not.
void RegisterNativeClasses(TJBaseEngine& engine);

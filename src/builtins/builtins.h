// builtins.h - registration of the core built-in classes with an engine.
#pragma once

class TJBaseEngine;

// Registers the core classes in their fixed order: Object, Global, Array, String, Number, Boolean, RegExp, Math,
// Date (a class not built yet is left out: Date for now).
void RegisterCoreClasses(TJBaseEngine& engine);

// register_builtins.h - registration of the core built-in classes with an engine.
#pragma once

class TJBaseEngine;

// Registers the core classes in their fixed order: Object, Global, Array, String, Number, Boolean, RegExp, Math,
// Date (a class not built yet is left out: Date for now). Each has a global instance in every namespace.
void RegisterCoreClasses(TJBaseEngine& engine);

// register_com.h - registration of the automation classes (ActiveXObject, Enumerator) with an engine.
#pragma once

class TJBaseEngine;

// Registers the classes and installs the engine's automation call and collection walk in its services.
void RegisterComClasses(TJBaseEngine& engine);

// register_gui.h - registration of the GUI classes with an engine.
#pragma once

class TJBaseEngine;

// Registers the form and control classes in their documented order; none binds a global instance.
void RegisterGuiClasses(TJBaseEngine& engine);

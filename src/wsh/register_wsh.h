// register_wsh.h - installing the WSH library (the WScript object and its parts) in an engine.
#pragma once

class TJEngine;

// Puts a WScript object in the engine, its streams wired to the engine's standard streams and its arguments to
// each run's argument list. Its classes are not creatable by scripts, so there is nothing to register by name.
void RegisterWshClasses(TJEngine& engine);

// register_host.h - registration of the host library's general classes (text lists, files, desktop objects,
// checksums) with an engine.
#pragma once

class TJBaseEngine;

// Registers the host classes in their documented order. Every one of them binds a global instance under its
// name in each namespace, except Ini and RegIni, which exist only through "new".
void RegisterHostClasses(TJBaseEngine& engine);

// Registers the check-list class, which comes after the automation and native-call classes, before the GUI's.
void RegisterCheckListClasses(TJBaseEngine& engine);

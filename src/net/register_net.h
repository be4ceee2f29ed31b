// register_net.h - registration of the internet classes (addresses and the HTML scanner) with an engine.
#pragma once

class TJBaseEngine;

// Registers the internet classes in their documented order. None of them binds a global instance.
void RegisterNetClasses(TJBaseEngine& engine);

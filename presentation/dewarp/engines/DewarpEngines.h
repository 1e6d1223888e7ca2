// The built-in dewarp engines: fills the factory's table with each engine class (main thread, at
// start-up, before any camera asks for an engine).
#pragma once

void RegisterBuiltInDewarpEngines();

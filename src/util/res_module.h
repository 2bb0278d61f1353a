#pragma once
// The add-on's own resource module: opened at process attach, closed at detach. Every
// dialog, string list and icon of the add-on is read from it.
#include "RS.hpp"

// InvalidResModule while closed.
GSResModule HostGetResModule();
void SetHostResModule(GSResModule module);

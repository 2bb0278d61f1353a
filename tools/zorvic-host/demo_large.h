#pragma once
// The large-model section of the demo: a generated model synced through a loaded build,
// its category pass, as the renderer received it.
#include <string>

int RunLargeModelDemo(const std::string& build, int elements);

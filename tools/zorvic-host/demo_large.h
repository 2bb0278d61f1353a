#pragma once
// The large-model section of the demo: a generated model synced through a loaded build,
// its category pass and a live edit of one wall, as the renderer received them.
#include <string>

int RunLargeModelDemo(const std::string& build, int elements);

/*
 * Host 29 Chinese deliverable, with every feature flag on and the Chinese help page.
 */
#include "build/build_values.h"

const BuildValues kBuild{29, "ch", 0x1D0001, 29000, 5152, "Chinese", true, true, true, kChineseHelpPage};

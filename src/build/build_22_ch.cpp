/*
 * Host 22 Chinese deliverable, without export options, category grouping or attribute resyncing.
 */
#include "build/build_values.h"

const BuildValues kBuild{22, "ch", 0x160001, 22000, 4152, "Chinese", false, false, false, kChineseHelpPage};

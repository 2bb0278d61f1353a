/*
 * Host 25 English deliverable, with export options and category grouping but no attribute
 * resyncing.
 */
#include "build/build_values.h"

const BuildValues kBuild{25, "en", 0x190001, 25000, 4928, "English", true, true, false, kEnglishHelpPage};

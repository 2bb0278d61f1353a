/*
 * Host 29 English deliverable; the same as Chinese host 29 except for language and help page.
 */
#include "build/build_values.h"

const BuildValues kBuild{29, "en", 0x1D0001, 29000, 5152, "English", true, true, true, kEnglishHelpPage};

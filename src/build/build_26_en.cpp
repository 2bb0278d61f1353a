/*
 * Host 26 English deliverable; only its versions and API table size differ from host 25.
 */
#include "build/build_values.h"

const BuildValues kBuild{26, "en", 0x1A0001, 26000, 5000, "English", true, true, false, kEnglishHelpPage};

#include "service/version_keeper.h"

VersionKeeper::VersionKeeper() : currentVersion_("1.2.0.0002") {}

VersionKeeper GlobalVersionKeeper;

#pragma once
// The four callbacks the host calls over the add-on's life.
#include "HostAddOn.hpp"

GSErrCode CheckEnvironment(HostEnvironmentRecord* envir);
GSErrCode RegisterInterface();
GSErrCode Initialize();
GSErrCode FreeData();

#pragma once
// The update check in a host run of its own: the stand-in update service offers a later
// version, the first start command's prompt is answered "Remind later", the About
// command's check "Update now"; then the usage requests that reached the stand-in.
#include <string>

int RunUpdateDemo(const std::string& build, const std::string& language);

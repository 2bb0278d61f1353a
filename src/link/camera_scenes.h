#pragma once
// The project's cameras sent to the renderer as named scenes.
#include "bridge/zorvi_plugin_api.h"

#include <string>

// Sends every camera element as a scene, then closes the batch with the project file path.
// Answers the number of cameras the host listed, 0 when it could not list them.
int SendCameraScenes(const char16_t* projectPath, ZorviSession session);

// "Camera {number}".
std::u16string FormatCameraName(int number);

#pragma once
// The project's cameras sent to the renderer as named scenes.
#include "GSRoot.hpp"
#include "bridge/zorvi_plugin_api.h"

#include <string>

// Sends every camera element as a scene, then closes the batch with the project file path.
// Answers the number of cameras the host listed, 0 when it could not list them.
int SendCameraScenes(const char16_t* projectPath, ZorviSession session);

// The GUIDs of the project's camera elements; the host's answer.
GSErrCode ListCameraElements(GS::Array<GS::Guid>* guids);

// "Camera {number}".
std::u16string FormatCameraName(int number);

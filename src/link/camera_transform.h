#pragma once
// A camera as the renderer takes it: position, view direction (target minus position, not
// normalised) and up vector, in centimetres in the renderer's frame, which is the host's
// with the X axis mirrored.
#include <array>

using CameraTransform = std::array<float, 9>;

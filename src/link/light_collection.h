#pragma once
// The light command's work: the lights of the 3D model classified, grouped by repeated
// elements, written into one document and sent over the live link's session.
#include "ModelerAPI.hpp"
#include "bridge/zorvi_plugin_api.h"

#include <map>
#include <string>
#include <vector>

// Element hash to the number of its lit elements (plus one for each that has several lights
// without both an area and a point light). Visited by ascending hash.
using LightInstanceCounts = std::map<UInt32, Int32>;

// The hash of an element's base element identity, as the build's host makes it.
UInt32 LightElementHash(const ModelerAPI::Element& element);

void CountLightInstances(ModelerAPI::Model model, LightInstanceCounts& counts);

// Sends the lights of `model` (the 3D model of the current view) with the project file path
// and the root group's name. A model without elements sends nothing; a model without lights
// sends the root group alone and tells the user.
void SendLightsXml(const char16_t* projectPath, const char* rootGroupName, ZorviSession session,
                   const ModelerAPI::Model& model);

// Where the light total and kinds are reported, handed down by the add-on at start-up.
using LightsReporter = void (*)(int total, const std::vector<std::string>& kinds);
void SetLightsReporter(LightsReporter reporter);

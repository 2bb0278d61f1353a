#pragma once
// The light document sent to the renderer: light sources, the root light group and the
// shared groups of repeated elements, built with TinyXML.
#include "GSRoot.hpp"
#include "ModelerAPI.hpp"

#include <tinyxml.h>

#include <string>

// The group every light without a shared group belongs to.
void AddRootLightGroupXml(TiXmlElement* root, const char* rootGroupName);
// The shared group of the lights of elements whose hash is `hash`.
void AddLightGroupXml(TiXmlElement* root, unsigned hash, const char* parent, int groupNumber);
// A point light source; with an instance count of 2 or more it names the shared group of
// its hash.
void AddPointLightXml(TiXmlElement* root, const GS::Guid* elementGuid, int instanceCount, unsigned hash,
                      int idNumber, const char* label, int nameNumber, ModelerAPI::Light light);
// A strip light source; rectangles carry their size unless `parameterCount` is 30.
void AddStripLightXml(TiXmlElement* root, const GS::Guid* elementGuid, int instanceCount, unsigned hash,
                      int idNumber, const char* label, int nameNumber, ModelerAPI::Light light,
                      int parameterCount);

// The light's 4 x 4 matrix in the renderer's frame, 16 numbers "%.2f" joined by ",".
std::string LightTransformText(const ModelerAPI::Light& light);
// A rectangle's side (metres) in centimetres, held within 10 to 8388608.
int LightSizeValue(double metres);
// Parameter `index` of the list, or an empty one when the list is shorter.
ModelerAPI::Parameter ParameterOrEmpty(const ModelerAPI::ParameterList& parameters, Int32 index);

/*
 * Builds the TinyXML nodes of the light document: light sources with their ID, parent group, type,
 * name and transform, the root group and the shared groups, plus helpers that read light
 * parameters. Each node is created with new and linked under its parent, which then owns it. Point
 * and strip sources share AddLightSource and differ in update mode, type text and ID suffix.
 * Strips of rectangles also get a size.
 */
#include "link/light_xml.h"

#include <fmt/format.h>

#include <cmath>

namespace {

using ModelerAPI::CoordinateSystem;

void AddTextChild(TiXmlElement* parent, const char* name, const std::string& text) {
    auto* child = new TiXmlElement(name);
    child->LinkEndChild(new TiXmlText(text));
    parent->LinkEndChild(child);
}

// Two or more instances give the decimal hash, the same text AddLightGroupXml writes as GroupID;
// fewer give the rootgroup text.
std::string ParentGroupText(int instanceCount, unsigned hash) {
    return instanceCount >= 2 ? std::to_string(hash) : std::string("rootgroup");
}

// The children every light source starts with, up to its Transform.
TiXmlElement* AddLightSource(TiXmlElement* root, const char* updateMode, const std::string& lightId,
                             int instanceCount, unsigned hash, const char* type, const char* label,
                             int nameNumber, const ModelerAPI::Light& light) {
    auto* source = new TiXmlElement("LightSource");
    root->LinkEndChild(source);
    AddTextChild(source, "UpdateMode", updateMode);
    AddTextChild(source, "LightID", lightId);
    AddTextChild(source, "ParentGroupId", ParentGroupText(instanceCount, hash));
    AddTextChild(source, "type", type);
    // Example: label Spot_light with name number 3 gives Spot_light_3.
    AddTextChild(source, "LightName", fmt::format("{}_{}", label, nameNumber));
    AddTextChild(source, "Transform", LightTransformText(light));
    return source;
}

std::string LightId(const GS::Guid* guid, const char* form, int idNumber) {
    // A null guid leaves only the suffix and the number, for example -PointLight2.
    return (guid ? guid->ToString() : std::string()) + form + std::to_string(idNumber);
}

// The parameter's text is the given one.
bool TextIs(const ModelerAPI::Parameter& parameter, const char* text) {
    return parameter.GetStringValue() == GS::UniString(text);
}

} // namespace

ModelerAPI::Parameter ParameterOrEmpty(const ModelerAPI::ParameterList& parameters, Int32 index) {
    // Index 0, a negative index or one past the count gives a default Parameter instead of
    // indexing the list.
    return index >= 1 && index <= parameters.GetParameterCount() ? parameters[index]
                                                                 : ModelerAPI::Parameter();
}

void AddRootLightGroupXml(TiXmlElement* root, const char* rootGroupName) {
    auto* group = new TiXmlElement("LightGroup");
    root->LinkEndChild(group);
    AddTextChild(group, "GroupID", "rootGroup");
    AddTextChild(group, "ParentGroupID", "");
    // A null name writes an empty GroupName.
    AddTextChild(group, "GroupName", rootGroupName ? rootGroupName : "");
}

void AddLightGroupXml(TiXmlElement* root, unsigned hash, const char* parent, int groupNumber) {
    auto* group = new TiXmlElement("LightGroup");
    root->LinkEndChild(group);
    AddTextChild(group, "GroupID", std::to_string(hash));
    AddTextChild(group, "ParentGroupID", parent ? parent : "");
    AddTextChild(group, "GroupName", fmt::format("Group_{}", groupNumber));
}

void AddPointLightXml(TiXmlElement* root, const GS::Guid* elementGuid, int instanceCount, unsigned hash,
                      int idNumber, const char* label, int nameNumber, ModelerAPI::Light light) {
    // Point sources carry update mode 1 and type 0.
    AddLightSource(root, "1", LightId(elementGuid, "-PointLight", idNumber), instanceCount, hash, "0", label,
                   nameNumber, light);
}

void AddStripLightXml(TiXmlElement* root, const GS::Guid* elementGuid, int instanceCount, unsigned hash,
                      int idNumber, const char* label, int nameNumber, ModelerAPI::Light light,
                      int parameterCount) {
    // Strip sources carry an empty update mode and type 3.
    TiXmlElement* source = AddLightSource(root, "", LightId(elementGuid, "-StripLight", idNumber),
                                          instanceCount, hash, "3", label, nameNumber, light);
    // A 30-parameter strip stops after its transform, before its parameters are read.
    if (parameterCount == 30)
        return;
    ModelerAPI::ParameterList parameters;
    light.GetExtraParameters(&parameters);
    // A list too short to give both sides leaves the size out.
    if (!TextIs(ParameterOrEmpty(parameters, 17), "Rectangle") || parameters.GetParameterCount() < 19)
        return;
    // Parameters 18 and 19 are converted to double as the rectangle's sides in metres.
    AddTextChild(source, "SizeX", std::to_string(LightSizeValue(parameters[18])));
    AddTextChild(source, "SizeY", std::to_string(LightSizeValue(parameters[19])));
}

int LightSizeValue(double metres) {
    // Held in double before the conversion, which would overflow for large values or NaN.
    double centimetres = metres * 100;
    // The negated test also sends NaN to the minimum. Example: 0.05 m gives 5 cm and so 10, while
    // 1.234 m gives 123.4, truncated to 123.
    if (!(centimetres >= 10))
        return 10;
    if (centimetres > 8388608)
        return 8388608;
    return static_cast<int>(centimetres);
}

std::string LightTransformText(const ModelerAPI::Light& light) {
    ModelerAPI::Vector u = light.GetUpVector(CoordinateSystem::World);
    ModelerAPI::Vector d = light.GetDirection(CoordinateSystem::World);
    ModelerAPI::Vertex p = light.GetPosition(CoordinateSystem::World);
    // Row 0 is direction cross up with its y and z negated, row 1 is up with x negated, and row 2
    // is the direction with y and z negated. Row 3 is the position in centimetres with x negated,
    // so a position x of 1.5 m prints as -150.00.
    auto f = [](double value) { return static_cast<float>(value); };
    // The minus signs apply to the floats, which decides the sign of zeros.
    const float values[16] = {f(d.y * u.z - d.z * u.y),
                              -f(u.x * d.z - d.x * u.z),
                              -f(d.x * u.y - u.x * d.y),
                              0.0f,
                              -f(u.x),
                              f(u.y),
                              f(u.z),
                              0.0f,
                              f(d.x),
                              -f(d.y),
                              -f(d.z),
                              0.0f,
                              f(p.x * -100),
                              f(p.y * 100),
                              f(p.z * 100),
                              1.0f};
    std::string text;
    for (float value : values) {
        if (!text.empty())
            text += ',';
        // Each float is widened only for formatting. Example: 0.5 prints 0.50 and -0.004 prints
        // -0.00.
        text += fmt::format("{:.2f}", static_cast<double>(value));
    }
    return text;
}

/*
 * Classifies the lights of the model's elements and writes them into one TinyXML document that is
 * sent over the session. CountLightInstances first fills the per-hash counts. SendLightsXml then
 * walks the elements again through LightDocumentWriter. Its WriteElement picks a LightForm for
 * each light and writes it, and its WriteGroups, called last, adds the root group and the shared
 * groups. The counts map is shared: WriteElement reads it for each light's parent group and can
 * zero an entry, so counting must finish before writing starts.
 */
#include "link/light_collection.h"

#include "build/build_values.h"
#include "link/light_xml.h"
#include "link/not_found_message.h"
#include "util/string_conv.h"

#include <set>

namespace {

// Stays null until SetLightsReporter is called, and SendLightsXml skips the report while it is
// null.
LightsReporter lightsReporter = nullptr;

bool IsText(const GS::UniString& text, const char* expected) {
    return text == GS::UniString(expected);
}

// The kind text: parameter 1, or empty for a light without parameters.
GS::UniString KindText(const ModelerAPI::ParameterList& parameters) {
    // ParameterOrEmpty gives a default Parameter when the list has no parameter 1, so a light
    // without parameters still yields a kind to compare.
    return ParameterOrEmpty(parameters, 1).GetStringValue();
}

bool HasLights(const ModelerAPI::Element& element) {
    // The same test guards both the counting pass and the writing pass, so both passes see the
    // same elements and hashes.
    return !element.IsInvalid() && element.GetLightCount() > 0;
}

bool HasGeometry(const ModelerAPI::Element& element) {
    // Mesh bodies are numbered from 1. One body with a polygon is enough, and an element whose
    // bodies are all empty goes the light-only way.
    for (Int32 b = 1; b <= element.GetMeshBodyCount(); ++b) {
        ModelerAPI::MeshBody body;
        element.GetMeshBody(b, &body);
        if (body.GetPolygonCount() > 0)
            return true;
    }
    return false;
}

// An element with several lights counts once more unless it has both an area light and a
// point light.
bool CountsTwice(const ModelerAPI::Element& element) {
    // Example: an Omni light plus an Area light with 98 parameters sets both flags, and the
    // element counts once. An Omni light plus an Area light with 30 parameters leaves area false,
    // so it counts twice.
    bool point = false, area = false;
    for (Int32 j = 1; j <= element.GetLightCount(); ++j) {
        ModelerAPI::Light light;
        element.GetLight(j, &light);
        ModelerAPI::ParameterList parameters;
        light.GetExtraParameters(&parameters);
        Int32 c = parameters.GetParameterCount();
        GS::UniString kind = KindText(parameters);
        point = point || IsText(kind, "Omni") || IsText(kind, "Spot");
        area = area || (IsText(kind, "Area") && (c == 98 || c == 66));
    }
    return !(point && area);
}

// How one light source is written.
struct LightForm {
    const char* label = nullptr; // null: the light is not written
    int* counter = nullptr;      // gives the name number, and the ID number of lights with geometry
    int stripParameters = 0;     // 0: a point light; otherwise a strip with this parameter count
    // False only for spot lights: they are written and listed in kinds but left out of the
    // reported total.
    bool inTotal = true;
    // Appended to the writer's kinds list once for each light that is written.
    const char* kindEntry = "";
};

// One running number per label, each starting at 1 and kept across all elements of one send; Write
// hands out the current value and then increments it.
struct Counters {
    int general = 1, spot = 1, ies = 1, area = 1, window = 1;
};

// For a light of an element with geometry. An Area light with 30 or 98 parameters becomes a strip
// that keeps that count, and one with 66 becomes an IES point light. Anything else gets the empty
// form, whose null label makes WriteElement skip it.
LightForm GeometryLightForm(const GS::UniString& kind, Int32 c, Counters& n) {
    if (IsText(kind, "Omni"))
        return {"General_light", &n.general, 0, true, "Omni"};
    if (IsText(kind, "Spot"))
        return {"Spot_light", &n.spot, 0, false, "Spot"};
    if (IsText(kind, "Area") && (c == 98 || c == 30))
        return {"Area_light", &n.area, c, true, "Area_light"};
    if (IsText(kind, "Area") && c == 66)
        return {"IES_light", &n.ies, 0, true, "IES_light"};
    return {};
}

// For the single light of an element without geometry, an Area light is told apart by its
// parameters instead of its count. Parameter 18 of type 2 makes it IES; otherwise the falloff text
// in parameter 25 picks Area or Window, both written as 98-parameter strips.
LightForm LightOnlyForm(const ModelerAPI::ParameterList& parameters, Counters& n) {
    GS::UniString kind = KindText(parameters);
    if (IsText(kind, "Omni"))
        return {"General_light", &n.general, 0, true, "Omni"};
    if (IsText(kind, "Spot"))
        return {"Spot_light", &n.spot, 0, false, "Spot"};
    if (!IsText(kind, "Area"))
        return {};
    if (ParameterOrEmpty(parameters, 18).GetType() == 2)
        return {"IES_light", &n.ies, 0, true, "Area"};
    GS::UniString falloff = ParameterOrEmpty(parameters, 25).GetStringValue();
    if (IsText(falloff, "InverseSquare"))
        return {"Area_light", &n.area, 98, true, "Area_light"};
    if (IsText(falloff, "Linear"))
        return {"Window_light", &n.window, 98, true, "Window_light"};
    return {};
}

// Writes the light sources of one send into root_ and keeps what the reporter and WriteGroups need
// afterwards: the shared counts_, the per-label counters and named_, the hashes that a written
// light gave as its parent group.
class LightDocumentWriter {
public:
    LightDocumentWriter(TiXmlElement* root, LightInstanceCounts& counts) : root_(root), counts_(counts) {}

    void WriteElement(const ModelerAPI::Element& element) {
        GS::Guid guid = element.GetElemGuid();
        // The same hash CountLightInstances keyed counts_ with, so counts_ already holds an entry
        // for this element.
        UInt32 hash = LightElementHash(element);
        if (HasGeometry(element)) {
            for (Int32 j = 1; j <= element.GetLightCount(); ++j) {
                ModelerAPI::Light light = LightAt(element, j);
                ModelerAPI::ParameterList parameters;
                light.GetExtraParameters(&parameters);
                Int32 c = parameters.GetParameterCount();
                // The idNumber argument is read before Write increments the counter, so for these
                // lights the ID number equals the name number.
                LightForm form = GeometryLightForm(KindText(parameters), c, counters_);
                if (form.label)
                    Write(form, guid, hash, *form.counter, light);
            }
        } else if (element.GetLightCount() == 1) {
            // Without geometry an element is written only when it has exactly one light, and then
            // always with ID number 1; such elements with several lights write nothing.
            ModelerAPI::Light light = LightAt(element, 1);
            ModelerAPI::ParameterList parameters;
            light.GetExtraParameters(&parameters);
            // When no form fits and the kind is none of Omni, Spot or Area, the hash's count
            // becomes 0, so WriteGroups gives it no group unless a light already named it. An Area
            // light with an unknown falloff leaves the count as it was.
            LightForm form = LightOnlyForm(parameters, counters_);
            if (form.label)
                Write(form, guid, hash, 1, light);
            else if (!IsKnownKind(KindText(parameters)))
                counts_[hash] = 0;
        }
    }

    // The root group, then a shared group for every hash of repeated elements and for every
    // hash a written light names.
    void WriteGroups(const char* rootGroupName) {
        // Must run after every WriteElement, since named_ and any zeroed counts are final only
        // then.
        AddRootLightGroupXml(root_, rootGroupName);
        // Group numbers follow the map's ascending hashes and count only the groups written.
        // Example: counts {5:1, 9:3, 12:2} with nothing named give Group_1 for 9 and Group_2 for
        // 12.
        int group = 1;
        for (const auto& [hash, count] : counts_)
            if (count > 1 || named_.count(hash))
                AddLightGroupXml(root_, hash, "rootGroup", group++);
    }

    // Lights written whose form has inTotal set.
    int total = 0;
    // One entry per written light, in writing order, spot lights included.
    std::vector<std::string> kinds;

private:
    static ModelerAPI::Light LightAt(const ModelerAPI::Element& element, Int32 j) {
        ModelerAPI::Light light;
        element.GetLight(j, &light);
        return light;
    }

    static bool IsKnownKind(const GS::UniString& kind) {
        return IsText(kind, "Omni") || IsText(kind, "Spot") || IsText(kind, "Area");
    }

    void Write(const LightForm& form, const GS::Guid& guid, UInt32 hash, int idNumber,
               const ModelerAPI::Light& light) {
        // The hash is always present, because only elements that passed HasLights reach here, as
        // in the counting pass.
        int instances = counts_[hash];
        int nameNumber = (*form.counter)++;
        if (form.stripParameters)
            AddStripLightXml(root_, &guid, instances, hash, idNumber, form.label, nameNumber, light,
                             form.stripParameters);
        else
            AddPointLightXml(root_, &guid, instances, hash, idNumber, form.label, nameNumber, light);
        // Only a count of 2 or more makes the XML give the hash as the parent group, so only then
        // must WriteGroups emit that group even if the count is zeroed later.
        if (instances >= 2)
            named_.insert(hash);
        if (form.inTotal)
            ++total;
        kinds.emplace_back(form.kindEntry);
    }

    TiXmlElement* root_;
    LightInstanceCounts& counts_;
    Counters counters_;
    std::set<UInt32> named_;
};

} // namespace

UInt32 LightElementHash(const ModelerAPI::Element& element) {
    ModelerAPI::BaseElemId id;
    GS::NonInterruptibleProcessControl processControl(true);
    element.GetBaseElemId(&id, processControl, true, true, true, true);
    return kBuild.hostVersion == 22 ? static_cast<GS::HashValue>(id).value : id.GenerateHashValue();
}

void CountLightInstances(ModelerAPI::Model model, LightInstanceCounts& counts) {
    // Elements are numbered from 1. Example: three elements with one hash, one of which holds two
    // Omni lights, give that hash a count of 4.
    for (Int32 i = 1; i <= model.GetElementCount(); ++i) {
        ModelerAPI::Element element;
        model.GetElement(i, &element);
        if (!HasLights(element))
            continue;
        UInt32 hash = LightElementHash(element);
        counts[hash] += 1;
        if (element.GetLightCount() > 1 && CountsTwice(element))
            counts[hash] += 1;
    }
}

void SendLightsXml(const char16_t* projectPath, const char* rootGroupName, ZorviSession session,
                   const ModelerAPI::Model& model) {
    LightInstanceCounts counts;
    CountLightInstances(model, counts);
    // Counting has already run, but a model without elements returns here without sending
    // anything.
    if (model.GetElementCount() <= 0)
        return;

    TiXmlDocument document;
    // Once linked, root belongs to the document, since TinyXML frees linked children with their
    // parent.
    auto* root = new TiXmlElement("Root");
    document.LinkEndChild(root);
    LightDocumentWriter writer(root, counts);
    for (Int32 i = 1; i <= model.GetElementCount(); ++i) {
        ModelerAPI::Element element;
        model.GetElement(i, &element);
        if (HasLights(element))
            writer.WriteElement(element);
    }
    // The reporter gets the total and kinds before the groups are added; adding groups changes
    // neither.
    if (lightsReporter)
        lightsReporter(writer.total, writer.kinds);
    writer.WriteGroups(rootGroupName);

    TiXmlPrinter printer;
    document.Accept(&printer);
    // The printed UTF-8 text is converted to UTF-16 for the bridge call.
    std::u16string xml = Utf8BufferToWString(printer.CStr(), static_cast<int32_t>(printer.Size()));
    CallZorvi(&ZorviPluginApi::SendLightsDataXml, session, projectPath, xml.c_str());
    // Empty only when no element had lights; in that case the document holding just the root group
    // has already been sent before the user is told.
    if (counts.empty())
        ShowNotFoundMessage("kLightNotExistedTitle", "ZorviInactive2", "kLightNotExistedDesc", "NoLight");
}

void SetLightsReporter(LightsReporter reporter) {
    // Replaces any earlier reporter; passing null turns reporting off.
    lightsReporter = reporter;
}

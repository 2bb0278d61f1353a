// Edits of the project as the user makes them. The model is copied and changed, then put in
// place of the old one (passes still running on it keep theirs); afterwards the host tells
// the add-on what it tells it of such an edit:
//   move     the element observer hears "changed", when the element is observed;
//   add      the new-element catcher hears "new", then the change hook "elements";
//   delete   the element observer hears "deleted", when observed, then the change hook "elements";
//   material the attribute event handlers hear "modified", then the change hook "attributes".
#include "hostsim/host.h"
#include "hostsim/model_builder.h"
#include "slots.h"
#include "win/journal.h"

#include <fmt/format.h>

#include <algorithm>

namespace hostsim {
namespace {

std::shared_ptr<MD::Model> EditableCopy(const std::shared_ptr<const MD::Model>& model) {
    return model ? std::make_shared<MD::Model>(*model) : std::make_shared<MD::Model>();
}

// One counter for the whole model: the add-on compares generation ids with one mark. The
// counter only grows: the id of a deleted element is never given out again.
UInt32 NextGenId(const MD::Model& model, UInt32& lastGiven) {
    UInt32 highest = lastGiven;
    for (const MD::Element& element : model.elements)
        highest = std::max(highest, element.genId);
    return lastGiven = highest + 1;
}

MD::Element* FindElement(MD::Model& model, const GS::Guid& guid) {
    auto it = std::find_if(model.elements.begin(), model.elements.end(),
                           [&](const MD::Element& element) { return element.guid == guid; });
    return it == model.elements.end() ? nullptr : &*it;
}

// The GUID an attribute event names for a material: the host's attribute GUIDs are not part
// of the model, so one is made from the material's index.
GS::Guid MaterialGuid(Int32 index) {
    return GS::Guid(fmt::format("00000000-0000-0000-0002-{:012}", index));
}

} // namespace

bool Host::MoveElement(const GS::Guid& guid, const ModelerAPI::Vector& offset) {
    auto edited = EditableCopy(model);
    MD::Element* element = FindElement(*edited, guid);
    journal::Append("host", fmt::format("MoveElement {}{}", guid.ToString(), element ? "" : " -> none"));
    if (element == nullptr)
        return false;
    element->localToWorld.matrix[0][3] += offset.x;
    element->localToWorld.matrix[1][3] += offset.y;
    element->localToWorld.matrix[2][3] += offset.z;
    if (element->bounds) {
        element->bounds->xMin += offset.x, element->bounds->xMax += offset.x;
        element->bounds->yMin += offset.y, element->bounds->yMax += offset.y;
        element->bounds->zMin += offset.z, element->bounds->zMax += offset.z;
    }
    element->genId = NextGenId(*edited, lastGivenGenId_);
    model = edited;
    if (observedElements.contains(guid))
        NotifyElementEvent(elementObserver, HostElementEventCode::Changed, guid);
    return true;
}

GS::Guid Host::AddElement(MD::Element element) {
    auto edited = EditableCopy(model);
    if (element.guid.IsNull())
        element.guid = GS::Guid::Generate();
    element.genId = NextGenId(*edited, lastGivenGenId_);
    const GS::Guid guid = element.guid;
    const Int32 type = element.typeCode;
    edited->elements.push_back(std::move(element));
    IndexElements(*edited);
    model = edited;
    journal::Append("host", "AddElement " + guid.ToString());
    if (newElementFilter == 0 || newElementFilter == type)
        NotifyElementEvent(newElementCatcher, HostElementEventCode::New, guid);
    NotifyChangeHook(HostChangeKind::Elements);
    return guid;
}

bool Host::DeleteElement(const GS::Guid& guid) {
    auto edited = EditableCopy(model);
    MD::Element* element = FindElement(*edited, guid);
    journal::Append("host", fmt::format("DeleteElement {}{}", guid.ToString(), element ? "" : " -> none"));
    if (element == nullptr)
        return false;
    edited->elements.erase(edited->elements.begin() + (element - edited->elements.data()));
    IndexElements(*edited);
    model = edited;
    if (observedElements.erase(guid) > 0)
        NotifyElementEvent(elementObserver, HostElementEventCode::Deleted, guid);
    NotifyChangeHook(HostChangeKind::Elements);
    return true;
}

bool Host::ChangeMaterial(const GS::UniString& name, const ModelerAPI::Color& surfaceColor) {
    auto edited = EditableCopy(model);
    auto it = std::find_if(edited->materials.begin(), edited->materials.end(),
                           [&](const auto& material) { return material && material->name == name; });
    const bool found = it != edited->materials.end();
    journal::Append("host", fmt::format("ChangeMaterial \"{}\"{}", name.ToCStr(), found ? "" : " -> none"));
    if (!found)
        return false;
    auto material = std::make_shared<MD::Material>(**it);
    material->surfaceColor = surfaceColor;
    *it = material;
    model = edited;
    NotifyAttributeHandlers(AttributeEventKind::Attribute, {MaterialGuid(material->index)});
    NotifyChangeHook(HostChangeKind::Attributes);
    return true;
}

void Host::RenameAttributeFolder() {
    journal::Append("host", "RenameAttributeFolder");
    NotifyAttributeHandlers(AttributeEventKind::Folder, {});
    NotifyChangeHook(HostChangeKind::Attributes);
}

} // namespace hostsim

#include "live_edits.h"

#include <algorithm>

namespace {

namespace MD = ModelerAPI::Data;

// Far enough to see in the renderer, whatever the model's size.
constexpr double kMoveMetres = 2.0;

std::string ElementName(const MD::Element& element) {
    return element.title.IsEmpty() ? element.guid.ToString() : element.title.ToCStr();
}

// A colour that differs plainly from the one given.
ModelerAPI::Color Contrast(const ModelerAPI::Color& colour) {
    const bool reddish = colour.red > 0.6 && colour.green < 0.4 && colour.blue < 0.4;
    return reddish ? ModelerAPI::Color{0.1, 0.3, 0.9} : ModelerAPI::Color{0.9, 0.1, 0.1};
}

void MoveOneElement(hostsim::Host& host, const std::function<void(const std::string&)>& passDone) {
    if (!host.model || host.model->elements.empty())
        return;
    const MD::Element& element = host.model->elements.front();
    const GS::Guid guid = element.guid;
    const std::string name = ElementName(element);
    host.MoveElement(guid, {kMoveMetres, 0.0, 0.0});
    passDone("move " + name);
    host.MoveElement(guid, {-kMoveMetres, 0.0, 0.0});
    passDone("move back");
}

void ChangeOneMaterial(hostsim::Host& host, const std::function<void(const std::string&)>& passDone) {
    if (!host.model)
        return;
    const auto& materials = host.model->materials;
    auto it = std::find_if(materials.begin(), materials.end(),
                           [](const auto& material) { return material && !material->name.IsEmpty(); });
    if (it == materials.end())
        return;
    const GS::UniString name = (*it)->name;
    const ModelerAPI::Color original = (*it)->surfaceColor;
    host.ChangeMaterial(name, Contrast(original));
    passDone("material " + std::string(name.ToCStr()));
    host.ChangeMaterial(name, original);
    passDone("material back");
}

} // namespace

void RunLiveEdits(hostsim::Host& host, const std::function<void(const std::string& label)>& passDone) {
    MoveOneElement(host, passDone);
    ChangeOneMaterial(host, passDone);
}

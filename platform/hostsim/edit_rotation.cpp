/*
 * Plays the n-th edit of a repeating cycle of four project edits on a host: move, add, delete,
 * then material change. So n = 1 to 4 covers each kind once, and n = 5 begins round 1. Each kind
 * picks its target by stepping through the model's elements with its own stride, so successive
 * edits spread over the model in a fixed, repeatable order. Moves alternate direction by round and
 * material colours alternate every full pass over the names, so repeated edits keep changing the
 * project.
 */
#include "hostsim/edit_rotation.h"

#include <iterator>
#include <stdexcept>
#include <vector>

namespace hostsim {
namespace {

namespace MD = ModelerAPI::Data;

constexpr EditKind kRotation[] = {EditKind::Move, EditKind::Add, EditKind::Delete, EditKind::Material};

const MD::Element& Pick(const Host& host, int n, size_t stride) {
    const auto& elements = host.model->elements;
    if (elements.empty())
        throw std::logic_error("an edit rotation needs elements");
    // Picks the element at n·stride modulo the element count. With 10 elements and stride 37, n =
    // 2 picks index 74 % 10 = 4.
    return elements[static_cast<size_t>(n) * stride % elements.size()];
}

// The host tells only of observed elements moving: the first at or after the picked one.
const MD::Element& PickObserved(const Host& host, int n, size_t stride) {
    const auto& elements = host.model->elements;
    // The pointer difference gives back the picked index, so the search starts there and wraps
    // around. If no element is observed, the picked element itself is returned.
    const size_t first = static_cast<size_t>(&Pick(host, n, stride) - elements.data());
    for (size_t i = 0; i < elements.size(); ++i) {
        const MD::Element& element = elements[(first + i) % elements.size()];
        if (host.observedElements.contains(element.guid))
            return element;
    }
    return elements[first];
}

std::vector<GS::UniString> MaterialNames(const Host& host) {
    std::vector<GS::UniString> names;
    for (const auto& material : host.model->materials)
        if (material && !material->name.IsEmpty())
            names.push_back(material->name);
    if (names.empty())
        throw std::logic_error("an edit rotation needs a named material");
    return names;
}

std::string ChangeMaterial(Host& host, size_t round) {
    const auto names = MaterialNames(host);
    const GS::UniString& name = names[round % names.size()];
    // Each material's changes alternate between two colours.
    const bool second = (round / names.size()) % 2 == 1;
    host.ChangeMaterial(name, {second ? 0.75 : 0.25, 0.125, 0.625});
    return name.ToCStr();
}

} // namespace

const char* EditKindName(EditKind kind) {
    const char* const names[] = {"move", "add", "delete", "material"};
    return names[static_cast<int>(kind)];
}

RotatingEdit PlayRotatingEdit(Host& host, int n) {
    // n counts from 1, so n = 6 gives round 1 and rotation index 1, an add.
    const size_t round = static_cast<size_t>(n - 1) / std::size(kRotation);
    const EditKind kind = kRotation[static_cast<size_t>(n - 1) % std::size(kRotation)];
    switch (kind) {
    case EditKind::Move: {
        const GS::Guid guid = PickObserved(host, n, 37).guid;
        // Even rounds move the element by +1 in x and odd rounds by -1.
        host.MoveElement(guid, {round % 2 == 0 ? 1.0 : -1.0, 0.0, 0.0});
        return {kind, guid.ToString()};
    }
    case EditKind::Add: {
        MD::Element copy = Pick(host, n, 53);
        // A null GUID makes AddElement generate a fresh GUID for the copy.
        copy.guid = GS::Guid();
        return {kind, host.AddElement(std::move(copy)).ToString()};
    }
    case EditKind::Delete: {
        const GS::Guid guid = Pick(host, n, 71).guid;
        host.DeleteElement(guid);
        return {kind, guid.ToString()};
    }
    case EditKind::Material:
        break;
    }
    return {kind, ChangeMaterial(host, round)};
}

} // namespace hostsim

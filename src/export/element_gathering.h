#pragma once
// Which host elements an export takes, and which sub-elements (column segments, curtain-
// wall, stair and railing parts) go with each, found in the element's memo.
#include "HostElements.hpp"
#include "ModelerAPI.hpp"
#include "mesh/mesh_handler.h"

#include <cstdint>
#include <optional>
#include <unordered_map>

namespace KVN {

enum class ExportKind { Selection, Layered };

struct ElementHash {
    size_t operator()(const ModelerAPI::Element& element) const;
};
using ElementParts = std::unordered_map<ModelerAPI::Element, ElementSet, ElementHash>;

// False for the parts of curtain walls, stairs, railings, beams and columns.
bool IsExportableElementType(const HostElementRecord& record);
bool HasNoPolygons(ModelerAPI::Element element);
// The box is not inverted on any axis and the element has polygons.
bool HasBoundsAndPolygons(const ModelerAPI::Element& element);

// The accepted sub-elements of the element's memo arrays for its type (one memo read).
ElementSet CollectSubElements(const ModelerAPI::Model& model, const HostElementRecord& record);

// The element's sub-element set when the export keeps it; none when it does not.
std::optional<ElementSet> GatherElement(const ModelerAPI::Model& model, const ModelerAPI::Element& element,
                                        const HostElementRecord& record, ExportKind kind);

// Looks the GUID up, reads the element's record and enters a kept element with its set
// (replacing an earlier set). Unknown, invalid, zero-GUID and unreadable elements are
// passed over.
void GatherCandidate(const ModelerAPI::Model& model, const GS::Guid& guid, ExportKind kind,
                     ElementParts& parts);

} // namespace KVN

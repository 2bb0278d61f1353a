#pragma once
// Which elements of a project the renderer holds at the end, judged by what it draws: an
// element's own node must draw the element's triangles in the element's box, a copy its
// prototype's triangles in the element's box, and a category node the triangles of every
// element of its category.
#include "ModelerAPIData.hpp"
#include "hostsim/bridge.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace zorvic_host {

// An axis-aligned box in glTF's axes and metres; empty until a point is added.
struct Box {
    std::array<double, 3> min{std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
                              std::numeric_limits<double>::max()};
    std::array<double, 3> max{std::numeric_limits<double>::lowest(), std::numeric_limits<double>::lowest(),
                              std::numeric_limits<double>::lowest()};
    void Add(double x, double y, double z);
    bool Empty() const { return min[0] > max[0]; }
};

// What an element of the model draws: its visible polygons fanned into triangles, in world
// places.
struct ElementGeometry {
    std::string guid;
    int32_t typeCode = 0;
    size_t triangles = 0;
    Box box;
};
std::vector<ElementGeometry> ModelGeometry(const ModelerAPI::Data::Model& model);

struct Arrivals {
    size_t nodes = 0, inCategoryNodes = 0, copies = 0, leftOutByRule = 0;
    // One line per element that did not arrive, in the model's order: its GUID and why.
    std::vector<std::string> missing;
};
Arrivals CountArrivals(const std::vector<ElementGeometry>& elements,
                       const std::vector<hostsim::HeldNode>& scene);

} // namespace zorvic_host

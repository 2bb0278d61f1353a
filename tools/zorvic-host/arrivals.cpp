/*
 * Checks whether the scene the renderer holds draws each element of the model, and counts the ways
 * the elements arrived. ModelGeometry reduces each element to a triangle count and a world box in
 * glTF axes. CountArrivals then matches each element by GUID to a node or copy of its own and
 * judges it with JudgeOwn; failing that, it gathers the element under its category node for
 * JudgeCategory, which finds triangles through a TriangleIndex. Otherwise a curtain wall on the
 * category path counts as left out by rule, and anything else as missing. Every place comparison
 * allows a slack that grows with distance from the origin.
 */
#include "arrivals.h"

#include "hostsim/gltf_reader.h"
#include "pass_report.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace zorvic_host {
namespace {

namespace MD = ModelerAPI::Data;

// The renderer holds floats, the model doubles: places may differ by this much, more far
// from the origin.
double Slack(double value) {
    // At the origin the slack is 1e-4; at 1000 units it is 1e-4 + 1e-3 = 0.0011.
    return 1e-4 + 1e-6 * std::abs(value);
}

bool Near(double a, double b) {
    // The slack is taken from the larger magnitude, so Near(a, b) equals Near(b, a).
    return std::abs(a - b) <= Slack(std::max(std::abs(a), std::abs(b)));
}

bool SameBox(const Box& a, const Box& b) {
    // Two empty boxes match, and an empty box never matches a filled one.
    if (a.Empty() || b.Empty())
        return a.Empty() == b.Empty();
    for (size_t axis = 0; axis < 3; ++axis)
        if (!Near(a.min[axis], b.min[axis]) || !Near(a.max[axis], b.max[axis]))
            return false;
    return true;
}

bool Covers(const Box& outer, const Box& inner) {
    // An empty inner box counts as covered, so an element with no geometry passes this check.
    if (inner.Empty())
        return true;
    // The outer box may fall short of the inner one by at most the slack at each face.
    for (size_t axis = 0; axis < 3; ++axis)
        if (outer.min[axis] > inner.min[axis] + Slack(inner.min[axis]) ||
            outer.max[axis] < inner.max[axis] - Slack(inner.max[axis]))
            return false;
    return true;
}

Box BoxOf(const float* corners, size_t count) {
    Box box;
    // Only whole x, y, z triples are read; trailing floats that do not make a triple are ignored.
    for (size_t i = 0; i + 2 < count; i += 3)
        box.Add(corners[i], corners[i + 1], corners[i + 2]);
    return box;
}

void AddBody(const MD::Element& element, const MD::MeshBody& body, ElementGeometry& geometry) {
    for (const auto& polygon : body.polygons) {
        if (polygon.invisible)
            continue;
        for (const auto& part : polygon.parts) {
            // A part with n vertices adds n - 2 triangles, e.g. a quad adds 2; parts with fewer
            // than three vertices add none.
            if (part.vertices.size() < 3)
                continue;
            geometry.triangles += part.vertices.size() - 2;
            for (Int32 v : part.vertices) {
                // Vertex indices are 1-based; an index out of range is skipped for the box, but
                // its part's triangles were already counted.
                if (v < 1 || static_cast<size_t>(v) > body.vertices.size())
                    continue;
                // Moving to world and then to glTF axes makes the box comparable with the corners
                // the renderer holds.
                auto p = hostsim::HostToGltf(
                    element.localToWorld.Apply(body.vertices[static_cast<size_t>(v - 1)]));
                geometry.box.Add(p.x, p.y, p.z);
            }
        }
    }
}

// A category node's triangles by their boxes, sorted along the node's longest side, so that
// the triangles inside an element's box are found without looking at every one.
class TriangleIndex {
public:
    explicit TriangleIndex(const std::vector<float>& corners)
        : bounds_(BoxOf(corners.data(), corners.size())) {
        // The longest side of all the corners becomes the sort axis, so the search range in Inside
        // cuts off the most triangles.
        for (size_t axis = 1; axis < 3; ++axis)
            if (bounds_.max[axis] - bounds_.min[axis] > bounds_.max[axis_] - bounds_.min[axis_])
                axis_ = axis;
        // Nine floats make one triangle, three corners of x, y, z; trailing floats that do not
        // make a whole triangle are dropped.
        for (size_t t = 0; t + 9 <= corners.size(); t += 9)
            triangles_.push_back(BoxOf(&corners[t], 9));
        std::sort(triangles_.begin(), triangles_.end(),
                  [this](const Box& a, const Box& b) { return a.min[axis_] < b.min[axis_]; });
    }

    size_t Count() const { return triangles_.size(); }
    const Box& Bounds() const { return bounds_; }

    // The triangles that lie wholly inside `box`, counted up to `enough`.
    size_t Inside(const Box& box, size_t enough) const {
        const double from = box.min[axis_] - Slack(box.min[axis_]);
        const double to = box.max[axis_] + Slack(box.max[axis_]);
        // A triangle whose minimum lies below from cannot be covered on this axis, so the search
        // starts at the first one at or past it. The loop ends once minimums pass to, since the
        // sort puts every later triangle further along.
        auto it = std::lower_bound(triangles_.begin(), triangles_.end(), from,
                                   [this](const Box& t, double value) { return t.min[axis_] < value; });
        size_t inside = 0;
        // Counting stops at enough, so the caller learns only whether at least that many lie
        // inside.
        for (; it != triangles_.end() && it->min[axis_] <= to && inside < enough; ++it)
            inside += Covers(box, *it) ? 1 : 0;
        return inside;
    }

private:
    Box bounds_;
    size_t axis_ = 0;
    std::vector<Box> triangles_;
};

// How an element reached the renderer; with why when it did not.
struct Verdict {
    // Missing is the default, so an element that no branch judges is reported as missing.
    enum class Way { Node, Copy, CategoryNode, LeftOutByRule, Missing } way = Way::Missing;
    std::string why;
};

// An element with a node or copy of its own: that must draw the element.
Verdict JudgeOwn(const ElementGeometry& element, const hostsim::HeldNode& held) {
    const bool copy = !held.copyOf.empty();
    const std::string what = copy ? fmt::format("its copy of \"{}\"", held.copyOf) : "its node";
    // Nine floats make up each drawn triangle.
    const size_t drawn = held.corners.size() / 9;
    // An unfinished node fails first, so its triangle count and box are not judged.
    if (!held.whole)
        return {Verdict::Way::Missing,
                copy ? what + " has no finished prototype node" : what + " was never ended"};
    if (drawn != element.triangles)
        return {Verdict::Way::Missing,
                fmt::format("{} draws {} triangles, the element has {}", what, drawn, element.triangles)};
    if (!SameBox(BoxOf(held.corners.data(), held.corners.size()), element.box))
        return {Verdict::Way::Missing, what + " lies elsewhere than the element"};
    return {copy ? Verdict::Way::Copy : Verdict::Way::Node, ""};
}

// The elements of one category node: together they make up its triangles, and each finds its
// own triangles inside its box, so that an element sent twice cannot stand in for a lost one.
void JudgeCategory(const hostsim::HeldNode& held, const std::vector<ElementGeometry>& elements,
                   const std::vector<size_t>& members, std::vector<Verdict>& verdicts) {
    const TriangleIndex index(held.corners);
    // The members' triangles summed; the node must draw exactly this many.
    size_t expected = 0;
    for (size_t member : members)
        expected += elements[member].triangles;
    std::string fault;
    // A fault of the node as a whole becomes the reason for every one of its members.
    if (!held.whole)
        fault = fmt::format("node \"{}\" was never ended", held.name);
    else if (index.Count() != expected)
        fault = fmt::format("node \"{}\" draws {} triangles, its {} elements have {}", held.name,
                            index.Count(), members.size(), expected);
    for (size_t member : members) {
        const ElementGeometry& element = elements[member];
        std::string why = fault;
        if (why.empty() && !Covers(index.Bounds(), element.box))
            why = fmt::format("node \"{}\" does not reach over the element", held.name);
        else if (why.empty() && index.Inside(element.box, element.triangles) < element.triangles)
            why = fmt::format("node \"{}\" draws fewer than the element's {} triangles in its place",
                              held.name, element.triangles);
        verdicts[member] = {why.empty() ? Verdict::Way::CategoryNode : Verdict::Way::Missing, why};
    }
}

} // namespace

void Box::Add(double x, double y, double z) {
    const double p[3] = {x, y, z};
    // Each point widens min and max per axis, so the box ends as the bounds of all points added.
    for (size_t axis = 0; axis < 3; ++axis) {
        min[axis] = std::min(min[axis], p[axis]);
        max[axis] = std::max(max[axis], p[axis]);
    }
}

std::vector<ElementGeometry> ModelGeometry(const ModelerAPI::Data::Model& model) {
    std::vector<ElementGeometry> geometry;
    for (const auto& element : model.elements) {
        // One entry per model element, in model order, so indices line up with model.elements. An
        // element without vertices keeps 0 triangles and its box as first built.
        ElementGeometry& g = geometry.emplace_back();
        g.guid = element.guid.ToString();
        g.typeCode = element.typeCode;
        for (const auto& body : element.bodies)
            if (!body->vertices.empty())
                AddBody(element, *body, g);
    }
    return geometry;
}

Arrivals CountArrivals(const std::vector<ElementGeometry>& elements,
                       const std::vector<hostsim::HeldNode>& scene) {
    std::map<std::string, const hostsim::HeldNode*> held;
    for (const auto& node : scene)
        held[node.name] = &node;
    const bool categoryPath =
        std::any_of(scene.begin(), scene.end(), [](const auto& node) { return IsCategoryNode(node.name); });
    std::vector<Verdict> verdicts(elements.size());
    std::map<std::string, std::vector<size_t>> members;
    for (size_t i = 0; i < elements.size(); ++i) {
        const char* word = CategoryNodeOf(elements[i].typeCode);
        // A node of the element's own wins over its category node.
        if (auto own = held.find(elements[i].guid); own != held.end())
            verdicts[i] = JudgeOwn(elements[i], *own->second);
        else if (word && held.contains(word))
            members[word].push_back(i);
        else if (elements[i].typeCode == kCurtainWall && categoryPath)
            verdicts[i].way = Verdict::Way::LeftOutByRule;
        else
            verdicts[i].why = "the renderer holds nothing of it";
    }
    for (const auto& [word, list] : members)
        JudgeCategory(*held[word], elements, list, verdicts);
    Arrivals arrivals;
    for (size_t i = 0; i < elements.size(); ++i) {
        switch (verdicts[i].way) {
        case Verdict::Way::Node:
            ++arrivals.nodes;
            break;
        case Verdict::Way::Copy:
            ++arrivals.copies;
            break;
        case Verdict::Way::CategoryNode:
            ++arrivals.inCategoryNodes;
            break;
        case Verdict::Way::LeftOutByRule:
            ++arrivals.leftOutByRule;
            break;
        case Verdict::Way::Missing:
            // Each missing line reads "guid: reason".
            arrivals.missing.push_back(elements[i].guid + ": " + verdicts[i].why);
            break;
        }
    }
    return arrivals;
}

} // namespace zorvic_host

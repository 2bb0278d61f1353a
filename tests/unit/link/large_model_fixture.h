#pragma once
// Models of the category path: thousands of cheap elements without geometry around the few
// that a test is about, handed to the live link and to the host's element records alike.
#include "unit/link/live_link_fixture.h"

#include <map>
#include <optional>

// An element that matters to a test; every other element of the model is a bodiless
// object (type 6) of a base element of its own.
struct LargeElement {
    int number;
    Int32 type = 6;
    UInt32 genId = 1;
    bool meshed = true;
    uint64_t base = 0; // 0: one of its own
    ModelerAPI::Transformation placement = {};
    bool failMeshRead = false;
    bool failRecordRead = false;
};

// A tetrahedron-like body spanning all three axes: three faces, one of two parts.
inline std::shared_ptr<const MD::MeshBody> SpanningBody(double z = 0.0) {
    hostsim::BodyBuilder body;
    body.AddVertex(0, 0, z);
    body.AddVertex(1, 0, z);
    body.AddVertex(0, 2, z);
    body.AddVertex(0, 0, z + 3);
    body.AddVertex(1, 2, z + 1);
    body.AddPolygon(0, {{1, 2, 3}});
    body.AddPolygon(0, {{1, 2, 4}, {2, 5, 4}});
    body.AddPolygon(0, {{1, 3, 4}}, {1, 0, 0});
    return body.Build();
}

inline std::shared_ptr<const MD::Model> LargeModel(int count, const std::vector<LargeElement>& special) {
    std::map<int, LargeElement> byNumber;
    for (const auto& e : special)
        byNumber[e.number] = e;
    auto model = std::make_shared<MD::Model>();
    model->elements.reserve(static_cast<size_t>(count));
    for (int number = 1; number <= count; ++number) {
        auto it = byNumber.find(number);
        const LargeElement e = it != byNumber.end() ? it->second : LargeElement{number, 6, 1, false};
        MD::Element& element = model->elements.emplace_back();
        element.guid = TestGuid(number);
        element.typeCode = e.type;
        element.genId = e.genId;
        element.baseElemId = e.base != 0 ? e.base : 1'000'000 + static_cast<uint64_t>(number);
        element.localToWorld = e.placement;
        element.failMeshRead = e.failMeshRead;
        element.failRecordRead = e.failRecordRead;
        if (e.meshed)
            element.bodies = {SpanningBody(e.base != 0 ? 0.0 : number)};
    }
    hostsim::IndexElements(*model);
    return model;
}

inline size_t TriangleCount(const nlohmann::json& node) {
    size_t count = 0;
    for (const auto& list : node["triangles"])
        count += list["count"].get<size_t>();
    return count;
}

class LargeModelFixture : public LiveLinkFixture {
protected:
    bool PassOver(API_ElementDBEventID event, std::shared_ptr<const MD::Model> data) {
        host.model = data;
        ModelerAPI::Model model(data);
        return Pass(event, model);
    }

    // The node calls of the bridge since the last TakeBridgeCalls: begins, duplicates, deletes.
    std::vector<std::string> NodeCalls() {
        std::vector<std::string> calls;
        for (const auto& call : TakeBridgeCalls())
            if (call.starts_with("ZorviBeginNode") || call.starts_with("MaxDuplicateNode") ||
                call.starts_with("MaxDeleteNode") || call.starts_with("ZorviEndNode"))
                calls.push_back(call);
        return calls;
    }

    // The received nodes of this name, in the order sent.
    std::vector<nlohmann::json> NodesNamed(const std::string& name) const {
        std::vector<nlohmann::json> nodes;
        const auto received = Received();
        for (const auto& node : received["nodes"])
            if (node["name"] == name)
                nodes.push_back(node);
        return nodes;
    }

    nlohmann::json LastNode(const std::string& name) const {
        auto nodes = NodesNamed(name);
        return nodes.empty() ? nlohmann::json{{"triangles", nlohmann::json::array()}} : nodes.back();
    }

    // The triangles of the last node of this name; none when there is no such node.
    size_t LastTriangleCount(const std::string& name) const {
        auto nodes = NodesNamed(name);
        return nodes.empty() ? 0 : TriangleCount(nodes.back());
    }
};


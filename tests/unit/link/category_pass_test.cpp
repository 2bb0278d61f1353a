// Large models: the switch to category nodes and back, the classification, the mesh
// caches and the copies of repeated elements.
#include "unit/link/large_model_fixture.h"

#include "gltf_fixture.h"
#include "link/element_loop.h"
#include "util/scope_exit.h"

#include <tbb/global_control.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <set>

namespace {

using Triangles = std::vector<std::array<float, 9>>;

// The seven category node names, in the order the large path begins them. AfterCategoryNodes
// checks the first fourteen node calls against this order.
const std::vector<std::string> kWords = {"wall", "door", "slab", "beam", "window", "column", "curtainwall"};

std::string Quoted(const std::string& text) {
    return '"' + text + '"';
}

// The names of the nodes begun, in call order.
std::vector<std::string> Begun(const std::vector<std::string>& calls) {
    // Takes the text between the first two quotes of each begin call: ZorviBeginNode 1 "5" "5" 0
    // gives 5.
    std::vector<std::string> names;
    for (const auto& call : calls)
        if (call.starts_with("ZorviBeginNode"))
            names.push_back(
                call.substr(call.find('"') + 1, call.find('"', call.find('"') + 1) - call.find('"') - 1));
    return names;
}

bool IsCategoryWord(const std::string& name) {
    return std::find(kWords.begin(), kWords.end(), name) != kWords.end();
}

// The node calls after the seven category nodes, which come first, in their order, each
// holding no other node call; no category node comes later.
std::vector<std::string> AfterCategoryNodes(const std::vector<std::string>& calls) {
    // Each category node is a begin and an end with nothing between, so seven words make 2 × 7 =
    // 14 calls.
    const size_t categoryCalls = 2 * kWords.size();
    EXPECT_GE(calls.size(), categoryCalls);
    // The bound on calls.size() keeps the indexing inside a short list; the check above already
    // reports the shortfall.
    for (size_t i = 0; i < kWords.size() && 2 * i + 1 < calls.size(); ++i) {
        EXPECT_EQ(Begun({calls[2 * i]}), std::vector<std::string>{kWords[i]}) << "node call " << 2 * i;
        EXPECT_EQ(calls[2 * i + 1], "ZorviEndNode 1") << "a category node holds no other node call";
    }
    // The rest is everything after the fourteenth call, or nothing when fewer calls were made.
    std::vector<std::string> rest(calls.begin() + static_cast<long>(std::min(calls.size(), categoryCalls)),
                                  calls.end());
    for (const auto& name : Begun(rest))
        EXPECT_FALSE(IsCategoryWord(name)) << name << " after the elements of no category";
    return rest;
}

// Keeps each delete call from its first quote on, so MaxDeleteNode 1 "wall" gives "wall". This is
// why the expected lists are built with Quoted.
std::vector<std::string> Deletes(const std::vector<std::string>& calls) {
    std::vector<std::string> deletes;
    for (const auto& call : calls)
        if (call.starts_with("MaxDeleteNode"))
            deletes.push_back(call.substr(call.find('"')));
    return deletes;
}

// The element's world triangles in the renderer's axes, as the live link extracts them.
Triangles WorldTriangles(const MD::Element& element) {
    // Fans each convex part from its first vertex: a part with vertices a, b, c, d gives (a, b, c)
    // and (a, c, d). Part vertex numbers count from one, hence the minus one. Each world point (x,
    // y, z) is written as (y, -x, z).
    Triangles triangles;
    for (const auto& body : element.bodies)
        for (const auto& polygon : body->polygons)
            for (const auto& part : polygon.parts)
                for (size_t k = 2; k < part.vertices.size(); ++k) {
                    std::array<float, 9> t{};
                    size_t c = 0;
                    for (size_t v : {size_t{0}, k - 1, k}) {
                        auto w = element.localToWorld.Apply(
                            body->vertices[static_cast<size_t>(part.vertices[v] - 1)]);
                        for (float f :
                             {static_cast<float>(w.y), static_cast<float>(-w.x), static_cast<float>(w.z)})
                            t[c++] = f;
                    }
                    triangles.push_back(t);
                }
    return triangles;
}

// Cuts each triangle list's positions into nine floats per triangle; a tail shorter than nine is
// dropped.
Triangles NodeTriangles(const nlohmann::json& node) {
    Triangles triangles;
    for (const auto& list : node["triangles"]) {
        auto p = list["positions"].get<std::vector<float>>();
        for (size_t i = 0; i + 9 <= p.size(); i += 9) {
            std::array<float, 9> t{};
            std::copy_n(p.begin() + static_cast<long>(i), 9, t.begin());
            triangles.push_back(t);
        }
    }
    return triangles;
}

// Sorting lets triangle sets compare whatever order the link sent them in.
Triangles Sorted(Triangles t) {
    std::sort(t.begin(), t.end());
    return t;
}

// These tests take element number n to sit at elements[n - 1].
Triangles TrianglesOf(const MD::Model& model, std::initializer_list<int> numbers) {
    Triangles all;
    for (int number : numbers) {
        auto t = WorldTriangles(model.elements[static_cast<size_t>(number - 1)]);
        all.insert(all.end(), t.begin(), t.end());
    }
    return Sorted(all);
}

// Fills a 3 × 4 matrix row by row: value r × 4 + c goes to row r, column c, so the fourth column
// holds the move.
ModelerAPI::Transformation Rows(std::array<double, 12> m) {
    ModelerAPI::Transformation t;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            t.matrix[r][c] = m[static_cast<size_t>(r * 4 + c)];
    return t;
}

// A turn about z by `degrees`, then `scale` along the world axes, then a move.
ModelerAPI::Transformation Turned(double degrees, std::array<double, 3> scale, std::array<double, 3> at) {
    // For 90 degrees, c is about 0 and s is 1, giving rows (0, -sx, 0, x), (sy, 0, 0, y), (0, 0,
    // sz, z). Scaling whole rows applies the scale along world axes after the turn.
    const double a = degrees * std::numbers::pi / 180.0, c = std::cos(a), s = std::sin(a);
    return Rows(
        {scale[0] * c, -scale[0] * s, 0, at[0], scale[1] * s, scale[1] * c, 0, at[1], 0, 0, scale[2], at[2]});
}

class CategoryPass : public LargeModelFixture {};

// One element is given for each category word. Element 80 carries code 37, which the large path
// deletes and sends no node for.
std::vector<LargeElement> OnePerCategory() {
    return {{10, 1}, {20, 5}, {30, 8}, {40, 3}, {50, 4}, {60, 2}, {70, 39}, {80, 37}};
}

// At 5999 elements every element is a node of its own. At 6000 the large path takes over, and
// dropping back to 5999 undoes it.
TEST_F(CategoryPass, TheSwitchPointSendsCategoryNodesThenDeletesThemWhenTheModelShrinks) {
    auto small = LargeModel(5999, OnePerCategory()), large = LargeModel(6000, OnePerCategory());
    const std::vector<std::string> categorised = {Quoted(TestGuidText(10)), Quoted(TestGuidText(20)),
                                                  Quoted(TestGuidText(30)), Quoted(TestGuidText(40)),
                                                  Quoted(TestGuidText(50)), Quoted(TestGuidText(60)),
                                                  Quoted(TestGuidText(70)), Quoted(TestGuidText(80))};
    ASSERT_TRUE(PassOver(3, small));
    auto calls = NodeCalls();
    // 5999 elements give 5999 nodes begun and no category node.
    EXPECT_EQ(Begun(calls).size(), 5999u);
    EXPECT_TRUE(NodesNamed("wall").empty());

    ASSERT_TRUE(PassOver(-2, large));
    calls = NodeCalls();
    auto begun = Begun(calls);
    ASSERT_EQ(begun.size(), 8u); // the seven categories, then the one new element
    // Of the 6000 elements, only element 6000 is new; the unchanged elements keep the nodes they
    // had.
    EXPECT_EQ(Begun(AfterCategoryNodes(calls)), std::vector<std::string>{TestGuidText(6000)});
    EXPECT_EQ(Deletes(calls), categorised) << "categorised and type-37 elements, in GUID order";
    EXPECT_EQ(LastTriangleCount("wall"), 4u);
    EXPECT_EQ(LastTriangleCount("door"), 4u);

    ASSERT_TRUE(PassOver(-2, small));
    calls = NodeCalls();
    auto deletes = Deletes(calls);
    // Shrinking deletes the seven category nodes first, in their order, then element 6000's own
    // node.
    ASSERT_GE(deletes.size(), 7u);
    for (size_t i = 0; i < 7; ++i)
        EXPECT_EQ(deletes[i], Quoted(kWords[i]));
    EXPECT_EQ(std::vector<std::string>(deletes.begin() + 7, deletes.end()),
              std::vector<std::string>{Quoted(TestGuidText(6000))});
    // Each of the eight special elements is begun again as a node of its own; they are compared
    // here as a sorted list.
    auto own = Begun(calls);
    std::sort(own.begin(), own.end());
    std::vector<std::string> expected;
    for (int number : {10, 20, 30, 40, 50, 60, 70, 80})
        expected.push_back(TestGuidText(number));
    EXPECT_EQ(own, expected);
    // The category's mesh cache goes with its node.
    EXPECT_TRUE(linker.GetMeshCache(DirectLinker::kWall).empty());

    // Freshly extracted: the categories' records were emptied with their nodes.
    ASSERT_TRUE(PassOver(-2, large));
    EXPECT_EQ(LastTriangleCount("wall"), 4u);
    // Going large again deletes the eight element nodes, as the first switch did.
    EXPECT_EQ(Deletes(NodeCalls()).size(), 8u);
}

// The groups and copies of a large model go with its category nodes: a later small pass keeps
// none of its elements, and with them its model, alive.
TEST_F(CategoryPass, ASmallPassAfterALargeOneLetsTheLargeModelGo) {
    // Watches the large model without holding it. After the block, only what the linker keeps can
    // keep the model alive.
    std::weak_ptr<const MD::Model> watched;
    {
        auto large = LargeModel(6000, {{10, 6, 1, true, 7}, {11, 6, 1, true, 7}, {12, 6, 1, true, 7}});
        watched = large;
        ASSERT_TRUE(PassOver(3, large));
        auto calls = NodeCalls();
        // Three elements share base 7: the first is an ordinary node and the other two are copies.
        ASSERT_EQ(std::count_if(calls.begin(), calls.end(),
                                [](const auto& call) { return call.starts_with("MaxDuplicateNode"); }),
                  2);
    }
    // Ten elements fall below the large path, so its category nodes, groups and copies are given
    // up.
    ASSERT_TRUE(PassOver(-2, LargeModel(10, {})));
    EXPECT_TRUE(watched.expired()) << "the last large pass's elements are still held";
}

// An unreadable record right after a wall's must not read as a wall.
TEST_F(CategoryPass, ElementsAreSortedByTypeCode) {
    std::vector<LargeElement> special = {{1, 1},   {2, 1},   {3, 5},   {4, 8},   {5, 3},   {6, 70},
                                         {7, 4},   {8, 2},   {9, 71},  {10, 38}, {11, 39}, {12, 40},
                                         {13, 41}, {14, 42}, {15, 37}, {16, 6},  {17, 47}};
    // Element 2 has wall code 1, but its record cannot be read. It must come out as its own node,
    // not inside wall.
    special[1].failRecordRead = true;
    auto data = LargeModel(6000, special);
    ASSERT_TRUE(PassOver(3, data));

    // By this map, codes go to nodes as follows: 1 to wall, 5 to door, 8 to slab, 3 and 70 to
    // beam, 4 to window, 2 and 71 to column, and 38 to 42 to curtainwall. Codes 6 and 47 go as
    // their own nodes, and 37 goes nowhere.
    const std::map<std::string, Triangles> expected = {
        {"wall", TrianglesOf(*data, {1})},
        {"door", TrianglesOf(*data, {3})},
        {"slab", TrianglesOf(*data, {4})},
        {"beam", TrianglesOf(*data, {5, 6})},
        {"window", TrianglesOf(*data, {7})},
        {"column", TrianglesOf(*data, {8, 9})},
        {"curtainwall", TrianglesOf(*data, {10, 11, 12, 13, 14})}};
    for (const auto& [word, triangles] : expected) {
        auto nodes = NodesNamed(word);
        ASSERT_EQ(nodes.size(), 1u) << word;
        // Each category node holds exactly the triangles of its elements, compared as sorted sets.
        EXPECT_EQ(Sorted(NodeTriangles(nodes[0])), triangles) << word;
    }
    for (int own : {2, 16, 17})
        EXPECT_EQ(NodesNamed(TestGuidText(own)).size(), 1u) << own;
    EXPECT_TRUE(NodesNamed(TestGuidText(15)).empty()) << "type 37 is not sent on this path";
}

TEST_F(CategoryPass, CachesReadOnlyWhatChangedAndDropWhatWent) {
    // There are four walls: 10, 11, 12 and 6001. When readable is false, every wall but 11 fails
    // on a mesh read, so a pass that read them would fail. Wall 11 stays readable, and it is the
    // one whose generation is raised.
    auto walls = [](UInt32 raised, bool readable, bool withLast) {
        std::vector<LargeElement> special = {{10, 1}, {11, 1}, {12, 1}, {6001, 1}};
        for (auto& e : special)
            e.failMeshRead = !readable;
        special[1].genId = raised;
        special[1].failMeshRead = false;
        return LargeModel(withLast ? 6001 : 6000, special);
    };
    // The first pass reads every wall and fills the cache.
    ASSERT_TRUE(PassOver(3, walls(1, true, true)));
    const Triangles all = TrianglesOf(*host.model, {10, 11, 12, 6001});
    ASSERT_EQ(Sorted(NodeTriangles(LastNode("wall"))), all);

    // Unchanged, and a raised wall: only it is read, the node still holds every wall.
    ASSERT_TRUE(PassOver(-2, walls(1, false, true)));
    EXPECT_EQ(Sorted(NodeTriangles(LastNode("wall"))), all);
    // Raising wall 11 to generation 2 reads only that wall. The others come from the cache, so
    // their failing reads are never reached.
    ASSERT_TRUE(PassOver(-2, walls(2, false, true)));
    EXPECT_EQ(Sorted(NodeTriangles(LastNode("wall"))), all);
    // The category's highest generation seen follows wall 11.
    EXPECT_EQ(linker.GetMaxGenId(DirectLinker::kWall), 2u);
    // Called only to take the node calls made so far, so that the delete check below sees the next
    // pass alone.
    NodeCalls();

    // Without element 6001 the model has 6000 elements and loses that wall.
    ASSERT_TRUE(PassOver(-2, walls(2, false, false)));
    EXPECT_EQ(Sorted(NodeTriangles(LastNode("wall"))), TrianglesOf(*host.model, {10, 11, 12}));
    EXPECT_EQ(Deletes(NodeCalls()), std::vector<std::string>{})
        << "no delete for a wall gone from its category";
    // The cache drops the wall that is gone, leaving three entries.
    EXPECT_EQ(linker.GetMeshCache(DirectLinker::kWall).size(), 3u);
}

// On eight threads the pool reads a first pass's walls while the calling thread still
// classifies; a wall that cannot be read fails the pass as it does on one thread: the node holds
// the other walls, the wall stays out of the record, and the next pass reads it.
TEST_F(CategoryPass, AnUnreadableWallFailsAFirstPassAndTheNextPassReadsIt) {
    // Runs on one thread and then on eight, each time from a reset linker.
    for (size_t threads : {1u, 8u}) {
        SCOPED_TRACE(threads);
        tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
        linker.Reset();
        std::vector<LargeElement> walls = {{10, 1}, {11, 1}, {12, 1}, {5990, 1}};
        walls[1].failMeshRead = true;
        // Wall 11's failure throws out of the pass, yet the other walls are still in the node.
        EXPECT_THROW(PassOver(3, LargeModel(6000, walls)), GS::Exception);
        EXPECT_EQ(Sorted(NodeTriangles(LastNode("wall"))), TrianglesOf(*host.model, {10, 12, 5990}));
        EXPECT_FALSE(linker.GetGuidSet(DirectLinker::kWall).contains(TestGuid(11)));

        walls[1].failMeshRead = false;
        ASSERT_TRUE(PassOver(-2, LargeModel(6000, walls)));
        EXPECT_EQ(Sorted(NodeTriangles(LastNode("wall"))), TrianglesOf(*host.model, {10, 11, 12, 5990}));
    }
}

// The renderer's matrix of a duplicate, applied to its prototype's local triangles as rows.
Triangles Placed(const Triangles& local, const std::vector<float>& m) {
    // Treats each corner as the row (x, y, z, 1) times a 4 × 4 matrix held row by row. Output
    // coordinate j of corner c takes m[j], m[4 + j], m[8 + j] and the move m[12 + j].
    Triangles placed;
    for (const auto& t : local) {
        std::array<float, 9> out{};
        for (int c = 0; c < 3; ++c)
            for (int j = 0; j < 3; ++j)
                out[static_cast<size_t>(c * 3 + j)] =
                    t[static_cast<size_t>(c * 3)] * m[static_cast<size_t>(j)] +
                    t[static_cast<size_t>(c * 3 + 1)] * m[static_cast<size_t>(4 + j)] +
                    t[static_cast<size_t>(c * 3 + 2)] * m[static_cast<size_t>(8 + j)] +
                    m[static_cast<size_t>(12 + j)];
        placed.push_back(out);
    }
    return placed;
}

// copy says whether the element is expected as a duplicate of the group's prototype rather than as
// a node of its own.
struct PlacementCase {
    int number;
    const char* what;
    ModelerAPI::Transformation placement;
    bool copy;
};

TEST_F(CategoryPass, CopiesArePlacedByTheExactTransform) {
    // Turns, a uniform scale, a mirror and a tilt keep an element a copy. A scale that differs by
    // axis after a turn, or a shear, makes it an ordinary node.
    const std::vector<PlacementCase> cases = {
        {101, "identity at (1, 2, 3)", hostsim::Translation(1, 2, 3), true},
        {102, "turned 30 degrees, scaled 2", Turned(30, {2, 2, 2}, {5, -3, 1.5}), true},
        {103, "a turn with a mirror", Rows({0, -2, 0, 5, -2, 0, 0, -3, 0, 0, 2, 1.5}), true},
        {104, "tilted 90 degrees about x", Rows({1, 0, 0, 4, 0, 0, -1, 1, 0, 1, 0, 2}), true},
        {105, "scaled (2, 3, 1) after a turn", Turned(30, {2, 3, 1}, {0, 0, 0}), false},
        {106, "a shear", Rows({1, 0.5, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}), false}};
    // Element 100, on base 77 with no placement given, starts the group.
    std::vector<LargeElement> special = {{100, 6, 1, true, 77}};
    for (const auto& c : cases)
        special.push_back({c.number, 6, 1, true, 77, c.placement});
    ASSERT_TRUE(PassOver(3, LargeModel(6000, special)));

    const auto prototype = NodesNamed("77");
    ASSERT_EQ(prototype.size(), 1u);
    // The prototype is a node named for its base element, not for an element.
    EXPECT_FALSE(prototype[0]["isElement"]);
    const Triangles local = NodeTriangles(prototype[0]);
    std::map<std::string, std::vector<float>> duplicates;
    const auto received = Received();
    for (const auto& d : received["duplicates"])
        duplicates[d["guid"].get<std::string>()] = d["transform"].get<std::vector<float>>();
    for (const auto& c : cases) {
        const std::string guid = TestGuidText(c.number);
        ASSERT_EQ(duplicates.contains(guid), c.copy) << c.what;
        EXPECT_EQ(NodesNamed(guid).size(), c.copy ? 0u : 1u) << c.what;
        if (!c.copy)
            continue;
        const Triangles expected = WorldTriangles(host.model->elements[static_cast<size_t>(c.number - 1)]);
        const Triangles placed = Placed(local, duplicates[guid]);
        // Placing the prototype's local triangles by a copy's matrix must give that element's
        // world triangles within 1e-4, triangle for triangle in order.
        ASSERT_EQ(placed.size(), expected.size());
        for (size_t t = 0; t < placed.size(); ++t)
            for (size_t k = 0; k < 9; ++k)
                EXPECT_NEAR(placed[t][k], expected[t][k], 1e-4) << c.what << " triangle " << t;
    }
    // By value: -0 equals 0.
    EXPECT_EQ(duplicates[TestGuidText(101)],
              (std::vector<float>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2, -1, 3, 1}));
    // The renderer's move is the world move written as (y, -x, z): (1, 2, 3) gives 2, -1, 3, and
    // (5, -3, 1.5) gives -3, -5, 1.5.
    EXPECT_EQ(duplicates[TestGuidText(103)],
              (std::vector<float>{0, 2, 0, 0, 2, 0, 0, 0, 0, 0, 2, 0, -3, -5, 1.5f, 1}));
    EXPECT_EQ(NodesNamed(TestGuidText(100)).size(), 1u) << "the group's first element is an ordinary node";
}

TEST_F(CategoryPass, AGroupOfThreeSendsOnePrototypeAndResendsItForAMovedCopy) {
    // There are two groups besides base 5: bases 1 and 2^32, named 1 and 1-2 below. A move greater
    // than zero shifts element 202 and raises its generation to 2.
    auto model = [](double move) {
        return LargeModel(6000,
                          {{200, 6, 1, true, 5, Turned(0, {1, 1, 1}, {0, 0, 0})},
                           {201, 6, 1, true, 5, Turned(90, {1, 1, 1}, {10, 0, 0})},
                           {202, 6, move > 0 ? 2u : 1u, true, 5, Turned(45, {1, 1, 1}, {20 + move, 0, 0})},
                           {300, 6, 1, true, 1},
                           {301, 6, 1, true, 1, hostsim::Translation(0, 5, 0)},
                           {302, 6, 1, true, uint64_t{1} << 32},
                           {303, 6, 1, true, uint64_t{1} << 32, hostsim::Translation(0, 9, 0)}});
    };
    ASSERT_TRUE(PassOver(3, model(0)));
    auto calls = AfterCategoryNodes(NodeCalls());
    const std::string prototypeBegin = "ZorviBeginNode 1 \"5\" \"5\" 0";
    auto begin = std::find(calls.begin(), calls.end(), prototypeBegin);
    ASSERT_NE(begin, calls.end());
    EXPECT_EQ(*(begin + 1), "ZorviEndNode 1") << "the prototype ends before anything else is sent";
    std::vector<std::string> duplicates;
    for (auto it = calls.begin(); it != calls.end(); ++it)
        if (it->starts_with("MaxDuplicateNode")) {
            duplicates.push_back(*it);
            // Every copy of base 5 is sent after its prototype begins.
            if (it->find("\"5\"") != std::string::npos)
                EXPECT_GT(it - calls.begin(), begin - calls.begin()) << *it;
        }
    std::sort(duplicates.begin(), duplicates.end());
    // The copies are sorted because their order among themselves is not checked.
    EXPECT_EQ(duplicates,
              (std::vector<std::string>{"MaxDuplicateNode 1 \"1\" " + Quoted(TestGuidText(301)),
                                        "MaxDuplicateNode 1 \"1-2\" " + Quoted(TestGuidText(303)),
                                        "MaxDuplicateNode 1 \"5\" " + Quoted(TestGuidText(201)),
                                        "MaxDuplicateNode 1 \"5\" " + Quoted(TestGuidText(202))}));
    // Element 200, the first of base 5, is an ordinary node.
    EXPECT_EQ(NodesNamed(TestGuidText(200)).size(), 1u);

    ASSERT_TRUE(PassOver(-2, model(0)));
    auto begun = Begun(NodeCalls());
    EXPECT_EQ(begun, kWords) << "an unchanged pass sends only the category nodes";

    // Moving copy 202 deletes it, sends the prototype again and duplicates it anew; nothing else
    // is sent.
    ASSERT_TRUE(PassOver(-2, model(1)));
    calls = NodeCalls();
    EXPECT_EQ(AfterCategoryNodes(calls),
              (std::vector<std::string>{"MaxDeleteNode 1 " + Quoted(TestGuidText(202)), prototypeBegin,
                                               "ZorviEndNode 1",
                                               "MaxDuplicateNode 1 \"5\" " + Quoted(TestGuidText(202))}));
}

// The model lists the copies against their GUID order: the first in GUID order is the
// ordinary node, whatever its place in the model.
TEST_F(CategoryPass, AGroupsOrdinaryNodeIsItsFirstElementInGuidOrder) {
    // Swapping the GUIDs of elements 400 and 402 puts the group's lowest GUID last in model order.
    // IndexElements runs again after the edit.
    auto data = std::make_shared<MD::Model>(
        *LargeModel(6000, {{400, 6, 1, true, 7, Turned(0, {1, 1, 1}, {0, 0, 0})},
                           {401, 6, 1, true, 7, Turned(90, {1, 1, 1}, {5, 0, 0})},
                           {402, 6, 1, true, 7, Turned(180, {1, 1, 1}, {9, 0, 0})}}));
    std::swap(data->elements[399].guid, data->elements[401].guid);
    hostsim::IndexElements(*data);

    ASSERT_TRUE(PassOver(3, data));

    std::vector<std::string> duplicates;
    for (const auto& call : NodeCalls())
        if (call.starts_with("MaxDuplicateNode"))
            duplicates.push_back(call);
    std::sort(duplicates.begin(), duplicates.end());
    // The ordinary node carries GUID 400, now on the element turned 180 degrees, and the other two
    // elements are copies.
    EXPECT_EQ(duplicates,
              (std::vector<std::string>{"MaxDuplicateNode 1 \"7\" " + Quoted(TestGuidText(401)),
                                        "MaxDuplicateNode 1 \"7\" " + Quoted(TestGuidText(402))}));
    EXPECT_EQ(NodesNamed(TestGuidText(400)).size(), 1u);
}

// A copy whose element gets a base of its own is sent as an ordinary node from then on.
TEST_F(CategoryPass, ACopyThatLeavesItsGroupBecomesAnOrdinaryNode) {
    // When leaving, element 402 moves to base 8 and generation 2.
    auto model = [](bool leaves) {
        return LargeModel(
            6000, {{400, 6, 1, true, 7, Turned(0, {1, 1, 1}, {0, 0, 0})},
                   {401, 6, 1, true, 7, Turned(90, {1, 1, 1}, {5, 0, 0})},
                   {402, 6, leaves ? 2u : 1u, true, leaves ? 8u : 7u, Turned(180, {1, 1, 1}, {9, 0, 0})}});
    };
    ASSERT_TRUE(PassOver(3, model(false)));
    NodeCalls();

    ASSERT_TRUE(PassOver(-2, model(true)));

    auto calls = NodeCalls();
    // The copy's duplicate is deleted, and the element is begun as a node named by its own GUID.
    EXPECT_EQ(AfterCategoryNodes(calls),
              (std::vector<std::string>{"MaxDeleteNode 1 " + Quoted(TestGuidText(402)),
                                               "ZorviBeginNode 1 " + Quoted(TestGuidText(402)) + " " +
                                                   Quoted(TestGuidText(402)) + " 1",
                                               "ZorviEndNode 1"}));
}

// A copy is tested again when its element changes: sheared, it is an ordinary node; turned
// back, a copy again.
TEST_F(CategoryPass, ACopyChangedToAShearIsAnOrdinaryNodeUntilItIsTurnedBack) {
    // The generation rises with each edit, so the link tests the copy again.
    auto model = [](unsigned generation, bool sheared) {
        return LargeModel(6000, {{400, 6, 1, true, 7, Turned(0, {1, 1, 1}, {0, 0, 0})},
                                 {401, 6, 1, true, 7, Turned(90, {1, 1, 1}, {5, 0, 0})},
                                 {402, 6, generation, true, 7,
                                  sheared ? Rows({1, 0.5, 0, 9, 0, 1, 0, 0, 0, 0, 1, 0})
                                          : Turned(180, {1, 1, 1}, {9, 0, 0})}});
    };
    ASSERT_TRUE(PassOver(3, model(1, false)));
    NodeCalls();
    const std::string guid = Quoted(TestGuidText(402));

    ASSERT_TRUE(PassOver(-2, model(2, true)));
    // Once sheared, the copy's duplicate is deleted and an ordinary node takes its place.
    EXPECT_EQ(AfterCategoryNodes(NodeCalls()),
              (std::vector<std::string>{"MaxDeleteNode 1 " + guid,
                                        "ZorviBeginNode 1 " + guid + " " + guid + " 1", "ZorviEndNode 1"}));

    ASSERT_TRUE(PassOver(-2, model(2, true)));
    EXPECT_EQ(AfterCategoryNodes(NodeCalls()), std::vector<std::string>{})
        << "unchanged, it stays as it is";

    // Turned back at generation 3, the ordinary node is deleted, the prototype is sent again and
    // the element is a copy once more.
    ASSERT_TRUE(PassOver(-2, model(3, false)));
    EXPECT_EQ(AfterCategoryNodes(NodeCalls()),
              (std::vector<std::string>{"MaxDeleteNode 1 " + guid, "ZorviBeginNode 1 \"7\" \"7\" 0",
                                        "ZorviEndNode 1", "MaxDuplicateNode 1 \"7\" " + guid}));
}

// Base elements 1 and 2^32 share a hash. Once every element of the first is gone from the
// model, new copies of the second still go under its own name: a name never passes to another
// base element in a session.
TEST_F(CategoryPass, AGroupNameStaysWithItsBaseElementAfterTheOtherBaseIsDeleted) {
    const uint64_t first = 1, second = uint64_t{1} << 32;
    const LargeElement second1{302, 6, 1, true, second},
        second2{303, 6, 1, true, second, hostsim::Translation(0, 9, 0)};
    // On the first pass the two bases get the names 1 and 1-2.
    ASSERT_TRUE(PassOver(3, LargeModel(6000, {{300, 6, 1, true, first},
                                              {301, 6, 1, true, first, hostsim::Translation(0, 5, 0)},
                                              second1,
                                              second2})));
    ASSERT_EQ(NodesNamed("1").size(), 1u);
    ASSERT_EQ(NodesNamed("1-2").size(), 1u);
    NodeCalls();

    // Still 6000 elements: the first base element's two are deleted, a third copy is added.
    auto edited = std::make_shared<MD::Model>(
        *LargeModel(6002, {second1, second2, {6001, 6, 2, true, second, hostsim::Translation(0, 12, 0)}}));
    std::erase_if(edited->elements,
                  [](const MD::Element& e) { return e.guid == TestGuid(300) || e.guid == TestGuid(301); });
    hostsim::IndexElements(*edited);
    ASSERT_TRUE(PassOver(-2, edited));
    // Keeps the calls that quote a text beginning with 1.
    std::vector<std::string> grouped;
    for (const auto& call : NodeCalls())
        if (call.find(" \"1") != std::string::npos)
            grouped.push_back(call);
    // The second base's prototype is begun under 1-2 and its new copy goes under 1-2, although 1
    // no longer names anything.
    EXPECT_EQ(grouped,
              (std::vector<std::string>{"ZorviBeginNode 1 \"1-2\" \"1-2\" 0",
                                        "MaxDuplicateNode 1 \"1-2\" " + Quoted(TestGuidText(6001))}));
}

// A prototype whose meshes cannot be read is not sent; the group's next copy sends it.
TEST_F(CategoryPass, AnUnreadablePrototypeIsSentByTheNextCopy) {
    // Parallelism is limited to one thread for this test.
    tbb::global_control threads(tbb::global_control::max_allowed_parallelism, 1);
    std::vector<LargeElement> special = {{400, 6, 1, true, 9}, {401, 6, 1, true, 9}, {402, 6, 1, true, 9}};
    special[1].failMeshRead = true;
    // Element 401's failed read throws out of the pass. The group still gets its prototype, named
    // 9, and one copy, 402.
    EXPECT_THROW(PassOver(3, LargeModel(6000, special)), GS::Exception);
    EXPECT_EQ(NodesNamed("9").size(), 1u);
    ASSERT_EQ(Received()["duplicates"].size(), 1u);
    EXPECT_EQ(Received()["duplicates"][0]["guid"], TestGuidText(402));
    // Element 401 is kept out of the set of all sent GUIDs.
    EXPECT_FALSE(linker.GetGuidSet(DirectLinker::kAll).contains(TestGuid(401)));
}

class LargeModelStress : public LargeModelFixture {
protected:
    // 6000 elements is enough for the large path; the options add mixed types, 30 distinct bodies
    // and textures. changed is how many elements the generator alters.
    static hostsim::GeneratedModelOptions Options(Int32 changed) {
        return {.elements = 6000,
                .polygonsPerElement = 4,
                .materials = 4,
                .texturedMaterials = 2,
                .textureSize = 4,
                .distinctBodies = 30,
                .changedElements = changed,
                .mixedTypes = true};
    }
};

// A first pass, then a pass with 600 elements changed, both on up to eight threads.
TEST_F(LargeModelStress, EightThreadsSendCategoriesTexturesAndCopies) {
    tbb::global_control threads(tbb::global_control::max_allowed_parallelism, 8);
    ASSERT_TRUE(PassOver(3, hostsim::GenerateModelData(Options(0))));
    ASSERT_TRUE(PassOver(-2, hostsim::GenerateModelData(Options(600))));

    const auto received = Received();
    std::set<std::string> names, materials;
    for (const auto& material : received["materials"])
        materials.insert(material["name"].get<std::string>());
    for (const auto& node : received["nodes"]) {
        // Every node was ended, and every triangle list names a material the renderer received.
        ASSERT_TRUE(node["ended"]);
        names.insert(node["name"].get<std::string>());
        for (const auto& list : node["triangles"])
            ASSERT_TRUE(materials.contains(list["material"].get<std::string>())) << list["material"];
    }
    for (const auto& word : kWords)
        EXPECT_TRUE(names.contains(word)) << word;
    EXPECT_TRUE(materials.contains("Material 1 - Texture 1"));
    // More than 1000 copies arrive, each placed from a prototype that exists as a node.
    ASSERT_GT(received["duplicates"].size(), 1000u);
    for (const auto& d : received["duplicates"])
        ASSERT_TRUE(names.contains(d["prototype"].get<std::string>()));
    EXPECT_EQ(received["strayTriangles"], 0);
}

// Each category node's bridge calls from its begin to its end, the session number left out.
std::map<std::string, std::vector<std::string>> CategoryNodeCalls(const std::vector<std::string>& calls) {
    std::map<std::string, std::vector<std::string>> nodes;
    std::vector<std::string>* open = nullptr;
    for (std::string call : calls) {
        // Removes the session number, the word after the first space. ZorviBeginNode 4 "wall" …
        // becomes ZorviBeginNode "wall" …, and ZorviEndNode 4 becomes ZorviEndNode.
        call.erase(call.find(' '), call.find(' ', call.find(' ') + 1) - call.find(' '));
        if (call.starts_with("ZorviBeginNode")) {
            const auto names = Begun({call});
            // Only a category word opens a collected node; any other begin stops collection until
            // the next category begins.
            open = std::ranges::count(kWords, names[0]) ? &nodes[names[0]] : nullptr;
        }
        if (open)
            open->push_back(call);
        // This check comes after the push, so the end call is kept with its node.
        if (call.starts_with("ZorviEndNode"))
            open = nullptr;
    }
    return nodes;
}

// The category nodes do not depend on the threads that extract them: the same calls in the
// same order, the materials that their elements' extraction registered after the begin and
// before the first triangles. A cache's order follows its history, so the runs compared
// both follow a first one.
TEST_F(LargeModelStress, CategoryNodesAreTheSameOnOneThreadAndOnEight) {
    std::vector<std::map<std::string, std::vector<std::string>>> runs;
    for (size_t threads : {1, 1, 8}) {
        tbb::global_control control(tbb::global_control::max_allowed_parallelism, threads);
        linker.Reset();
        // Discards the calls made before the pass, so each run holds only its own.
        TakeBridgeCalls();
        ASSERT_TRUE(PassOver(3, hostsim::GenerateModelData(Options(0))));
        runs.push_back(CategoryNodeCalls(TakeBridgeCalls()));
    }
    ASSERT_EQ(runs[1].size(), kWords.size());
    EXPECT_TRUE(runs[1] == runs[2]);
    size_t materials = 0;
    for (const auto& [word, calls] : runs[2]) {
        auto firstTriangles =
            std::ranges::find_if(calls, [](auto& c) { return c.starts_with("MaxAddTriangles"); });
        EXPECT_NE(firstTriangles, calls.end()) << word;
        // Counts the material registrations between a node's begin and its first triangles; none
        // may come after them.
        materials += std::count_if(calls.begin(), firstTriangles,
                                   [](auto& c) { return c.starts_with("AddMaterial"); });
        EXPECT_TRUE(std::none_of(firstTriangles, calls.end(), [](auto& c) {
            return c.starts_with("AddMaterial");
        })) << word;
    }
    // At least one category registered a material, so the order checked above was not empty.
    EXPECT_GT(materials, 0u);
}

// A live link whose store of one category fails once, as a failed allocation would.
class StoreFailingLinker : public DirectLinker {
public:
    using DirectLinker::DirectLinker;
    // The category word whose store throws. It is cleared before the throw, so the store fails
    // only once.
    std::u16string failing;

protected:
    void StoreCategory(CategoryPart& part) override {
        // A matching category throws std::bad_alloc without storing; any other category goes to
        // the base store.
        if (part.category.word == failing) {
            failing.clear();
            throw std::bad_alloc();
        }
        DirectLinker::StoreCategory(part);
    }
};

// A large model whose wall, door and slab each carry a texture of their own on a known material:
// their extraction registers a material that no other element has.
std::shared_ptr<const MD::Model> OwnTexturesModel() {
    // Elements 10, 20 and 30 carry codes 1, 5 and 8: wall, door and slab.
    auto data = std::make_shared<MD::Model>(*LargeModel(6000, {{10, 1}, {20, 5}, {30, 8}}));
    for (auto [number, word] : {std::pair{10, "wall"}, {20, "door"}, {30, "slab"}}) {
        MD::Material material = ColouredMaterial(word, 0.5);
        // Material indices count from one, so the new material takes the list's size plus one
        // before it is added.
        material.index = static_cast<Int32>(data->materials.size()) + 1;
        data->materials.push_back(std::make_shared<const MD::Material>(material));
        hostsim::BodyBuilder body;
        // Each body is a unit square at a height equal to the element number, with one polygon
        // bearing a 2 × 2 texture named after the word.
        for (auto [x, y] : {std::pair{0, 0}, {1, 0}, {1, 1}, {0, 1}})
            body.AddVertex(x, y, number);
        body.AddPolygon(material.index, {{1, 2, 3, 4}}).texture =
            hostsim::MakeTexture(std::string(word) + " grain", 2, 2);
        data->elements[static_cast<size_t>(number - 1)].bodies = {body.Build()};
    }
    return data;
}

// A category that fails stops none after it, and its record stays, so that the next pass sends
// every material the renderer lacks: the failed category's own textured material included.
TEST_F(LargeModelFixture, AFailedCategoryLeavesNoMaterialMissingAfterTheNextPass) {
    StoreFailingLinker failing(&current);
    failing.failing = u"door";
    auto data = OwnTexturesModel();
    host.model = data;
    // Each pass sets current to the model and hands it to the linker. ScopeExit empties current
    // when the pass ends, also when it throws.
    auto pass = [&](API_ElementDBEventID event) {
        current = ModelerAPI::Model(data);
        failing.SetModel(&current);
        ScopeExit end([&] { current = ModelerAPI::Model(); });
        return failing.link(event, API_Guid());
    };
    // Door's store throws once, yet the pass had already sent slab when the throw left it.
    EXPECT_THROW(pass(3), std::bad_alloc);
    auto received = bridge->Session(failing.GetSession());
    std::set<std::string> begun, materials;
    for (const auto& node : received["nodes"])
        begun.insert(node["name"].get<std::string>());
    EXPECT_TRUE(begun.contains("slab")) << "the categories after the failed one go in its pass";
    EXPECT_FALSE(begun.contains("door"));

    // The next pass sends the door and every textured material, each named as material - texture.
    ASSERT_TRUE(pass(-2));
    received = bridge->Session(failing.GetSession());
    for (const auto& material : received["materials"])
        materials.insert(material["name"].get<std::string>());
    for (const char* name : {"wall - wall grain", "door - door grain", "slab - slab grain"})
        EXPECT_TRUE(materials.contains(name)) << name;
    for (const auto& node : received["nodes"])
        for (const auto& list : node["triangles"])
            EXPECT_TRUE(materials.contains(list["material"].get<std::string>())) << list["material"];
    failing.Reset();
}

// The received scene lines up with its source: the same triangles and box, type 37 aside.
TEST_F(CategoryPass, TheReceivedSceneOfALargeModelLinesUpWithItsSource) {
    // 6000 elements with 25 distinct bodies and mixed types, sent in one first pass.
    auto data = hostsim::GenerateModelData({.elements = 6000,
                                            .polygonsPerElement = 4,
                                            .materials = 2,
                                            .distinctBodies = 25,
                                            .mixedTypes = true});
    ASSERT_TRUE(PassOver(3, data));
    gltf_fixture::TempFolder folder;
    ASSERT_TRUE(bridge->WriteReceivedGlb(linker.GetSession(), folder.path / "received.glb"));
    auto received = gltf_fixture::ReadWorld(folder.path / "received.glb");

    size_t triangles = 0;
    gltf_fixture::Box box;
    for (const auto& element : data->elements) {
        // Elements of HostElemType::CurtainWall are left out of both the count and the box.
        if (element.typeCode == HostElemType::CurtainWall)
            continue;
        for (const auto& t : WorldTriangles(element)) {
            ++triangles;
            // World (1, 2, 3) is (2, -1, 3) to the renderer and (1, 3, -2) in glTF, that is (-r1,
            // r2, -r0).
            for (size_t c = 0; c < 9; c += 3) // renderer (y, -x, z) to glTF (x, z, -y)
                box.Add(std::array<double, 3>{-t[c + 1], t[c + 2], -t[c]});
        }
    }
    // The triangle counts must match. Fewer than 6000 nodes shows that the copies and categories
    // took effect.
    EXPECT_EQ(received.triangles, triangles);
    ASSERT_LT(received.order.size(), 6000u) << "copies and category nodes, not one node per element";
    for (int axis = 0; axis < 3; ++axis) {
        // The box corners must agree within 1e-3 on each axis.
        EXPECT_NEAR(received.box.min[axis], box.min[axis], 1e-3) << axis;
        EXPECT_NEAR(received.box.max[axis], box.max[axis], 1e-3) << axis;
    }
}

// A copy's name is held in place up to 39 characters (a GUID's text has 36) and on the heap
// beyond; a slot that held a long name and then a short one gives the short one.
TEST(CopyName, EveryNameComesBackWhateverTheSlotHeldBefore) {
    const std::u16string guid = u"0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9";
    DirectLinker::ElementLoop::Copy copy;
    // Each name goes into the same Copy after the one before it. 39 characters fit in place, while
    // 40 and 100 do not. The GUID after 100 reads back from a slot that held a long name, and the
    // empty name follows a short one.
    for (const std::u16string& name :
         {guid, std::u16string(39, u'a'), std::u16string(40, u'b'), std::u16string(100, u'c'), guid,
          std::u16string(), std::u16string(41, u'd')}) {
        copy.SetName(name);
        EXPECT_EQ(std::u16string(copy.Name()), name) << name.size();
    }
}

} // namespace

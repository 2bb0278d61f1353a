// The stand-in bridge: answers as the tests ask and keeps everything it receives.
#include "bridge/control.h"
#include "bridge/exports.h"
#include "received_scene.h"

#include "win/codepage.h"
#include "win/files.h"
#include "win/journal.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <concepts>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

using nlohmann::json;

namespace {

// A null pointer gives an empty string; any other text is converted from UTF-16 to UTF-8.
std::string Text(const char16_t* s) {
    return s ? win::Utf16ToUtf8(s) : std::string();
}

// Marks text that the journal writes in double quotes, so an empty or spaced argument still shows
// as one argument.
struct Quoted {
    std::string text;
};
Quoted Q(const char16_t* s) {
    return {Text(s)};
}

// The Arg overloads turn each argument kind into its journal text; for example, Q(u"a b") journals
// as "a b" with the quotes.
std::string Arg(const Quoted& q) {
    return '"' + q.text + '"';
}
std::string Arg(const std::string& s) {
    return s;
}
// A null C string journals as nothing.
std::string Arg(const char* s) {
    return s ? s : "";
}
// The non-template bool overload wins over the integral template for an exact bool argument, so
// flags journal as 1 or 0.
std::string Arg(bool b) {
    return b ? "1" : "0";
}
// The shortest text that reads back as the same float.
std::string Shortest(float f) {
    // Thirty-two chars hold any float in shortest form; to_chars returns the end of what it wrote,
    // so the string takes just those chars, e.g. 0.1f gives "0.1".
    char buf[32];
    return std::string(buf, std::to_chars(buf, buf + sizeof buf, f).ptr);
}
std::string Arg(float f) {
    return Shortest(f);
}
// Covers int and int64_t arguments such as session handles and counts.
template <std::integral T> std::string Arg(T v) {
    return std::to_string(v);
}

// The fold appends a space and each argument in turn: Line("DestroySession", int64_t{3}) gives
// "DestroySession 3".
template <class... A> std::string Line(const char* name, const A&... args) {
    std::string s = name;
    ((s += ' ', s += Arg(args)), ...);
    return s;
}
// Every call is counted, for the renderer that goes away after a given call.
void CountCall(const char* name);
// The call is counted before it is journaled, so every logged call takes part in the failure
// counting.
template <class... A> void Log(const char* name, const A&... args) {
    CountCall(name);
    journal::Append("bridge", Line(name, args...));
}
// Hands the result back unchanged and journals it after an arrow, e.g. "CreateSession -> 4".
// Callers compute the result before this runs, so the call that makes the renderer go away still
// answers normally.
template <class R, class... A> R LogResult(R result, const char* name, const A&... args) {
    CountCall(name);
    journal::Append("bridge", Line(name, args...) + " -> " + Arg(result));
    return result;
}

// Read back as a double, so 0.1f reports as 0.1.
double Num(float f) {
    // Converting 0.1f straight to double gives 0.100000001490116..., while going through the
    // shortest text gives 0.1.
    std::string text = Shortest(f);
    double d = 0;
    std::from_chars(text.data(), text.data() + text.size(), d);
    return d;
}
json Nums(const std::vector<float>& v) {
    json a = json::array();
    for (float f : v)
        a.push_back(Num(f));
    return a;
}
// A null pointer or a count of zero or less gives an empty vector, so a missing float array
// reports as [].
template <class T> std::vector<T> Copy(const T* p, int64_t count) {
    return p && count > 0 ? std::vector<T>(p, p + count) : std::vector<T>{};
}

using standin::Node;

// Everything received on one handle. A destroyed session stays in the map, so its reports and glTF
// export still work.
struct Session {
    int64_t handle = 0;
    bool destroyed = false;
    int disconnects = 0;
    // Stays null until ZorviSetSceneSettings; MetresPerUnit falls back to its default then.
    json sceneSettings;
    bool genMatInstances = false;
    std::string modelFilePath;
    // A vector rather than a map, so materials keep their order of first arrival.
    std::vector<std::pair<std::string, std::string>> materials;
    int materialUpdates = 0;
    // Each begun node, indexed by place; scene, open and freeNodes hold places in this vector.
    std::vector<Node> nodes;
    // The renderer's scene: each name's latest node, until MaxDeleteNode removes it.
    std::map<std::string, size_t> scene;
    // Each calling thread streams its own node, so open nodes are kept per thread; in strict
    // mode the session has one open node, whoever calls.
    std::map<std::thread::id, std::vector<size_t>> open;
    int strayTriangles = 0;
    // Without history, MaxDuplicateNode adds nothing here.
    json duplicates = json::array();
    // The copies in the renderer's scene: element GUID to prototype key and transform.
    std::map<std::string, std::pair<std::string, std::vector<float>>> copies;
    std::vector<std::string> deleted;
    // Without history: places in `nodes` of deleted nodes, for the next nodes begun.
    std::vector<size_t> freeNodes;
    json scenes = json::array();
    json camera;
    // Keyed by property key alone; the entity number and name are only journaled.
    json entityProperties = json::object();
    json sentCameraProperties = json::array();
    std::vector<std::string> lights;
    int sendProcessed = 0, sendScenes = 0, sendCamera = 0;
    bool exportStarted = false, exportEnded = false;
    std::vector<std::string> savedFiles;
};

// Answers for a connection call; past the end the last answer repeats, and an empty queue answers
// 0.
struct Queue {
    std::vector<int> answers;
    size_t next = 0;
    int Take() {
        if (answers.empty())
            return 0;
        // With answers {5, 0}, Take gives 5, then 0, then 0 forever, because next keeps growing
        // and min clamps it to the last index.
        int a = answers[std::min(next, answers.size() - 1)];
        ++next;
        return a;
    }
    // Replaces the answers and restarts at the first.
    void Set(const int* results, int count) { *this = {Copy(results, count), 0}; }
};

// All configurable answers and every session; ZorviStandin_Reset assigns a fresh Data to bring
// back these defaults.
struct Data {
    int renderStatus = 4;
    bool renderPathAccepted = true;
    std::optional<std::u16string> installFolder;
    int startLinkResult = 0;
    Queue startResults, connectResults;
    std::u16string version = u"1.5.0";
    std::string clientId = "zorvi-standin-cid-0001";
    std::u16string logDir;
    // -1 means SetSyncMode was never called with a value.
    int syncMode = -1;
    // Handles in creation order, destroyed ones included, for ZorviStandin_SessionsJson.
    std::vector<int64_t> order;
    std::map<int64_t, Session> sessions;
    bool strict = false;
    std::vector<std::string> violations;
    bool keepHistory = true;
    // The renderer goes away after this many calls (of failFunction, or of any function
    // when it is empty); -1: never.
    int failAfter = -1;
    std::string failFunction;
    int failCounted = 0;
    bool lost = false;
    // CreateSession makes this many more sessions, then answers 0; -1: it never refuses.
    int sessionsBeforeRefusal = -1;
};

// Every exported function except the ones that only journal and ZorviStandin_LoadCount takes this
// lock, so the state is changed by one call at a time.
std::mutex bridgeMutex;
// Outside Data, so Reset does not restart handles; it starts at 1, so 0 is free to mean a refused
// session.
int64_t nextHandle = 1;
Data data;
// LoadCounter's constructor runs once each time the library's static objects are initialised, so
// loads counts those runs.
int loads = 0;
const struct LoadCounter {
    LoadCounter() { ++loads; }
} loadCounter;

// Nothing is counted while failure is off, once the renderer is gone, or for a name other than
// failFunction. With failAfter 2 and no function, the second counted call sets lost, and every
// call after it sees the renderer gone.
void CountCall(const char* name) {
    if (data.failAfter < 0 || data.lost || (!data.failFunction.empty() && data.failFunction != name))
        return;
    // lost stays set, because of the early return, until FailAfterCalls or Reset clears it.
    data.lost = ++data.failCounted >= data.failAfter;
}

// A renderer that went away answers "not ready", and refuses every connection.
constexpr int kRendererGone = 0;
constexpr int kConnectionRefused = 7;

int StatusAnswer() {
    return data.lost ? kRendererGone : data.renderStatus;
}

// Take runs even while the renderer is gone, so the queue keeps advancing; when it comes back,
// answers resume from the later position.
int ConnectAnswer(Queue& queue) {
    int answer = queue.Take();
    return data.lost ? kConnectionRefused : answer;
}

// Journaled at once and also kept in order for ZorviStandin_StrictViolationsJson.
void Violation(std::string what) {
    journal::Append("bridge", "strict: " + what);
    data.violations.push_back(std::move(what));
}

// Unknown, 0 and destroyed sessions are journaled by the caller and otherwise ignored;
// in strict mode they are violations.
Session* Live(int64_t s) {
    // Destroyed sessions are found but treated as not live.
    auto it = data.sessions.find(s);
    Session* live = it == data.sessions.end() || it->second.destroyed ? nullptr : &it->second;
    if (!live && data.strict)
        Violation("call on session " + std::to_string(s) + ", which is not open");
    return live;
}

// Where a node begun goes: at the end, or without history in the place of the node of its
// name it replaces, or of a deleted node.
size_t NodeSlot(Session& s, const std::string& name) {
    // With history a node always gets a new place at the end. Without it, a node of the same name
    // that was ended gives up its place: with nodes [A ended], beginning A again reuses place 0.
    // An open node of that name is never overwritten.
    if (!data.keepHistory) {
        if (auto it = s.scene.find(name); it != s.scene.end() && s.nodes[it->second].ended)
            return it->second;
        // A place freed by ForgetNode is taken next.
        if (!s.freeNodes.empty()) {
            const size_t slot = s.freeNodes.back();
            s.freeNodes.pop_back();
            return slot;
        }
    }
    s.nodes.emplace_back();
    return s.nodes.size() - 1;
}

// Without history a deleted node's place is freed for the next node begun.
void ForgetNode(Session& s, const std::string& name) {
    // A name not in the scene changes nothing.
    auto it = s.scene.find(name);
    if (it == s.scene.end())
        return;
    // Only an ended node's place is freed, because an open node is still referenced from the open
    // lists.
    if (!data.keepHistory && s.nodes[it->second].ended) {
        s.nodes[it->second] = Node{};
        s.freeNodes.push_back(it->second);
    }
    s.scene.erase(it);
}

// The calling stream's open nodes: the thread's own, or in strict mode the session's one.
std::vector<size_t>& OpenNodes(Session& s) {
    // The default thread id is the shared key in strict mode. operator[] creates an empty list on
    // first use, so callers always get a list.
    return s.open[data.strict ? std::thread::id() : std::this_thread::get_id()];
}

json NodeJson(const Node& n) {
    json tris = json::array();
    for (const auto& t : n.triangles)
        tris.push_back({{"material", t.material},
                        {"count", t.count},
                        {"mode", t.mode},
                        {"positions", Nums(t.positions)},
                        {"normals", Nums(t.normals)},
                        {"uvs", Nums(t.uvs)}});
    return {{"name", n.name},           {"name2", n.name2}, {"transform", Nums(n.transform)},
            {"isElement", n.isElement}, {"ended", n.ended}, {"triangles", tris}};
}

// The same fields SaveToFile writes to the mesh file.
json MeshJson(const Session& s) {
    json materials = json::array(), nodes = json::array();
    for (const auto& [name, xml] : s.materials)
        materials.push_back({{"name", name}, {"xml", xml}});
    for (const auto& n : s.nodes)
        nodes.push_back(NodeJson(n));
    return {{"session", s.handle}, {"materials", materials}, {"nodes", nodes}};
}

json SessionJson(const Session& s) {
    json j = MeshJson(s);
    j["destroyed"] = s.destroyed;
    j["disconnects"] = s.disconnects;
    j["sceneSettings"] = s.sceneSettings;
    j["genMatInstances"] = s.genMatInstances;
    j["modelFilePath"] = s.modelFilePath;
    j["materialUpdates"] = s.materialUpdates;
    j["strayTriangles"] = s.strayTriangles;
    j["duplicates"] = s.duplicates;
    j["deleted"] = s.deleted;
    j["scenes"] = s.scenes;
    j["camera"] = s.camera;
    j["entityProperties"] = s.entityProperties;
    j["sentCameraProperties"] = s.sentCameraProperties;
    j["lights"] = s.lights;
    j["sendProcessed"] = s.sendProcessed;
    j["sendScenes"] = s.sendScenes;
    j["sendCamera"] = s.sendCamera;
    j["exportStarted"] = s.exportStarted;
    j["exportEnded"] = s.exportEnded;
    j["savedFiles"] = s.savedFiles;
    return j;
}

// Unscaled meshes come with scene settings whose scale turns them into centimetres.
double MetresPerUnit(const Session& s) {
    return (s.sceneSettings.is_object() ? s.sceneSettings["scale"].get<double>() : 1.0) / 100.0;
}

// The scene's element nodes (instancing prototypes left out), in the order they were begun.
std::vector<size_t> ElementNodes(const Session& s) {
    // scene iterates by name, so the places are sorted. With history, place order is begin order;
    // without it, a reused place keeps the position of the node it replaced.
    std::vector<size_t> order;
    for (const auto& [name, index] : s.scene)
        if (s.nodes[index].isElement)
            order.push_back(index);
    std::sort(order.begin(), order.end());
    return order;
}

// A copy takes the latest node sent under its prototype's key.
standin::Copy CopyOf(const Session& s, const std::string& guid) {
    // at throws for a GUID that is not a copy; both callers pass only GUIDs taken from or checked
    // against copies.
    const auto& [key, transform] = s.copies.at(guid);
    auto prototype = s.scene.find(key);
    // The prototype is null when no node of that key is in the scene, whether it was deleted or
    // never sent. The pointer points into nodes and is used only while the lock is held.
    return {guid, prototype == s.scene.end() ? nullptr : &s.nodes[prototype->second], transform};
}

// Copies at most size - 1 units and always terminates, as the callers' fixed buffers need.
template <class C> void CopyOut(std::basic_string_view<C> text, C* buffer, int size) {
    // A null buffer or a size of zero or less writes nothing. With size 4 and the text "1.5.0",
    // "1.5" and the terminator are written.
    if (!buffer || size <= 0)
        return;
    size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
    std::copy_n(text.data(), n, buffer);
    buffer[n] = C{};
}

const char* Report(json j) {
    // The text is thread_local, so the returned pointer lives until the next Report on the same
    // thread.
    thread_local std::string text;
    text = j.dump();
    return text.c_str();
}

} // namespace

bool SetZorviRenderPath(const char16_t* installFolder) {
    std::lock_guard lock(bridgeMutex);
    // With an install folder set, only that exact text is accepted and a null path is refused;
    // otherwise the configured flag decides.
    bool accepted = data.installFolder ? installFolder && *data.installFolder == installFolder
                                       : data.renderPathAccepted;
    return LogResult(accepted, "SetZorviRenderPath", Q(installFolder));
}

// The int pointer is ignored.
int GetZorviRenderStatus(int*) {
    std::lock_guard lock(bridgeMutex);
    return LogResult(StatusAnswer(), "GetZorviRenderStatus");
}

int StartLinkZorviRender(const char16_t* projectPath) {
    std::lock_guard lock(bridgeMutex);
    return LogResult(data.startLinkResult, "StartLinkZorviRender", Q(projectPath));
}

int64_t CreateSession() {
    std::lock_guard lock(bridgeMutex);
    // A refusal uses no handle. After RefuseSessionsAfter(2), two sessions are made, and the third
    // call answers 0. A value of -1 is never decremented, so CreateSession never refuses then.
    if (data.sessionsBeforeRefusal == 0)
        return LogResult(int64_t{0}, "CreateSession");
    if (data.sessionsBeforeRefusal > 0)
        --data.sessionsBeforeRefusal;
    int64_t h = nextHandle++;
    data.order.push_back(h);
    data.sessions[h].handle = h;
    return LogResult(h, "CreateSession");
}

void DestroySession(int64_t session) {
    std::lock_guard lock(bridgeMutex);
    // Journaled even for an unknown session, before Live decides whether anything changes.
    Log("DestroySession", session);
    if (auto* s = Live(session))
        s->destroyed = true;
}

void SetModelFilePath(int64_t session, const char16_t* projectPath) {
    std::lock_guard lock(bridgeMutex);
    Log("SetModelFilePath", session, Q(projectPath));
    if (auto* s = Live(session))
        s->modelFilePath = Text(projectPath);
}

void DisConnect(int64_t session) {
    std::lock_guard lock(bridgeMutex);
    Log("DisConnect", session);
    // Counted with a plain lookup, so a destroyed session still counts disconnects; Live runs in
    // strict mode only to record the violation.
    if (auto it = data.sessions.find(session); it != data.sessions.end())
        ++it->second.disconnects;
    if (data.strict)
        Live(session);
}

void SetGenMatInstances(int64_t session, bool on) {
    std::lock_guard lock(bridgeMutex);
    Log("SetGenMatInstances", session, on);
    if (auto* s = Live(session))
        s->genMatInstances = on;
}

void AddMaterial(int64_t session, const char16_t* name, const char16_t* xml) {
    std::lock_guard lock(bridgeMutex);
    // The XML is not journaled. A repeated name keeps its first place, takes the new XML and
    // counts as an update.
    Log("AddMaterial", session, Q(name));
    auto* s = Live(session);
    if (!s)
        return;
    std::string key = Text(name);
    auto it =
        std::find_if(s->materials.begin(), s->materials.end(), [&](const auto& m) { return m.first == key; });
    if (it == s->materials.end()) {
        s->materials.emplace_back(key, Text(xml));
    } else {
        it->second = Text(xml);
        ++s->materialUpdates;
    }
}

void AddScene(int64_t session, const char16_t* cameraGuid, const char16_t* sceneName, const float* camera9,
              float fovDegrees) {
    std::lock_guard lock(bridgeMutex);
    Log("AddScene", session, Q(cameraGuid), Q(sceneName), fovDegrees);
    // A null camera pointer stores []; exactly 9 floats are read otherwise.
    if (auto* s = Live(session))
        s->scenes.push_back({{"guid", Text(cameraGuid)},
                             {"name", Text(sceneName)},
                             {"camera", Nums(Copy(camera9, 9))},
                             {"fov", Num(fovDegrees)}});
}

void MaxAddTriangles(int64_t session, const char16_t* materialKey, int32_t triangleCount,
                     const float* positions, const float* normals, const float* uvs, int mode) {
    std::lock_guard lock(bridgeMutex);
    Log("MaxAddTriangles", session, Q(materialKey), triangleCount);
    auto* s = Live(session);
    if (!s)
        return;
    // Triangles go to the innermost open node of the calling thread, or of the session in strict
    // mode.
    auto& open = OpenNodes(*s);
    if (open.empty()) {
        // A stray batch is counted in both modes, but it is a violation only in strict mode.
        ++s->strayTriangles;
        if (data.strict)
            Violation("triangles outside a node on session " + std::to_string(session));
        return;
    }
    // A negative count becomes 0. The 64-bit product cannot overflow for any int32 count. Each
    // triangle has 9 floats of positions and of normals (3 corners by 3) and 6 of uvs, so a count
    // of 2 copies 18, 18 and 12.
    int64_t n = std::max(triangleCount, 0);
    s->nodes[open.back()].triangles.push_back({Text(materialKey), static_cast<int>(n), mode,
                                                       Copy(positions, n * 9), Copy(normals, n * 9),
                                                       Copy(uvs, n * 6)});
}

void MaxDuplicateNode(int64_t session, const char16_t* prototypeKey, const char16_t* elementGuid,
                      const float* transform16) {
    std::lock_guard lock(bridgeMutex);
    Log("MaxDuplicateNode", session, Q(prototypeKey), Q(elementGuid));
    auto* s = Live(session);
    if (!s)
        return;
    const std::string guid = Text(elementGuid), prototype = Text(prototypeKey);
    std::vector<float> transform = Copy(transform16, 16);
    if (data.keepHistory)
        s->duplicates.push_back({{"prototype", prototype}, {"guid", guid}, {"transform", Nums(transform)}});
    // The GUID becomes a copy: a node of that name leaves the scene, and a repeated GUID replaces
    // the earlier prototype and transform. A later ZorviBeginNode of the name turns it back into a
    // node, so a name is never both.
    ForgetNode(*s, guid);
    s->copies[guid] = {prototype, std::move(transform)};
}

void MaxDeleteNode(int64_t session, const char16_t* elementGuid) {
    std::lock_guard lock(bridgeMutex);
    Log("MaxDeleteNode", session, Q(elementGuid));
    if (auto* s = Live(session)) {
        const std::string name = Text(elementGuid);
        // The name is recorded whether or not the scene knows it.
        if (data.keepHistory)
            s->deleted.push_back(name);
        // Removes the name as a node and as a copy; whichever it is.
        ForgetNode(*s, name);
        s->copies.erase(name);
    }
}

void SendCameraTransformFov(int64_t session, const float* camera9, float fov) {
    std::lock_guard lock(bridgeMutex);
    Log("SendCameraTransformFov", session, fov);
    if (auto* s = Live(session))
        s->camera = {{"camera", Nums(Copy(camera9, 9))}, {"fov", Num(fov)}};
}

void SendLightsDataXml(int64_t session, const char16_t* projectPath, const char16_t* xml) {
    std::lock_guard lock(bridgeMutex);
    Log("SendLightsDataXml", session, Q(projectPath));
    if (auto* s = Live(session)) {
        // Without history, only the latest light XML is kept.
        if (!data.keepHistory)
            s->lights.clear();
        s->lights.push_back(Text(xml));
    }
}

void SendScenes(int64_t session, const char16_t* projectPath) {
    std::lock_guard lock(bridgeMutex);
    Log("SendScenes", session, Q(projectPath));
    if (auto* s = Live(session))
        ++s->sendScenes;
}

void SaveToFile(int64_t session, const char16_t* meshFilePath) {
    std::lock_guard lock(bridgeMutex);
    // For an unknown session, the call is journaled with no result, and nothing is written.
    auto* s = Live(session);
    if (!s)
        return Log("SaveToFile", session, Q(meshFilePath));
    // The path is recorded before writing, so a failed write is still listed.
    s->savedFiles.push_back(Text(meshFilePath));
    // Through the Windows layer, so that a full disk reaches the mesh file too.
    std::ofstream out;
    // A null path opens an empty path.
    win::OpenFileStream(out, meshFilePath ? meshFilePath : u"", std::ios::binary | std::ios::trunc);
    out << MeshJson(*s).dump(1);
    // flush returns the stream, which converts to false if opening or writing failed; the result
    // is only journaled, since the function returns nothing.
    LogResult(static_cast<bool>(out.flush()), "SaveToFile", session, Q(meshFilePath));
}

void ZorviGetRenderVersion(char16_t* buffer, int size) {
    std::lock_guard lock(bridgeMutex);
    // The buffer may get a truncated version, while the journal shows the whole text and the
    // buffer size.
    CopyOut(std::u16string_view(data.version), buffer, size);
    LogResult(Q(data.version.c_str()), "ZorviGetRenderVersion", size);
}

int ZorviProcessedSyncConnect(int64_t session) {
    std::lock_guard lock(bridgeMutex);
    // Live is called only to record a violation; the answer comes from the queue whatever the
    // session.
    if (data.strict)
        Live(session);
    return LogResult(ConnectAnswer(data.connectResults), "ZorviProcessedSyncConnect", session);
}

void ZorviSendProcessed(int64_t session) {
    std::lock_guard lock(bridgeMutex);
    Log("ZorviSendProcessed", session);
    if (auto* s = Live(session))
        ++s->sendProcessed;
}

void ZorviGetCid(char* buffer, int size) {
    std::lock_guard lock(bridgeMutex);
    CopyOut(std::string_view(data.clientId), buffer, size);
    LogResult(data.clientId, "ZorviGetCid", size);
}

void ZorviGetLogDir(char16_t* buffer, int size) {
    std::lock_guard lock(bridgeMutex);
    CopyOut(std::u16string_view(data.logDir), buffer, size);
    LogResult(Q(data.logDir.c_str()), "ZorviGetLogDir", size);
}

void ZorviBeginNode(int64_t session, const char16_t* name, const float* transform16, const char16_t* name2,
                    bool isElement) {
    std::lock_guard lock(bridgeMutex);
    Log("ZorviBeginNode", session, Q(name), Q(name2), isElement);
    // The journal entry is written even when the session is not live.
    auto* s = Live(session);
    if (!s)
        return;
    auto& open = OpenNodes(*s);
    // In strict mode a nested begin is reported but still carried out.
    if (data.strict && !open.empty())
        Violation("ZorviBeginNode " + Text(name) + " while node " + s->nodes[open.back()].name + " is open");
    // The place is chosen before scene is updated, so NodeSlot still sees the previous node of
    // this name.
    const size_t slot = NodeSlot(*s, Text(name));
    // Fields in Node order: name, name2, transform, isElement, not yet ended, no triangles.
    s->nodes[slot] = {Text(name), Text(name2), Copy(transform16, 16), isElement, false, {}};
    s->scene[s->nodes[slot].name] = slot;
    // Sending a node under a copy's name removes the copy.
    s->copies.erase(s->nodes[slot].name);
    open.push_back(slot);
}

void ZorviEndNode(int64_t session) {
    std::lock_guard lock(bridgeMutex);
    Log("ZorviEndNode", session);
    auto* s = Live(session);
    if (!s)
        return;
    auto& open = OpenNodes(*s);
    if (open.empty()) {
        if (data.strict)
            Violation("ZorviEndNode without an open node on session " + std::to_string(session));
        return;
    }
    // The innermost open node is ended first, so nested begins must be ended in reverse order.
    s->nodes[open.back()].ended = true;
    open.pop_back();
}

void ZorviSendCamera(int64_t session) {
    std::lock_guard lock(bridgeMutex);
    Log("ZorviSendCamera", session);
    if (auto* s = Live(session)) {
        // Each call stores a snapshot of the entity properties as they stand; without history,
        // only the last snapshot is kept.
        ++s->sendCamera;
        if (!data.keepHistory)
            s->sentCameraProperties = json::array();
        s->sentCameraProperties.push_back(s->entityProperties);
    }
}

void ZorviSetEntityIntProperty(int64_t session, int entity, const char* entityName, const char16_t* key,
                               int value) {
    std::lock_guard lock(bridgeMutex);
    Log("ZorviSetEntityIntProperty", session, entity, entityName, Q(key), value);
    // The same key set for another entity overwrites this value.
    if (auto* s = Live(session))
        s->entityProperties[Text(key)] = value;
}

void ZorviSetEntityFloatProperty(int64_t session, int entity, const char* entityName, const char16_t* key,
                                 float value) {
    std::lock_guard lock(bridgeMutex);
    Log("ZorviSetEntityFloatProperty", session, entity, entityName, Q(key), value);
    if (auto* s = Live(session))
        s->entityProperties[Text(key)] = Num(value);
}

void ZorviSetEntityFloatArrayProperty(int64_t session, int entity, const char* entityName,
                                      const char16_t* key, const float* values, int count) {
    std::lock_guard lock(bridgeMutex);
    Log("ZorviSetEntityFloatArrayProperty", session, entity, entityName, Q(key), count);
    // A null array or a count of zero or less stores [].
    if (auto* s = Live(session))
        s->entityProperties[Text(key)] = Nums(Copy(values, count));
}

void ZorviResetEntityProperty(int64_t session, int entity, const char* entityName) {
    std::lock_guard lock(bridgeMutex);
    Log("ZorviResetEntityProperty", session, entity, entityName);
    // Clears every key, whatever entity is named.
    if (auto* s = Live(session))
        s->entityProperties = json::object();
}

void SetSyncMode(int* mode) {
    std::lock_guard lock(bridgeMutex);
    // A null mode is journaled by name only and leaves syncMode unchanged.
    if (!mode)
        return Log("SetSyncMode");
    Log("SetSyncMode", *mode);
    data.syncMode = *mode;
}

int ZorviInitMeshSyncClient(const char* ip, int port1, int port2, const char* clientName) {
    std::lock_guard lock(bridgeMutex);
    // Answers come from the start queue, separate from the ProcessedSyncConnect queue.
    return LogResult(ConnectAnswer(data.startResults), "ZorviInitMeshSyncClient", ip, port1, port2,
                     clientName);
}

void ZorviSetSceneSettings(int64_t session, float scale, int a, int b) {
    std::lock_guard lock(bridgeMutex);
    Log("ZorviSetSceneSettings", session, scale, a, b);
    if (auto* s = Live(session))
        s->sceneSettings = {{"scale", Num(scale)}, {"a", a}, {"b", b}};
}

void ExportStart(int64_t session) {
    std::lock_guard lock(bridgeMutex);
    Log("ExportStart", session);
    if (auto* s = Live(session))
        s->exportStarted = true;
}

void ExportEnd(int64_t session) {
    std::lock_guard lock(bridgeMutex);
    Log("ExportEnd", session);
    if (auto* s = Live(session))
        s->exportEnded = true;
}

// Exported so the host finds every name, never called by the add-on.
#define NEVER_CALLED(Name)                                                                                   \
    ZORVI_EXPORT int Name() {                                                                                \
        journal::Append("bridge", #Name);                                                                    \
        return 0;                                                                                            \
    }
// Each of these only journals its name and answers 0; they take no lock and skip CountCall, so
// they never advance failure counting.
NEVER_CALLED(SetRelevantModelFilePath)
NEVER_CALLED(Connect)
NEVER_CALLED(HasConnected)
NEVER_CALLED(SetTextureFolder)
NEVER_CALLED(MaxBeginNode)
NEVER_CALLED(MaxBeginNodeHint)
NEVER_CALLED(MaxEndNode)
NEVER_CALLED(MaxAddTriangle)
NEVER_CALLED(SendModel)
NEVER_CALLED(ZorviSaveRawToFile)
NEVER_CALLED(ZorviSaveProcessedToFile)
NEVER_CALLED(ZorviSaveMaterialToFile)
NEVER_CALLED(ZorviSetMaterialVersion)
NEVER_CALLED(ZorviAddMaterial)
NEVER_CALLED(ZorviResetMaterial)
NEVER_CALLED(ZorviSetMaterialType)
NEVER_CALLED(ZorviSetMaterialIntProperty)
NEVER_CALLED(ZorviSetMaterialFloatProperty)
NEVER_CALLED(ZorviSetMaterialStringProperty)
NEVER_CALLED(ZorviRemoveMaterialProperty)
NEVER_CALLED(ZorviSaveRawToZorvia)
NEVER_CALLED(ZorviSaveProcessedToZorvia)
NEVER_CALLED(ZorviSaveExtToZorvia)
NEVER_CALLED(ZorviGetPluginVersion)
NEVER_CALLED(ZorviRawSyncConnect)
NEVER_CALLED(ZorviSendRaw)
NEVER_CALLED(ZorviInstanceCount)
NEVER_CALLED(ZorviBeginNodeHint)
NEVER_CALLED(ZorviDeleteNode)
NEVER_CALLED(ZorviSendMetaData)
NEVER_CALLED(ZorviSendScenes)
NEVER_CALLED(ZorviSendLights)
NEVER_CALLED(ZorviAddScene)
NEVER_CALLED(ZorviDeleteScene)
NEVER_CALLED(ZorviClearScenes)
NEVER_CALLED(ZorviAddLight)
NEVER_CALLED(ZorviDeleteLight)
NEVER_CALLED(ZorviClearLights)
NEVER_CALLED(ZorviSetPathElementName)
NEVER_CALLED(ZorviDeletePathElementName)
NEVER_CALLED(ZorviClearPathElementNames)
NEVER_CALLED(ZorviSetEntityStringProperty)
NEVER_CALLED(ZorviDeleteEntityProperty)
NEVER_CALLED(ZorviGetMetaData)
NEVER_CALLED(ZorviSetDccPluginInfo)
NEVER_CALLED(GetSendModelType)
NEVER_CALLED(ZorviRenderWindowSize)
NEVER_CALLED(ZorviDuplicateNode)
NEVER_CALLED(ZorviGetMeshSyncPort)

void ZorviStandin_Reset() {
    std::lock_guard lock(bridgeMutex);
    // Sessions, open nodes, queues and modes return to their defaults; nextHandle and loads are
    // not touched.
    data = Data{};
}

void ZorviStandin_SetStrict(bool strict) {
    std::lock_guard lock(bridgeMutex);
    data.strict = strict;
}

const char* ZorviStandin_StrictViolationsJson() {
    std::lock_guard lock(bridgeMutex);
    return Report(data.violations);
}

void ZorviStandin_SetRenderStatus(int status) {
    std::lock_guard lock(bridgeMutex);
    data.renderStatus = status;
}

void ZorviStandin_SetStartResults(const int* results, int count) {
    std::lock_guard lock(bridgeMutex);
    data.startResults.Set(results, count);
}

void ZorviStandin_SetConnectResults(const int* results, int count) {
    std::lock_guard lock(bridgeMutex);
    data.connectResults.Set(results, count);
}

// A count of 0 sets lost at once, a negative count turns failure off, and counting restarts from
// zero in both cases.
void ZorviStandin_FailAfterCalls(int calls, const char* function) {
    std::lock_guard lock(bridgeMutex);
    data.failAfter = calls;
    data.failFunction = function ? function : "";
    data.failCounted = 0;
    data.lost = calls == 0;
}

void ZorviStandin_RefuseSessionsAfter(int sessions) {
    std::lock_guard lock(bridgeMutex);
    data.sessionsBeforeRefusal = sessions;
}

void ZorviStandin_SetStartLinkResult(int result) {
    std::lock_guard lock(bridgeMutex);
    data.startLinkResult = result;
}

void ZorviStandin_SetRenderPathAccepted(bool accepted) {
    std::lock_guard lock(bridgeMutex);
    data.renderPathAccepted = accepted;
}

void ZorviStandin_SetRenderInstallFolder(const char16_t* folder) {
    std::lock_guard lock(bridgeMutex);
    // Null clears the folder, so the accepted flag decides again.
    data.installFolder = folder ? std::optional<std::u16string>(folder) : std::nullopt;
}

void ZorviStandin_SetVersionText(const char16_t* text) {
    std::lock_guard lock(bridgeMutex);
    data.version = text ? text : u"";
}

void ZorviStandin_SetClientId(const char* text) {
    std::lock_guard lock(bridgeMutex);
    data.clientId = text ? text : "";
}

void ZorviStandin_SetLogDir(const char16_t* folder) {
    std::lock_guard lock(bridgeMutex);
    data.logDir = folder ? folder : u"";
}

const char* ZorviStandin_LogDir() {
    std::lock_guard lock(bridgeMutex);
    // The folder is returned as a JSON string, quoted and escaped.
    return Report(win::Utf16ToUtf8(data.logDir));
}

int ZorviStandin_SyncMode() {
    std::lock_guard lock(bridgeMutex);
    return data.syncMode;
}

void ZorviStandin_SetKeepHistory(bool keep) {
    std::lock_guard lock(bridgeMutex);
    data.keepHistory = keep;
}

int ZorviStandin_OpenSessionCount() {
    std::lock_guard lock(bridgeMutex);
    return static_cast<int>(std::count_if(data.sessions.begin(), data.sessions.end(),
                                          [](const auto& entry) { return !entry.second.destroyed; }));
}

int ZorviStandin_LoadCount() {
    // No lock, since loads is written only during static initialisation.
    return loads;
}

const char* ZorviStandin_SessionsJson() {
    std::lock_guard lock(bridgeMutex);
    return Report(data.order);
}

bool ZorviStandin_WriteReceivedGlb(int64_t session, const char* path) {
    std::lock_guard lock(bridgeMutex);
    // A plain lookup, so a destroyed session can still be exported.
    auto it = data.sessions.find(session);
    if (it == data.sessions.end() || !path)
        return false;
    const Session& s = it->second;
    std::vector<const Node*> nodes;
    // The node pointers point into s.nodes and stay valid while the lock is held through the
    // write.
    for (size_t index : ElementNodes(s))
        nodes.push_back(&s.nodes[index]);
    std::vector<standin::Copy> copies;
    for (const auto& [guid, copy] : s.copies)
        copies.push_back(CopyOf(s, guid));
    // The UTF-8 path is converted to UTF-16 and then to a system path.
    return standin::WriteSceneGlb(win::SystemPath(win::Utf8ToUtf16(path)), nodes, s.materials,
                                  MetresPerUnit(s), copies);
}

const char* ZorviStandin_SceneJson(int64_t session) {
    std::lock_guard lock(bridgeMutex);
    auto it = data.sessions.find(session);
    // An unknown session reports JSON null.
    if (it == data.sessions.end())
        return Report(json());
    const Session& s = it->second;
    json scene = json::array();
    for (size_t index : ElementNodes(s))
        scene.push_back({{"name", s.nodes[index].name}, {"whole", s.nodes[index].ended}});
    for (const auto& [guid, copy] : s.copies) {
        const Node* prototype = CopyOf(s, guid).prototype;
        scene.push_back({{"name", guid}, {"copyOf", copy.first}, {"whole", prototype && prototype->ended}});
    }
    return Report(scene);
}

int64_t ZorviStandin_SceneCorners(int64_t session, const char* name, const float** corners) {
    std::lock_guard lock(bridgeMutex);
    // thread_local, so the pointer handed out lives until this thread's next call; it is cleared
    // first, so an unknown name gives 0 triangles.
    thread_local std::vector<float> drawn;
    drawn.clear();
    auto it = data.sessions.find(session);
    if (it != data.sessions.end() && name) {
        const Session& s = it->second;
        // A copy is drawn through its prototype's triangles; a name is never both a copy and a
        // scene node.
        if (s.copies.contains(name))
            drawn = standin::DrawnCorners(CopyOf(s, name), MetresPerUnit(s));
        else if (auto node = s.scene.find(name); node != s.scene.end())
            drawn = standin::DrawnCorners(s.nodes[node->second], MetresPerUnit(s));
    }
    // A null corners pointer still gets the triangle count.
    if (corners)
        *corners = drawn.data();
    // Nine floats per triangle, three corners by three coordinates.
    return static_cast<int64_t>(drawn.size() / 9);
}

const char* ZorviStandin_SessionJson(int64_t session) {
    std::lock_guard lock(bridgeMutex);
    auto it = data.sessions.find(session);
    // An unknown session reports null.
    return Report(it == data.sessions.end() ? json() : SessionJson(it->second));
}

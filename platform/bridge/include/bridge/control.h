#pragma once
// Test controls of the stand-in bridge: set its answers and read what it received.
// Declarations only: load ZorviPlugin.so with dlopen and look names up with dlsym; do not link it.
//
// ZorviStandin_SessionJson answers `null` for an unknown session, otherwise an object:
//   session          handle
//   destroyed        DestroySession was called
//   disconnects      count of DisConnect calls (also after DestroySession)
//   sceneSettings    {scale, a, b} of the last ZorviSetSceneSettings, null if none
//   genMatInstances  last SetGenMatInstances value (false if none)
//   modelFilePath    last SetModelFilePath text
//   materials        [{name, xml}] in order of first arrival; a repeated name replaces the xml
//   materialUpdates  how many times a known material name came again
//   nodes            [{name, name2, transform[16], isElement, ended, triangles}] in order of begin;
//                    triangles: [{material, count, mode, positions[], normals[], uvs[]}]
//   strayTriangles   MaxAddTriangles calls made while the calling thread had no open node
//   duplicates       [{prototype, guid, transform[16]}]
//   deleted          node names given to MaxDeleteNode, in order, known or not
//   scenes           [{guid, name, camera[9], fov}]
//   camera           {camera[9], fov} of the last SendCameraTransformFov, null if none
//   entityProperties {key: number or [numbers]} set since the last ZorviResetEntityProperty
//   sentCameraProperties  the entity properties at each ZorviSendCamera, in order
//   lights           XML texts of SendLightsDataXml, in order
//   sendProcessed, sendScenes, sendCamera   call counts
//   exportStarted, exportEnded              ExportStart / ExportEnd were called
//   savedFiles       paths given to SaveToFile, in order
// Texts are UTF-8; a missing float array is []. SaveToFile writes {session, materials, nodes}
// with the same fields.
#include <cstdint>

#define ZORVI_STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

// Defaults back, sessions forgotten; handles keep counting up.
ZORVI_STANDIN_EXPORT void ZorviStandin_Reset();
// Strict mode: one open node per session, whichever thread calls. A ZorviBeginNode while a
// node is open, triangles or an end outside a node, and any call naming a session that is
// not open (unknown, 0 or destroyed) are violations, kept in order as texts.
ZORVI_STANDIN_EXPORT void ZorviStandin_SetStrict(bool strict);
ZORVI_STANDIN_EXPORT const char* ZorviStandin_StrictViolationsJson();
ZORVI_STANDIN_EXPORT void ZorviStandin_SetRenderStatus(int status);
// Answer queues: each call takes the next answer, the last one repeats; empty means 0.
ZORVI_STANDIN_EXPORT void ZorviStandin_SetStartResults(const int* results, int count);
ZORVI_STANDIN_EXPORT void ZorviStandin_SetConnectResults(const int* results, int count);
ZORVI_STANDIN_EXPORT void ZorviStandin_SetStartLinkResult(int result);
// The renderer goes away after `calls` more calls of `function` (of any function when it is
// null; 0: at once): from then on GetZorviRenderStatus answers 0 (not ready) and both
// connection calls answer 7 (refused). -1 brings it back; Reset does too.
ZORVI_STANDIN_EXPORT void ZorviStandin_FailAfterCalls(int calls, const char* function);
// CreateSession makes `sessions` more sessions, then refuses: it answers 0 and makes none.
// -1 makes it give sessions again; Reset does too.
ZORVI_STANDIN_EXPORT void ZorviStandin_RefuseSessionsAfter(int sessions);
ZORVI_STANDIN_EXPORT void ZorviStandin_SetRenderPathAccepted(bool accepted);
// The renderer is installed in this folder: SetZorviRenderPath then accepts exactly this
// text and refuses every other. Null forgets it (SetRenderPathAccepted decides again).
ZORVI_STANDIN_EXPORT void ZorviStandin_SetRenderInstallFolder(const char16_t* folder);
ZORVI_STANDIN_EXPORT void ZorviStandin_SetVersionText(const char16_t* text);
ZORVI_STANDIN_EXPORT void ZorviStandin_SetClientId(const char* text);
ZORVI_STANDIN_EXPORT void ZorviStandin_SetLogDir(const char16_t* folder);
// The log folder ZorviGetLogDir hands out, as a JSON text; not journaled.
ZORVI_STANDIN_EXPORT const char* ZorviStandin_LogDir();
// Last SetSyncMode value, -1 if never set.
ZORVI_STANDIN_EXPORT int ZorviStandin_SyncMode();
// History (the default) keeps everything received, as listed above. Without it, for long runs,
// a session keeps only the renderer's current state: a node sent again under its name, or
// after a node was deleted, takes that node's place (so "nodes" loses its order of begin), and
// "duplicates", "deleted", "lights" (all but the last) and "sentCameraProperties" (all but the
// last) are not kept.
ZORVI_STANDIN_EXPORT void ZorviStandin_SetKeepHistory(bool keep);
// Sessions created and not destroyed.
ZORVI_STANDIN_EXPORT int ZorviStandin_OpenSessionCount();
// How many times the library's static initialisation ran.
ZORVI_STANDIN_EXPORT int ZorviStandin_LoadCount();
// Reports stay valid until the next report call on the same thread.
ZORVI_STANDIN_EXPORT const char* ZorviStandin_SessionsJson();
ZORVI_STANDIN_EXPORT const char* ZorviStandin_SessionJson(int64_t session);
// Writes the session's final scene as a glTF 2.0 binary: the latest node of each name
// that MaxDeleteNode has not removed, in the order they were begun, back in glTF's axes and
// metres. Instancing prototypes are left out. False for an unknown session or a file that
// cannot be written. The session may be destroyed already.
ZORVI_STANDIN_EXPORT bool ZorviStandin_WriteReceivedGlb(int64_t session, const char* path);
// The same scene as a list, nodes first in the order they were begun, then the copies:
//   [{name, whole}] for a node; whole: it was ended
//   [{name, copyOf, whole}] for a copy; copyOf: its prototype's key; whole: the latest node
//                           of that key is there and was ended
// null for an unknown session.
ZORVI_STANDIN_EXPORT const char* ZorviStandin_SceneJson(int64_t session);
// What the scene draws under `name`: a node's triangles, or a copy's prototype triangles under
// the copy's transform (none without its prototype), in glTF's axes and metres, 9 floats per
// triangle. Answers the number of triangles and points `corners` at them; the corners stay
// valid until the next call on the same thread.
ZORVI_STANDIN_EXPORT int64_t ZorviStandin_SceneCorners(int64_t session, const char* name,
                                                       const float** corners);

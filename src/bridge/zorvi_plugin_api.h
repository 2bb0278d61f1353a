/*
 * Describes the renderer bridge's functions once and derives both the table that holds them and
 * the code that binds them from that one list. ZORVI_PLUGIN_FUNCTIONS names each function with its
 * return type and parameter list. ZorviPluginApi expands the list into one function-pointer field
 * per entry, and LoadZorviPluginApi expands it again to look each name up in the library, so each
 * field and its lookup come from the same line. GetZorviPluginApi keeps the process's single table
 * in a function-local static and fills it on the first call. Callers name a slot with a pointer to
 * member and go through CallZorviOr or CallZorvi, which turn a null slot into a fallback answer or
 * a skipped call. Sessions are plain 64-bit handles that CreateSession returns and the session
 * functions take as their first argument.
 */
#pragma once
// The renderer bridge library's functions, bound by name at run time into one table.
#include <cstdint>
#include <utility>

using ZorviSession = int64_t;

// The 4 x 4 identity, row by row: the transform of a node placed as its triangles stand.
inline constexpr float kIdentityTransform[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// The 83 functions in slot order: X(name, return type, parameter list). Functions the
// add-on never calls are bound with a plain signature.
#define ZORVI_PLUGIN_FUNCTIONS(X)                                                                            \
    X(SetZorviRenderPath, bool, (const char16_t*))                                                             \
    X(GetZorviRenderStatus, int, (int*))                                                                       \
    X(StartLinkZorviRender, int, (const char16_t*))                                                            \
    X(CreateSession, ZorviSession, ())                                                                         \
    X(DestroySession, void, (ZorviSession))                                                                    \
    X(SetModelFilePath, void, (ZorviSession, const char16_t*))                                                 \
    X(SetRelevantModelFilePath, int, ())                                                                       \
    X(Connect, int, ())                                                                                        \
    X(DisConnect, void, (ZorviSession))                                                                        \
    X(HasConnected, int, ())                                                                                   \
    X(SetGenMatInstances, void, (ZorviSession, bool))                                                          \
    X(AddMaterial, void, (ZorviSession, const char16_t*, const char16_t*))                                     \
    X(AddScene, void, (ZorviSession, const char16_t*, const char16_t*, const float*, float))                   \
    X(SetTextureFolder, int, ())                                                                               \
    X(MaxBeginNode, int, ())                                                                                   \
    X(MaxBeginNodeHint, int, ())                                                                               \
    X(MaxEndNode, int, ())                                                                                     \
    X(MaxAddTriangle, int, ())                                                                                 \
    X(MaxAddTriangles, void,                                                                                   \
      (ZorviSession, const char16_t*, int32_t, const float*, const float*, const float*, int))                 \
    X(MaxDuplicateNode, void, (ZorviSession, const char16_t*, const char16_t*, const float*))                  \
    X(MaxDeleteNode, void, (ZorviSession, const char16_t*))                                                    \
    X(SendCameraTransformFov, void, (ZorviSession, const float*, float))                                       \
    X(SendLightsDataXml, void, (ZorviSession, const char16_t*, const char16_t*))                               \
    X(SendScenes, void, (ZorviSession, const char16_t*))                                                       \
    X(SendModel, int, ())                                                                                      \
    X(SaveToFile, void, (ZorviSession, const char16_t*))                                                       \
    X(ZorviSaveRawToFile, int, ())                                                                             \
    X(ZorviSaveProcessedToFile, int, ())                                                                       \
    X(ZorviSaveMaterialToFile, int, ())                                                                        \
    X(ZorviSetMaterialVersion, int, ())                                                                        \
    X(ZorviAddMaterial, int, ())                                                                               \
    X(ZorviResetMaterial, int, ())                                                                             \
    X(ZorviSetMaterialType, int, ())                                                                           \
    X(ZorviSetMaterialIntProperty, int, ())                                                                    \
    X(ZorviSetMaterialFloatProperty, int, ())                                                                  \
    X(ZorviSetMaterialStringProperty, int, ())                                                                 \
    X(ZorviRemoveMaterialProperty, int, ())                                                                    \
    X(ZorviSaveRawToZorvia, int, ())                                                                           \
    X(ZorviSaveProcessedToZorvia, int, ())                                                                     \
    X(ZorviSaveExtToZorvia, int, ())                                                                           \
    X(ZorviGetRenderVersion, void, (char16_t*, int))                                                           \
    X(ZorviGetPluginVersion, int, ())                                                                          \
    X(ZorviRawSyncConnect, int, ())                                                                            \
    X(ZorviProcessedSyncConnect, int, (ZorviSession))                                                          \
    X(ZorviSendRaw, int, ())                                                                                   \
    X(ZorviSendProcessed, void, (ZorviSession))                                                                \
    X(ZorviGetCid, void, (char*, int))                                                                         \
    X(ZorviGetLogDir, void, (char16_t*, int))                                                                  \
    X(ZorviInstanceCount, int, ())                                                                             \
    X(ZorviBeginNode, void, (ZorviSession, const char16_t*, const float*, const char16_t*, bool))              \
    X(ZorviBeginNodeHint, int, ())                                                                             \
    X(ZorviDeleteNode, int, ())                                                                                \
    X(ZorviEndNode, void, (ZorviSession))                                                                      \
    X(ZorviSendMetaData, int, ())                                                                              \
    X(ZorviSendCamera, void, (ZorviSession))                                                                   \
    X(ZorviSendScenes, int, ())                                                                                \
    X(ZorviSendLights, int, ())                                                                                \
    X(ZorviAddScene, int, ())                                                                                  \
    X(ZorviDeleteScene, int, ())                                                                               \
    X(ZorviClearScenes, int, ())                                                                               \
    X(ZorviAddLight, int, ())                                                                                  \
    X(ZorviDeleteLight, int, ())                                                                               \
    X(ZorviClearLights, int, ())                                                                               \
    X(ZorviSetPathElementName, int, ())                                                                        \
    X(ZorviDeletePathElementName, int, ())                                                                     \
    X(ZorviClearPathElementNames, int, ())                                                                     \
    X(ZorviSetEntityIntProperty, void, (ZorviSession, int, const char*, const char16_t*, int))                 \
    X(ZorviSetEntityFloatProperty, void, (ZorviSession, int, const char*, const char16_t*, float))             \
    X(ZorviSetEntityFloatArrayProperty, void,                                                                  \
      (ZorviSession, int, const char*, const char16_t*, const float*, int))                                    \
    X(ZorviSetEntityStringProperty, int, ())                                                                   \
    X(ZorviResetEntityProperty, void, (ZorviSession, int, const char*))                                        \
    X(ZorviDeleteEntityProperty, int, ())                                                                      \
    X(ZorviGetMetaData, int, ())                                                                               \
    X(ZorviSetDccPluginInfo, int, ())                                                                          \
    X(GetSendModelType, int, ())                                                                               \
    X(ZorviRenderWindowSize, int, ())                                                                          \
    X(SetSyncMode, void, (int*))                                                                               \
    X(ZorviInitMeshSyncClient, int, (const char*, int, int, const char*))                                      \
    X(ZorviSetSceneSettings, void, (ZorviSession, float, int, int))                                            \
    X(ZorviDuplicateNode, int, ())                                                                             \
    X(ExportStart, void, (ZorviSession))                                                                       \
    X(ExportEnd, void, (ZorviSession))                                                                         \
    X(ZorviGetMeshSyncPort, int, ())

// Each field starts as nullptr, so a library that failed to load leaves a table of null slots that
// the call helpers can test. The fields follow the list's order one to one. Adding a function
// takes one new X line, which gives both a field and its lookup. The signature written there is
// the only statement of the library function's parameters, since the loader casts the address it
// finds to that signature.
struct ZorviPluginApi {
// params carries its own parentheses, which is why every list entry writes its parameters in
// parentheses: X(GetZorviRenderStatus, int, (int*)) becomes int(*GetZorviRenderStatus)(int*) =
// nullptr;, a pointer to a function taking int* and returning int.
#define ZORVI_SLOT(name, ret, params) ret(*name) params = nullptr;
    ZORVI_PLUGIN_FUNCTIONS(ZORVI_SLOT)
#undef ZORVI_SLOT
};

// The one table of the process, filled on the first call (thread-safe).
ZorviPluginApi& GetZorviPluginApi();
// Loads the library from the host program's folder and fills every slot it can.
ZorviPluginApi& LoadZorviPluginApi(ZorviPluginApi& api);

// Calls a bridge function through the table. A library or function that could not be
// bound answers `fallback` instead of calling through a null pointer.
template <class R, class... P, class... A>
R CallZorviOr(R fallback, R (*ZorviPluginApi::*slot)(P...), A&&... args) {
    // The first use of either helper loads the library through GetZorviPluginApi, and .*slot
    // copies the pointer out of the shared table. R is deduced from both fallback and slot, so the
    // two must match exactly. CallZorviOr(0, &ZorviPluginApi::GetZorviRenderStatus, &scratch)
    // gives R = int and P = int*, while a 0 fallback for the bool slot SetZorviRenderPath would
    // not compile.
    auto fn = GetZorviPluginApi().*slot;
    // Arguments are deduced apart from the slot's parameters and only need to convert to them, so
    // a char16_t buffer or a 64-bit session value fits. They are evaluated either way; only the
    // bridge call itself is skipped when the slot is null.
    return fn ? fn(std::forward<A>(args)...) : fallback;
}

// The form for slots that return void, where no fallback answer exists:
// CallZorvi(&ZorviPluginApi::DestroySession, session) destroys a session when the function was
// bound. A slot with any other return type does not match this template and needs CallZorviOr.
template <class... P, class... A> void CallZorvi(void (*ZorviPluginApi::*slot)(P...), A&&... args) {
    // An unbound function is skipped without any sign, so the caller cannot tell whether the call
    // happened.
    if (auto fn = GetZorviPluginApi().*slot) fn(std::forward<A>(args)...);
}

/*
 * Declares, with C linkage and default visibility, the entry points that ZorviPlugin.so exports,
 * so that a loader can look each one up by its plain name. Most calls take the int64_t session
 * handle that CreateSession returns, and text goes both ways as char16_t strings. The calls that
 * return data write into a buffer the caller owns and pass its capacity as an int. The geometry
 * calls pass float arrays whose lengths follow from the counts in their arguments.
 */
#pragma once
// The bridge calls the add-on makes, as ZorviPlugin.so exports them. The other names the
// library exports are never called and are plain `int Name()`.
// Declarations only: load ZorviPlugin.so with dlopen and look names up with dlsym; do not link it.
#include <cstdint>

// extern "C" keeps the names unmangled, so they match the strings given to dlsym. Default
// visibility keeps them exported even when the library is built with hidden visibility.
#define ZORVI_EXPORT extern "C" __attribute__((visibility("default")))

ZORVI_EXPORT bool SetZorviRenderPath(const char16_t* installFolder);
ZORVI_EXPORT int GetZorviRenderStatus(int* unused);
ZORVI_EXPORT int StartLinkZorviRender(const char16_t* projectPath);
// The returned handle is the first argument of every later call that takes a session.
ZORVI_EXPORT int64_t CreateSession();
ZORVI_EXPORT void DestroySession(int64_t session);
ZORVI_EXPORT void SetModelFilePath(int64_t session, const char16_t* projectPath);
ZORVI_EXPORT void DisConnect(int64_t session);
ZORVI_EXPORT void SetGenMatInstances(int64_t session, bool on);
ZORVI_EXPORT void AddMaterial(int64_t session, const char16_t* name, const char16_t* xml);
ZORVI_EXPORT void AddScene(int64_t session, const char16_t* cameraGuid, const char16_t* sceneName,
                           const float* camera9, float fovDegrees);
// positions and normals: 9 floats per triangle, uvs: 6 floats per triangle.
ZORVI_EXPORT void MaxAddTriangles(int64_t session, const char16_t* materialKey, int32_t triangleCount,
                                  const float* positions, const float* normals, const float* uvs, int mode);
// transform16 points to 16 floats.
ZORVI_EXPORT void MaxDuplicateNode(int64_t session, const char16_t* prototypeKey, const char16_t* elementGuid,
                                   const float* transform16);
ZORVI_EXPORT void MaxDeleteNode(int64_t session, const char16_t* elementGuid);
ZORVI_EXPORT void SendCameraTransformFov(int64_t session, const float* camera9, float fov);
ZORVI_EXPORT void SendLightsDataXml(int64_t session, const char16_t* projectPath, const char16_t* xml);
ZORVI_EXPORT void SendScenes(int64_t session, const char16_t* projectPath);
ZORVI_EXPORT void SaveToFile(int64_t session, const char16_t* meshFilePath);
// The caller owns the buffer, and size gives its length.
ZORVI_EXPORT void ZorviGetRenderVersion(char16_t* buffer, int size);
ZORVI_EXPORT int ZorviProcessedSyncConnect(int64_t session);
ZORVI_EXPORT void ZorviSendProcessed(int64_t session);
ZORVI_EXPORT void ZorviGetCid(char* buffer, int size);
ZORVI_EXPORT void ZorviGetLogDir(char16_t* buffer, int size);
ZORVI_EXPORT void ZorviBeginNode(int64_t session, const char16_t* name, const float* transform16,
                                 const char16_t* name2, bool isElement);
ZORVI_EXPORT void ZorviEndNode(int64_t session);
ZORVI_EXPORT void ZorviSendCamera(int64_t session);
ZORVI_EXPORT void ZorviSetEntityIntProperty(int64_t session, int entity, const char* entityName,
                                            const char16_t* key, int value);
ZORVI_EXPORT void ZorviSetEntityFloatProperty(int64_t session, int entity, const char* entityName,
                                              const char16_t* key, float value);
ZORVI_EXPORT void ZorviSetEntityFloatArrayProperty(int64_t session, int entity, const char* entityName,
                                                   const char16_t* key, const float* values, int count);
ZORVI_EXPORT void ZorviResetEntityProperty(int64_t session, int entity, const char* entityName);
ZORVI_EXPORT void SetSyncMode(int* mode);
ZORVI_EXPORT int ZorviInitMeshSyncClient(const char* ip, int port1, int port2, const char* clientName);
ZORVI_EXPORT void ZorviSetSceneSettings(int64_t session, float scale, int a, int b);
ZORVI_EXPORT void ExportStart(int64_t session);
ZORVI_EXPORT void ExportEnd(int64_t session);

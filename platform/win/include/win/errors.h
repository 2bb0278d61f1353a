#pragma once
// The system's error codes, as the registry calls answer them and GetLastError gives them.
#include <cstdint>

namespace win {

constexpr int32_t ERROR_SUCCESS = 0;
constexpr int32_t ERROR_FILE_NOT_FOUND = 2;
constexpr int32_t ERROR_PATH_NOT_FOUND = 3;
constexpr int32_t ERROR_ACCESS_DENIED = 5;
constexpr int32_t ERROR_INVALID_HANDLE = 6;
constexpr int32_t ERROR_GEN_FAILURE = 31;
constexpr int32_t ERROR_LOCK_VIOLATION = 33;
constexpr int32_t ERROR_FILE_EXISTS = 80;
constexpr int32_t ERROR_INVALID_PARAMETER = 87;
constexpr int32_t ERROR_DISK_FULL = 112;
constexpr int32_t ERROR_FILENAME_EXCED_RANGE = 206;
constexpr int32_t ERROR_MORE_DATA = 234;
constexpr int32_t ERROR_UNSUPPORTED_TYPE = 1630;

// The error of the last failed system call on this thread.
uint32_t GetLastError();

} // namespace win

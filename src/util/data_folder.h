#pragma once
// Finding the add-on's install folder: the sub-folders of the host's program folder that
// hold "XReadCfg.txt". Paths are wide texts that must fit the host's 260-character
// buffers; a path that does not fit is refused, never cut.
#include <optional>
#include <string>
#include <vector>

// The path, when it fits a 260-character buffer with its terminator.
std::optional<std::u16string> FitPath(std::u16string path);

// The host executable's path, when it fits.
std::optional<std::u16string> HostExecutablePathW();

// Every install folder "<exe>/../<entry>/", in the order the program folder lists them.
std::vector<std::u16string> FindInstallFolders();

// The first entry of the program folder of the host executable exe, in listing order,
// that holds "XReadCfg.txt" (files and folders alike); none when no entry does.
std::optional<std::u16string> FindMarkerEntry(const std::u16string& exe);

// A file of the add-on's data folder: "<exe>/../<marker entry>/ZORVIC/<name>". Without a
// marker entry the program folder itself is used.
std::optional<std::u16string> DataFolderFilePath(const std::u16string& name);

// The system's run-time loader, as zirconv_library.cpp uses it: dlopen on
// POSIX systems (posix/library_loader.cpp), LoadLibrary on Windows
// (windows/library_loader.cpp).
#pragma once

#include <string>

namespace convert {

// The library's file in the running program's folder: libzirconv.so, or
// zirconv.dll on Windows.
std::string libraryBesideProgram();

// The name the system's loader finds an installed library by, for a program
// installed apart from the library.
std::string installedLibraryName();

bool fileExists(const std::string &path);

// Loads the library `file` names, with its functions bound at once; null on
// failure, with the loader's reason in `why`.
void *openLibrary(const std::string &file, std::string &why);
// The address of the exported function `name`, or null.
void *findFunction(void *library, const char *name);
void closeLibrary(void *library);

}  // namespace convert

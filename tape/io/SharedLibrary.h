// A shared library opened at run time rather than at start, for dependencies that bring many
// libraries of their own and that most runs never need. Opened once and never closed: once
// needed, it stays mapped for the life of the process.
#pragma once

#include <string>

namespace tape {

struct SharedLibrary {
  void* handle = nullptr;
  std::string failure;  // why it could not be opened, or a function found; empty while all is well
};

// dlopen's name (such as "libsndfile.so.1"), every symbol resolved now and kept private.
SharedLibrary OpenSharedLibrary(const char* name);

// The function called name, or null with library.failure saying why (also when the library
// itself failed to open, whose cause is kept).
void* FindFunction(SharedLibrary& library, const char* name);

// FindFunction into a typed pointer: false, leaving out as it was, when it is not there.
template <typename Function>
bool Resolve(SharedLibrary& library, const char* name, Function& out) {
  void* symbol = FindFunction(library, name);
  if (symbol == nullptr) return false;
  out = reinterpret_cast<Function>(symbol);
  return true;
}

}  // namespace tape

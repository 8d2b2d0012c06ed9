/*
 * Loads libraries through dlopen and dlsym, turning their failures into text stored beside the
 * handle.
 */
#include "SharedLibrary.h"

#include <dlfcn.h>

namespace tape {
namespace {

std::string LastDlError() {
  const char* text = ::dlerror();
  return text ? text : "unknown cause";
}

}  // namespace

SharedLibrary OpenSharedLibrary(const char* name) {
  SharedLibrary library;
  library.handle = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
  if (library.handle == nullptr) library.failure = LastDlError();
  return library;
}

void* FindFunction(SharedLibrary& library, const char* name) {
  // One failed lookup blocks all later ones on this library, so failure keeps the first cause.
  if (library.handle == nullptr || !library.failure.empty()) return nullptr;
  void* symbol = ::dlsym(library.handle, name);
  if (symbol == nullptr) library.failure = LastDlError();
  return symbol;
}

}  // namespace tape

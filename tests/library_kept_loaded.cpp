// Tests that drive the model library through the command line open and close
// it once per run, as `modelhost` does. Holding one reference for the whole
// test process keeps those runs from loading it afresh each time: a sweep of
// thousands of runs would otherwise map (and, under the sanitizers, keep the
// shadow of) thousands of copies of the library.
#include <dlfcn.h>

namespace {

struct LibraryKeptLoaded {
    void* handle = dlopen(ORVALEN_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ~LibraryKeptLoaded() {
        if (handle) dlclose(handle);
    }
} const kKept;

}  // namespace

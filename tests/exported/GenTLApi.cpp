/*
 * Loads a GenTL producer with dlopen and fills a GenTLApi table by resolving each function that
 * GENTL_FUNCTIONS lists. TestProducer loads the test producer once per process and returns that
 * same table on every call, and ReadLastError reads the producer's last error through it.
 */
#include "exported/GenTLApi.h"

#include <dlfcn.h>

#include <cstdlib>
#include <stdexcept>

// Returns false with dlerror's text if the library will not open, or with "missing <name>" at the
// first symbol that does not resolve.
bool LoadGenTL(const std::string& path, GenTLApi& api, std::string& error, int flags) {
    api.library = dlopen(path.c_str(), flags);
    if (api.library == nullptr) {
        error = dlerror();
        return false;
    }
// Each listed name is cast to its P-prefixed function pointer type.
#define GENTL_RESOLVE(name)                                          \
    api.name = reinterpret_cast<P##name>(dlsym(api.library, #name)); \
    if (api.name == nullptr) {                                       \
        error = std::string("missing ") + #name;                     \
        return false;                                                \
    }
    GENTL_FUNCTIONS(GENTL_RESOLVE)
#undef GENTL_RESOLVE
    return true;
}

GenTLApi& TestProducer() {
    static GenTLApi api;
    // The static initialiser runs once. If it throws, it is not marked done, so the next call
    // tries the load again.
    static const bool loaded = [] {
        std::string error;
        if (!LoadGenTL(TEST_PRODUCER_PATH, api, error)) {
            throw std::runtime_error("cannot load the test producer: " + error);
        }
        return true;
    }();
    (void)loaded;
    return api;
}

LastError ReadLastError(GenTLApi& api) {
    // If GCGetLastError fails, the result keeps code 1 and empty text.
    LastError result{1, ""};
    char text[256] = {};
    size_t size = sizeof text;
    if (api.GCGetLastError(&result.code, text, &size) == GC_ERR_SUCCESS) {
        result.text = text;
    }
    return result;
}

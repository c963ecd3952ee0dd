// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace sound {

// A shared library loaded at run time, and the functions looked up in it. Audio libraries are
// loaded this way so that the dynamic loader does not load them, and everything they link,
// before main() on every start.
class DynamicLibrary {
public:
    // Throws EMCIDeviceError, naming the file and the loader's reason, when it cannot be loaded.
    explicit DynamicLibrary(const char *fileName);

    // Sets function to the named one. Throws EMCIDeviceError, naming the library and the
    // function, when the library lacks it.
    template <typename Function> void Resolve(Function &function, const char *name) const {
        function = reinterpret_cast<Function>(Find(name));
    }

    // A loaded library is never unloaded: threads it started run its code until the end.

private:
    void *Find(const char *name) const;

    void *handle_;
    std::string fileName_;
};

} // namespace sound

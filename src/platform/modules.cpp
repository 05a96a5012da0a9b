/*
 * Finds and loads shared objects at run time and looks up functions in them. moduleFunction tries
 * the folders in order and keeps each handle in a static map, so later calls go straight to dlsym.
 */
#include "platform/modules.hpp"

#include <dlfcn.h>

#include <filesystem>
#include <map>

#include "platform/working_directory.hpp"

#ifndef KAL_MODULE_DIR
#define KAL_MODULE_DIR "/usr/lib/kalviren"
#endif

namespace kal::platform {

std::vector<std::string> moduleFolders() {
    std::vector<std::string> folders;
    std::string program = executablePath();
    if (!program.empty()) folders.push_back(std::filesystem::path(program).parent_path().string());
    folders.push_back(KAL_MODULE_DIR);
    return folders;
}

void* moduleFunction(const std::string& module, const char* function, std::string& error,
                     const std::vector<std::string>& folders) {
    static std::map<std::string, void*> loaded;  // by path; never unloaded
    error.clear();
    for (const auto& folder : folders) {
        std::string path = folder + "/" + module;
        // A null entry is not final: a module that was missing or failed to load is tried again at
        // the next call.
        void*& handle = loaded[path];
        if (!handle) {
            std::error_code missing;
            if (!std::filesystem::exists(path, missing)) continue;
            handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!handle) {
                const char* why = dlerror();
                error = why ? why : path;
                continue;
            }
        }
        if (void* found = dlsym(handle, function)) return found;
        // The search goes on in the next folder, so error ends up describing the last failure.
        error = path + ": " + function;
    }
    if (error.empty()) error = module;
    return nullptr;
}

}  // namespace kal::platform

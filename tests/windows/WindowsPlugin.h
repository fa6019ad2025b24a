// Vorpelix_x64.dll as a Windows host finds it: the module beside the test program.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/PluginHost.h"

namespace vorpelix::test {

// The full Windows path of Vorpelix_x64.dll in the test program's own folder.
inline std::string pluginPath() {
    char exe[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, exe, MAX_PATH);
    std::string path(exe, n);
    return path.substr(0, path.find_last_of("\\/") + 1) + "Vorpelix_x64.dll";
}

// Loads the DLL and returns a started effect (open, 44.1 kHz, block 512, mains on).
inline std::unique_ptr<host::PluginHost> loadStarted() {
    auto host = std::make_unique<host::PluginHost>();
    if (!host->load(pluginPath())) {
        ADD_FAILURE() << host->error();
        return nullptr;
    }
    host->start(44100.0f, 512);
    host->clearMessages();
    return host;
}

}  // namespace vorpelix::test

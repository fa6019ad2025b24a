// The two built modules the benchmarks load, by profile name and path (set by the build).
#pragma once

struct Module {
    const char* name;
    const char* path;
};

inline constexpr Module kModules[] = {
    {"Vorpelix", VORPELIX_PLUGIN_PATH},
    {"Vorpelix_x64", VORPELIX_X64_PROFILE_PLUGIN_PATH},
};

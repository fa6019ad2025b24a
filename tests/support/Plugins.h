// The plug-in modules under test, one per deliverable profile, loaded as a host loads them.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "PluginHost.h"

namespace vorpelix::test {

struct Profile {
    const char* name;
    const char* path;
    VstInt32 vendorVersion;
    VstInt32 tailSize;
    bool gatePerSample;
};

inline const Profile kVorpelix{"Vorpelix", VORPELIX_PLUGIN_PATH, 1006, 1, false};
inline const Profile kVorpelixX64{"Vorpelix_x64", VORPELIX_X64_PROFILE_PLUGIN_PATH, 1005, 0, true};

// Test names and failure messages show the profile by name.
inline void PrintTo(const Profile& profile, std::ostream* os) { *os << profile.name; }

inline std::string profileName(const testing::TestParamInfo<Profile>& info) { return info.param.name; }

// Loads the module and returns a started effect (open, 44.1 kHz, mains on).
inline std::unique_ptr<host::PluginHost> loadStarted(const Profile& profile, float rate = 44100.0f) {
    auto host = std::make_unique<host::PluginHost>();
    if (!host->load(profile.path)) {
        ADD_FAILURE() << host->error();
        return nullptr;
    }
    host->start(rate, 512);
    host->clearMessages();
    return host;
}

// Both profiles, for suites that run once per deliverable.
#define VORPELIX_BOTH_PROFILES(suite) \
    INSTANTIATE_TEST_SUITE_P(Profiles, suite, testing::Values(kVorpelix, kVorpelixX64), profileName)

}  // namespace vorpelix::test

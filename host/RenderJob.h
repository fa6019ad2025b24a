// The host's render job: a sound file (or the built-in test signal) through the effect into a
// sound file.
#pragma once

#include <functional>
#include <string>

#include "PluginHost.h"

namespace vorpelix::host {

struct RenderRequest {
    std::string input;   // empty: the built-in test signal
    std::string output;  // empty: kDemoOutput in the current directory
    VstInt32 blockSize = 512;
};

inline constexpr const char* kDemoOutput = "vorpelix-demo.wav";
inline constexpr VstInt32 kMaxBlockSize = 1 << 20;

// Starts the loaded effect at the input's rate, lets `configure` set it up (false stops the job
// before any output exists), renders and reports where the result went. Returns the exit code.
int runRender(PluginHost& host, const RenderRequest& request, const std::function<bool(PluginHost&)>& configure);

}  // namespace vorpelix::host

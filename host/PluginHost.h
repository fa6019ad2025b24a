// A small VST 2.4 host: loads a plug-in module, talks to it only through the binary interface and
// records every message the plug-in sends back.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/vst2/aeffect.h"

namespace vorpelix::host {

struct HostMessage {
    VstInt32 opcode;
    VstInt32 index;
    VstIntPtr value;
    float opt;
};

struct PluginModule;

// One loaded module and one effect instance from it.
class PluginHost {
public:
    struct Options {
        VstIntPtr versionReply = 2400;  // the answer to the plug-in's version question
    };

    PluginHost();
    ~PluginHost();
    PluginHost(const PluginHost&) = delete;
    PluginHost& operator=(const PluginHost&) = delete;

    // Loads the module and asks it for an effect. False with a reason in error() when the module
    // cannot be loaded, has no entry point, or gives no effect.
    bool load(const std::string& path, const Options& options);
    bool load(const std::string& path) { return load(path, Options{}); }
    // Closes the effect (the close request) and unloads the module; safe to call twice. Returns
    // the plug-in's answer to the close request (0 when nothing was open).
    VstIntPtr unload();

    const std::string& error() const { return lastError; }
    bool entryReturnedNull() const { return entryNull; }
    AEffect* effect() const { return aeffect; }

    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                       float opt = 0.0f);
    void setParameter(VstInt32 index, float value);
    float getParameter(VstInt32 index);
    void processReplacing(float** inputs, float** outputs, VstInt32 frames);

    // The usual start-up of a host: open, sample rate, block size, mains on.
    void start(float sampleRate, VstInt32 blockSize);
    void stop();  // mains off

    std::string parameterName(VstInt32 index);
    std::string parameterLabel(VstInt32 index);
    std::string parameterDisplay(VstInt32 index);
    std::string programName();
    std::string effectName();
    std::string vendorString();
    std::string productString();

    std::vector<HostMessage> messages() const;
    void clearMessages();
    // Called with each message as it arrives, on the plug-in's calling thread, after it is
    // recorded and before it is answered. Set it before load() to see the loading messages too.
    void setMessageListener(std::function<void(const HostMessage&)> listener) { onMessage = std::move(listener); }

    float sampleRate = 44100.0f;
    VstInt32 blockSize = 512;

private:
    static VstIntPtr callback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                              float opt);
    VstIntPtr answer(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);
    std::string text(VstInt32 opcode, VstInt32 index, std::size_t size);

    PluginModule* module = nullptr;
    AEffect* aeffect = nullptr;
    Options options;
    std::string lastError;
    bool entryNull = false;
    mutable std::mutex messageLock;
    std::vector<HostMessage> log;
    std::function<void(const HostMessage&)> onMessage;
};

// Short name of a host-callback opcode, for printing.
const char* hostOpcodeName(VstInt32 opcode);

}  // namespace vorpelix::host

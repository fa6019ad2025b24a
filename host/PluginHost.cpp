// Loading a VST 2.4 module and answering its host callback.
#include "PluginHost.h"

#include <cstring>
#include <map>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace vorpelix::host {

// Loads a plug-in library, gets an effect record from its entry function and relays calls both
// ways until unload. load() registers the record so that the static callback can find the host
// owning it, and answer() logs the plug-in's requests and replies to them. Calls towards the
// plug-in go through the record and do nothing while none is held. start() follows a successful
// load and precedes processing, stop() switches processing off, and unload() closes the effect
// before freeing the library. registryLock guards the shared map, messageLock the log.
struct PluginModule {
#if defined(_WIN32)
    HMODULE handle = nullptr;
#else
    void* handle = nullptr;
#endif
};

namespace {

// The callback carries no user pointer: effects are found by their AEffect record, and the
// plug-in's calls made before the record is known (the version question) go to the host that is
// loading on this thread.
std::mutex registryLock;
// Built on first use; callers hold registryLock for as long as they use the map.
std::map<AEffect*, PluginHost*>& registry() {
    static std::map<AEffect*, PluginHost*> hosts;
    return hosts;
}
// Set just around the entry call. Being per thread, it keeps loads on different threads from
// answering for each other.
thread_local PluginHost* loadingHost = nullptr;

#if defined(_WIN32)
// The system's text for an error code, without the line break it ends with.
std::string systemMessage(DWORD code) {
    char* text = nullptr;
    // With the allocate flag the system stores a buffer of its own in `text`, hence the cast of
    // the pointer's address and the LocalFree below.
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = n && text ? std::string(text, n) : "unknown error";
    if (text)
        LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ' ||
                                message.back() == '.'))
        message.pop_back();
    return message;
}
#endif

}  // namespace

PluginHost::PluginHost() = default;

PluginHost::~PluginHost() { unload(); }

bool PluginHost::load(const std::string& path, const Options& opts) {
    unload();
    // Stored before the entry call, because the plug-in may ask for the version from inside it and
    // the reply comes from these options.
    options = opts;
    entryNull = false;
    module = new PluginModule;
#if defined(_WIN32)
    module->handle = LoadLibraryA(path.c_str());
    if (!module->handle) {
        // Read at once, before another system call can replace the code.
        const DWORD code = GetLastError();
        lastError = "cannot load " + path + ": " + systemMessage(code) + " (error " + std::to_string(code) + ")";
        // Frees the module record and leaves lastError as just set. The later failure paths rely
        // on the same.
        unload();
        return false;
    }
    auto entry = reinterpret_cast<VstPluginMainProc>(
        reinterpret_cast<void*>(GetProcAddress(module->handle, "VSTPluginMain")));
    if (!entry)
        entry = reinterpret_cast<VstPluginMainProc>(reinterpret_cast<void*>(GetProcAddress(module->handle, "main")));
#else
    // RTLD_NOW makes unresolved symbols fail here rather than at a first call, and RTLD_LOCAL
    // keeps the plug-in's symbols from being used to resolve those of libraries loaded later.
    module->handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module->handle) {
        const char* why = dlerror();
        lastError = "cannot load " + path + ": " + (why ? why : "unknown error");
        unload();
        return false;
    }
    auto entry = reinterpret_cast<VstPluginMainProc>(dlsym(module->handle, "VSTPluginMain"));
#endif
    if (!entry) {
        lastError = path + " has no VSTPluginMain entry point";
        unload();
        return false;
    }
    // The effect is not in the registry until the entry function has returned, so callbacks made
    // during it find their host through this pointer.
    loadingHost = this;
    AEffect* e = entry(&PluginHost::callback);
    loadingHost = nullptr;
    if (!e) {
        entryNull = true;
        lastError = path + " gave no effect";
        unload();
        return false;
    }
    if (e->magic != kEffectMagic) {
        lastError = path + " returned a record without the VST magic";
        // With no effect held, unload() frees the library without sending effClose through a
        // record that failed the check.
        aeffect = nullptr;
        unload();
        return false;
    }
    aeffect = e;
    std::lock_guard<std::mutex> guard(registryLock);
    // From here on, callbacks carrying this record reach this host from any thread.
    registry()[e] = this;
    return true;
}

VstIntPtr PluginHost::unload() {
    VstIntPtr reply = 0;
    if (aeffect) {
        // Sent while the effect is still registered, so callbacks made during the close are
        // answered. The lock is taken only afterwards, because callback() takes the same
        // non-recursive mutex and would deadlock.
        reply = aeffect->dispatcher(aeffect, effClose, 0, 0, nullptr, 0.0f);
        std::lock_guard<std::mutex> guard(registryLock);
        registry().erase(aeffect);
        aeffect = nullptr;
    }
    // The library goes last, since the dispatcher called above is the plug-in's own code. After a
    // failed load the handle may be null and just the record is deleted.
    if (module) {
#if defined(_WIN32)
        if (module->handle)
            FreeLibrary(module->handle);
#else
        if (module->handle)
            dlclose(module->handle);
#endif
        delete module;
        module = nullptr;
    }
    return reply;
}

VstIntPtr PluginHost::callback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                               float opt) {
    PluginHost* host = nullptr;
    // A null or unregistered effect falls back to the host loading on this thread; with none
    // loading, the reply is 0. The lock is released before answer() runs, so a handler there may
    // come back into this function.
    if (effect) {
        std::lock_guard<std::mutex> guard(registryLock);
        auto found = registry().find(effect);
        if (found != registry().end())
            host = found->second;
    }
    if (!host)
        host = loadingHost;
    return host ? host->answer(opcode, index, value, ptr, opt) : 0;
}

VstIntPtr PluginHost::answer(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    {
        // The lock ends with this block, so an onMessage handler can call messages() or
        // clearMessages() without deadlocking. The pointer argument is not logged.
        std::lock_guard<std::mutex> guard(messageLock);
        log.push_back({opcode, index, value, opt});
    }
    if (onMessage)
        onMessage({opcode, index, value, opt});
    switch (opcode) {
    case audioMasterVersion:
        return options.versionReply;
    case audioMasterGetSampleRate:
        // The reply is an integer, so a fraction is cut off: 44100.5 is reported as 44100.
        return static_cast<VstIntPtr>(sampleRate);
    case audioMasterGetBlockSize:
        return blockSize;
    case audioMasterBeginEdit:
    case audioMasterEndEdit:
        return 1;
    case audioMasterGetVendorString:
        // Copies 19 bytes, terminator included, so the plug-in's buffer must hold at least that
        // many.
        if (ptr)
            std::strcpy(static_cast<char*>(ptr), "Vorpelix test host");
        return ptr ? 1 : 0;
    default:
        return 0;
    }
}

VstIntPtr PluginHost::dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    if (!aeffect)
        return 0;
    // Closing takes the full unload path, so no pointer to a closed effect is kept. A second
    // effClose finds no effect and gives 0.
    if (opcode == effClose)
        return unload();
    return aeffect->dispatcher(aeffect, opcode, index, value, ptr, opt);
}

void PluginHost::setParameter(VstInt32 index, float value) {
    if (aeffect)
        aeffect->setParameter(aeffect, index, value);
}

float PluginHost::getParameter(VstInt32 index) { return aeffect ? aeffect->getParameter(aeffect, index) : 0.0f; }

void PluginHost::processReplacing(float** inputs, float** outputs, VstInt32 frames) {
    if (aeffect)
        aeffect->processReplacing(aeffect, inputs, outputs, frames);
}

void PluginHost::start(float rate, VstInt32 block) {
    // Both values are stored before anything is dispatched, so a plug-in that asks for them during
    // effOpen gets the new ones. Rate and block size are sent before the mains go on, letting the
    // plug-in prepare for them.
    sampleRate = rate;
    blockSize = block;
    dispatch(effOpen);
    dispatch(effSetSampleRate, 0, 0, nullptr, rate);
    dispatch(effSetBlockSize, 0, block);
    dispatch(effMainsChanged, 0, 1);
}

void PluginHost::stop() { dispatch(effMainsChanged, 0, 0); }

std::string PluginHost::text(VstInt32 opcode, VstInt32 index, std::size_t size) {
    // One byte more than `size`, all zero: a plug-in that writes nothing yields an empty string.
    // For 64 the buffer has 65 bytes, and clearing the last one ends a text that filled the first
    // 64 without a terminator.
    std::vector<char> buffer(size + 1, 0);
    dispatch(opcode, index, 0, buffer.data());
    buffer[size] = 0;
    return buffer.data();
}

std::string PluginHost::parameterName(VstInt32 index) { return text(effGetParamName, index, 64); }
std::string PluginHost::parameterLabel(VstInt32 index) { return text(effGetParamLabel, index, 64); }
std::string PluginHost::parameterDisplay(VstInt32 index) { return text(effGetParamDisplay, index, 64); }
std::string PluginHost::programName() { return text(effGetProgramName, 0, 64); }
std::string PluginHost::effectName() { return text(effGetEffectName, 0, 64); }
std::string PluginHost::vendorString() { return text(effGetVendorString, 0, 64); }
std::string PluginHost::productString() { return text(effGetProductString, 0, 64); }

std::vector<HostMessage> PluginHost::messages() const {
    // The copy is made under the lock, so the caller can walk it while callbacks go on adding to
    // the log.
    std::lock_guard<std::mutex> guard(messageLock);
    return log;
}

void PluginHost::clearMessages() {
    std::lock_guard<std::mutex> guard(messageLock);
    log.clear();
}

// Returns string literals, which need no freeing; opcodes not listed share one name.
const char* hostOpcodeName(VstInt32 opcode) {
    switch (opcode) {
    case audioMasterAutomate:
        return "automate";
    case audioMasterVersion:
        return "version";
    case audioMasterCurrentId:
        return "currentId";
    case audioMasterIdle:
        return "idle";
    case audioMasterGetTime:
        return "getTime";
    case audioMasterProcessEvents:
        return "processEvents";
    case audioMasterIOChanged:
        return "ioChanged";
    case audioMasterSizeWindow:
        return "sizeWindow";
    case audioMasterGetSampleRate:
        return "getSampleRate";
    case audioMasterGetBlockSize:
        return "getBlockSize";
    case audioMasterGetVendorString:
        return "getVendorString";
    case audioMasterCanDo:
        return "canDo";
    case audioMasterUpdateDisplay:
        return "updateDisplay";
    case audioMasterBeginEdit:
        return "beginEdit";
    case audioMasterEndEdit:
        return "endEdit";
    default:
        return "other";
    }
}

}  // namespace vorpelix::host

// Cost of a new effect instance and of opening its editor, through the built module's entry
// point and dispatcher as a host calls them, while another instance of the module stays alive.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "Modules.h"
#include "platform/vst2/aeffect.h"

namespace {

constexpr VstInt32 kBlock = 512;

VstIntPtr hostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

// Each instance's start-up banner goes to /dev/null while a benchmark runs, not into the report.
class QuietStderr {
public:
    QuietStderr() : saved(dup(STDERR_FILENO)) {
        std::fflush(stderr);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDERR_FILENO);
        close(null);
    }
    ~QuietStderr() {
        std::fflush(stderr);
        dup2(saved, STDERR_FILENO);
        close(saved);
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int saved;
};

// The module, loaded once, and (unless `alone`) the instance that a host already has of it.
class LoadedModule {
public:
    explicit LoadedModule(const char* path, bool alone = false) : handle(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {
        if (handle)
            entry = reinterpret_cast<AEffect* (*)(audioMasterCallback)>(dlsym(handle, "VSTPluginMain"));
        if (entry && !alone)
            first = create();
    }
    ~LoadedModule() {
        if (first)
            destroy(first);
        if (handle)
            dlclose(handle);
    }
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    bool ok() const { return entry != nullptr; }

    // A host's start-up of an instance: factory, open, sample rate, block size, mains on.
    AEffect* create() const {
        AEffect* e = entry(hostCallback);
        if (!e)
            return nullptr;
        e->dispatcher(e, effOpen, 0, 0, nullptr, 0.0f);
        e->dispatcher(e, effSetSampleRate, 0, 0, nullptr, 44100.0f);
        e->dispatcher(e, effSetBlockSize, 0, kBlock, nullptr, 0.0f);
        e->dispatcher(e, effMainsChanged, 0, 1, nullptr, 0.0f);
        return e;
    }
    static void destroy(AEffect* e) {
        e->dispatcher(e, effMainsChanged, 0, 0, nullptr, 0.0f);
        e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f);
    }

private:
    void* handle;
    AEffect* (*entry)(audioMasterCallback) = nullptr;
    AEffect* first = nullptr;
};

double median(std::vector<double> values) {
    if (values.empty())
        return 0.0;
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// Bytes the process holds from malloc, on the heap and in mapped blocks.
std::size_t heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// One iteration: an instance created and closed, beside the module's other instance or (`alone`)
// as its only one. The counter is the median of the creation times alone; the iteration time
// includes the close.
void createBench(benchmark::State& state, const Module& module, bool alone) {
    QuietStderr quiet;
    LoadedModule loaded(module.path, alone);
    if (!loaded.ok()) {
        state.SkipWithError("the module gave no effect");
        return;
    }
    std::vector<double> creation;
    creation.reserve(1 << 16);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        AEffect* e = loaded.create();
        const auto made = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(e);
        if (!e) {
            state.SkipWithError("the module gave no effect");
            break;
        }
        LoadedModule::destroy(e);
        if (creation.size() < creation.capacity())
            creation.push_back(std::chrono::duration<double, std::micro>(made - start).count());
    }
    state.counters["create_us_median"] = median(std::move(creation));
}

// Heap held by each of 16 more instances alive at once, from mallinfo2 before and after.
void memoryBench(benchmark::State& state, const Module& module) {
    constexpr int kInstances = 16;
    QuietStderr quiet;
    LoadedModule loaded(module.path);
    if (!loaded.ok()) {
        state.SkipWithError("the module gave no effect");
        return;
    }
    double perInstance = 0.0;
    for (auto _ : state) {
        std::vector<AEffect*> instances;
        instances.reserve(kInstances);
        const std::size_t before = heapInUse();
        for (int i = 0; i < kInstances; ++i)
            instances.push_back(loaded.create());
        const std::size_t after = heapInUse();
        perInstance = (static_cast<double>(after) - static_cast<double>(before)) / kInstances;
        for (AEffect* e : instances)
            if (e)
                LoadedModule::destroy(e);
    }
    state.counters["KiB_per_instance"] = perInstance / 1024.0;
}

// One iteration: the editor opened into a window of the X display (DISPLAY, an Xvfb will do) and
// closed again, on an instance that stays alive, as a host opens it.
void editorOpenBench(benchmark::State& state, const Module& module) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        state.SkipWithError("no X display (DISPLAY) to open the editor in");
        return;
    }
    const Window parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 320, 149, 0, 0, 0);
    XMapWindow(display, parent);
    XSync(display, False);
    QuietStderr quiet;
    LoadedModule loaded(module.path);
    AEffect* e = loaded.ok() ? loaded.create() : nullptr;
    if (!e) {
        state.SkipWithError("the module gave no effect");
    } else {
        for (auto _ : state) {
            if (e->dispatcher(e, effEditOpen, 0, 0, reinterpret_cast<void*>(parent), 0.0f) != 1) {
                state.SkipWithError("the editor did not open");
                break;
            }
            e->dispatcher(e, effEditClose, 0, 0, nullptr, 0.0f);
        }
        LoadedModule::destroy(e);
    }
    XDestroyWindow(display, parent);
    XCloseDisplay(display);
}

}  // namespace

int main(int argc, char** argv) {
    for (const Module& module : kModules) {
        benchmark::RegisterBenchmark((std::string("Instance/Create/") + module.name).c_str(), createBench, module,
                                     false)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((std::string("Instance/CreateOnly/") + module.name).c_str(), createBench,
                                     module, true)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((std::string("Instance/Memory/") + module.name).c_str(), memoryBench, module)
            ->Iterations(8);
        benchmark::RegisterBenchmark((std::string("Instance/EditorOpen/") + module.name).c_str(), editorOpenBench,
                                     module)
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

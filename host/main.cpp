// vorpelix-host: a command-line VST 2.4 host that loads a plug-in and reports what it sees.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "EditorWindow.h"
#include "PluginHost.h"

using vorpelix::host::PluginHost;

namespace {

struct Arguments {
    std::string plugin;
    std::vector<std::pair<std::string, std::string>> settings;  // --set NAME=VALUE
    vorpelix::host::EditorOptions editor;
};

void usage() {
    std::fprintf(stderr,
                 "usage: vorpelix-host PLUGIN [--set NAME=VALUE ...] [--log-messages]\n"
                 "                     [--editor] [--snapshot FILE.png] [--idles N] [--seconds S] [--commands]\n");
}

bool parse(int argc, char** argv, Arguments& args) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (auto r = vorpelix::host::parseEditorOption(argc, argv, i, args.editor);
            r != vorpelix::host::OptionResult::notMine) {
            if (r == vorpelix::host::OptionResult::bad)
                return false;
        } else if (a == "--set" && i + 1 < argc) {
            std::string s = argv[++i];
            auto eq = s.find('=');
            if (eq == std::string::npos || eq == 0) {
                std::fprintf(stderr, "vorpelix-host: --set wants NAME=VALUE, got '%s'\n", s.c_str());
                return false;
            }
            args.settings.emplace_back(s.substr(0, eq), s.substr(eq + 1));
        } else if (a == "-h" || a == "--help") {
            usage();
            std::exit(0);
        } else if (!a.empty() && a[0] == '-') {
            std::fprintf(stderr, "vorpelix-host: unknown option '%s'\n", a.c_str());
            return false;
        } else if (args.plugin.empty()) {
            args.plugin = a;
        } else {
            std::fprintf(stderr, "vorpelix-host: more than one plug-in given ('%s')\n", a.c_str());
            return false;
        }
    }
    if (args.plugin.empty()) {
        usage();
        return false;
    }
    return true;
}

// Finds a parameter by its name as the plug-in reports it.
int findParameter(PluginHost& host, const std::string& name) {
    for (VstInt32 i = 0; i < host.effect()->numParams; ++i)
        if (host.parameterName(i) == name)
            return i;
    return -1;
}

bool applySettings(PluginHost& host, const Arguments& args) {
    for (const auto& [name, text] : args.settings) {
        int index = findParameter(host, name);
        if (index < 0) {
            std::fprintf(stderr, "vorpelix-host: the plug-in has no parameter named '%s'\n", name.c_str());
            return false;
        }
        char* end = nullptr;
        float value = std::strtof(text.c_str(), &end);
        if (end == text.c_str() || *end != 0) {
            std::fprintf(stderr, "vorpelix-host: '%s' is not a number (for %s)\n", text.c_str(), name.c_str());
            return false;
        }
        host.setParameter(index, value);
    }
    return true;
}

void report(PluginHost& host) {
    AEffect* e = host.effect();
    const VstInt32 id = e->uniqueID;
    std::printf("effect   %s\n", host.effectName().c_str());
    std::printf("vendor   %s\n", host.vendorString().c_str());
    std::printf("product  %s\n", host.productString().c_str());
    std::printf("version  %ld\n", static_cast<long>(host.dispatch(effGetVendorVersion)));
    std::printf("id       %c%c%c%c\n", (id >> 24) & 0xff, (id >> 16) & 0xff, (id >> 8) & 0xff, id & 0xff);
    std::printf("io       %d in, %d out\n", e->numInputs, e->numOutputs);
    std::printf("flags    0x%x%s%s\n", e->flags, (e->flags & effFlagsHasEditor) ? " editor" : "",
                (e->flags & effFlagsCanReplacing) ? " replacing" : "");
    std::printf("program  %s\n", host.programName().c_str());
    std::printf("parameters\n");
    for (VstInt32 i = 0; i < e->numParams; ++i)
        std::printf("  %d  %-8s  %-4s  %-10g  %s\n", i, host.parameterName(i).c_str(),
                    host.parameterLabel(i).c_str(), static_cast<double>(host.getParameter(i)),
                    host.parameterDisplay(i).c_str());
}

void printMessages(const PluginHost& host) {
    auto messages = host.messages();
    std::printf("host messages (%zu)\n", messages.size());
    for (const auto& m : messages)
        std::printf("  %-10s index %d value %ld opt %g\n", vorpelix::host::hostOpcodeName(m.opcode), m.index,
                    static_cast<long>(m.value), static_cast<double>(m.opt));
}

}  // namespace

int main(int argc, char** argv) {
    Arguments args;
    if (!parse(argc, argv, args))
        return 2;

    PluginHost host;
    vorpelix::host::logMessages(host, args.editor);
    if (!host.load(args.plugin)) {
        std::fprintf(stderr, "\nvorpelix-host: %s\n", host.error().c_str());
        return 1;
    }
    std::fprintf(stderr, "\n");
    host.start(44100.0f, 512);
    if (!applySettings(host, args))
        return 1;
    report(host);
    const int status = args.editor.wanted() ? vorpelix::host::runEditor(host, args.editor) : 0;
    host.stop();
    printMessages(host);
    host.unload();
    return status;
}

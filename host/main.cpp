// vorpelix-host: a command-line VST 2.4 host that loads a plug-in, reports what it sees and renders
// sound files through it.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "EditorWindow.h"
#include "PluginHost.h"
#include "RenderJob.h"

using vorpelix::host::PluginHost;
using vorpelix::host::RenderRequest;

namespace {

// Holds the command line for main(). parse() fills and checks it before a plug-in is loaded, so a
// bad option is reported without starting one. `render` then picks the path: runRender() with
// `request`, or a start with a fixed rate and block size, where the editor runs if it was asked
// for. The settings stay as text until applySettings(), because parameter names can be looked up
// only in a loaded plug-in.
struct Arguments {
    std::string plugin;
    // Kept in command-line order with repeats: `--set Gain=0.2 --set Gain=0.7` applies both and
    // ends at 0.7.
    std::vector<std::pair<std::string, std::string>> settings;  // --set NAME=VALUE
    bool render = false;  // --in, --out or --demo
    bool demo = false;
    bool blockGiven = false;
    RenderRequest request;
    vorpelix::host::EditorOptions editor;
};

void usage() {
    std::fprintf(stderr,
                 "usage: vorpelix-host PLUGIN [--set NAME=VALUE ...]\n"
                 "       vorpelix-host PLUGIN [--in FILE | --demo] [--out FILE] [--block N] [--set NAME=VALUE ...]\n"
                 "       vorpelix-host PLUGIN [--set NAME=VALUE ...] [--log-messages]\n"
                 "                     [--editor] [--snapshot FILE.png] [--idles N] [--seconds S] [--commands]\n");
}

// A block size is a whole number of frames from 1 to kMaxBlockSize.
bool parseBlock(const std::string& text, VstInt32& block) {
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an older error would
    // otherwise make a good number look bad.
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    // `end` catches text without digits and text with a tail: "abc" leaves it at the start, "512x"
    // at the x. A number too big for long sets errno. `block` is untouched on failure.
    if (end == text.c_str() || *end != 0 || errno != 0 || value < 1 || value > vorpelix::host::kMaxBlockSize) {
        std::fprintf(stderr, "vorpelix-host: --block wants a whole number of frames from 1 to %d, got '%s'\n",
                     vorpelix::host::kMaxBlockSize, text.c_str());
        return false;
    }
    block = static_cast<VstInt32>(value);
    return true;
}

bool parse(int argc, char** argv, Arguments& args) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (auto r = vorpelix::host::parseEditorOption(argc, argv, i, args.editor);
            r != vorpelix::host::OptionResult::notMine) {
            if (r == vorpelix::host::OptionResult::bad)
                return false;
            continue;
        }
        const bool takesValue = a == "--set" || a == "--in" || a == "--out" || a == "--block";
        // Checked before argv[++i] is read below, so a value option in last place is refused
        // instead of reading the null pointer that ends argv.
        if (takesValue && i + 1 == argc) {
            std::fprintf(stderr, "vorpelix-host: %s wants a value\n", a.c_str());
            return false;
        }
        if (a == "--set") {
            std::string s = argv[++i];
            // Splits at the first '=', so the value may contain one but the name cannot: "A=B=C"
            // gives name A and text "B=C", which parseValue() later refuses. A missing name is
            // refused here, a missing value there.
            auto eq = s.find('=');
            if (eq == std::string::npos || eq == 0) {
                std::fprintf(stderr, "vorpelix-host: --set wants NAME=VALUE, got '%s'\n", s.c_str());
                return false;
            }
            args.settings.emplace_back(s.substr(0, eq), s.substr(eq + 1));
        } else if (takesValue) {
            const std::string value = argv[++i];
            if (a == "--block") {
                if (!parseBlock(value, args.request.blockSize))
                    return false;
                args.blockGiven = true;
            } else {
                (a == "--in" ? args.request.input : args.request.output) = value;
                args.render = true;
            }
        } else if (a == "--demo") {
            args.demo = true;
            args.render = true;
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
    // This check and the next wait until the whole line is read, so the options may come in any
    // order.
    if (args.demo && !args.request.input.empty()) {
        std::fprintf(stderr, "vorpelix-host: --demo and --in both name the input; give one of them\n");
        return false;
    }
    if (args.blockGiven && !args.render) {
        std::fprintf(stderr, "vorpelix-host: --block applies to rendering (--in, --out or --demo)\n");
        return false;
    }
    return true;
}

// A parameter value: a decimal number from 0 to 1, nothing else (no NaN, infinity, hex or
// blanks), so the effect never sees a value outside its range.
bool parseValue(const std::string& text, float& value) {
    // The character filter is needed because strtod itself accepts leading blanks, "nan", "inf"
    // and hex.
    if (text.empty() || text.find_first_not_of("0123456789+-.eE") != std::string::npos)
        return false;
    char* end = nullptr;
    const double exact = std::strtod(text.c_str(), &end);
    // "1e" stops at the e and "1e999" becomes infinite, so both are refused. The range test uses
    // the double: 1.00000001 would round to exactly 1 as a float and slip through.
    if (*end != 0 || !std::isfinite(exact) || exact < 0.0 || exact > 1.0)
        return false;
    value = std::strtof(text.c_str(), &end);
    return true;
}

// Finds a parameter by its name as the plug-in reports it.
int findParameter(PluginHost& host, const std::string& name) {
    // An exact, case-sensitive match; when two parameters share a name, the lower index wins.
    for (VstInt32 i = 0; i < host.effect()->numParams; ++i)
        if (host.parameterName(i) == name)
            return i;
    return -1;
}

bool applySettings(PluginHost& host, const Arguments& args) {
    // Works in order and stops at the first bad setting; parameters set before it are not put
    // back.
    for (const auto& [name, text] : args.settings) {
        int index = findParameter(host, name);
        if (index < 0) {
            std::string known;
            for (VstInt32 i = 0; i < host.effect()->numParams; ++i)
                known += (i ? ", " : "") + host.parameterName(i);
            std::fprintf(stderr, "vorpelix-host: the plug-in has no parameter named '%s' (it has %s)\n",
                         name.c_str(), known.c_str());
            return false;
        }
        float value = 0.0f;
        if (!parseValue(text, value)) {
            std::fprintf(stderr, "vorpelix-host: --set %s: '%s' is not a number from 0 to 1\n", name.c_str(),
                         text.c_str());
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
    // The id is four characters packed high byte first: 0x4E6F4566 prints as NoEf. The mask keeps
    // one byte, even when a negative id shifts in sign bits.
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
    // Comes before load(), because a plug-in can already call the host while it is being created.
    vorpelix::host::logMessages(host, args.editor);
    if (!host.load(args.plugin)) {
        std::fprintf(stderr, "\nvorpelix-host: %s\n", host.error().c_str());
        return 1;
    }
    std::fprintf(stderr, "\n");
    if (args.render) {
        return vorpelix::host::runRender(host, args.request, [&](PluginHost& h) {
            if (!applySettings(h, args))
                return false;
            report(h);
            return true;
        });
    }
    // Without a render the rate and block size are fixed at 44100 Hz and 512 frames. The report
    // follows the settings, so it shows the values after they were applied.
    host.start(44100.0f, 512);
    if (!applySettings(host, args))
        return 1;
    report(host);
    const int status = args.editor.wanted() ? vorpelix::host::runEditor(host, args.editor) : 0;
    host.stop();
    // Printed after stop(), so that messages sent while stopping can still be in the list.
    printMessages(host);
    host.unload();
    return status;
}

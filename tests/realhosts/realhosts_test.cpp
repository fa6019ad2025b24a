// The plug-in as real hosts see it: the scanners of Ardour 7, Qtractor and MusE run on each module,
// with no display, a fresh HOME and cache, and a time limit. A scanner exits 0 even when it finds
// no effect, so what counts is what it reports.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "Plugins.h"
#include "TextFiles.h"

namespace vorpelix::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kArdourScanner = "/usr/lib/ardour7/ardour-vst-scanner";
constexpr const char* kArdourLibraries = "/usr/lib/ardour7";
constexpr const char* kQtractorScanner = "/usr/lib/x86_64-linux-gnu/qtractor/qtractor_plugin_scan";
constexpr const char* kMuseScanner = "/usr/bin/muse_plugin_scan";

// "ZkVp" as the hosts print it: Ardour and MusE in decimal, Qtractor in hexadecimal.
constexpr const char* kUniqueIdDecimal = "1516983920";
constexpr const char* kUniqueIdHex = "0x5a6b5670";

const char* const kParameterNames[] = {"s.rate",   "bits", "In Gain", "Out Gain",
                                       "Dry Thru", "Constant", "Gate", "LinIntrp"};

// The value of the first `attribute="..."` in an XML text, or of the first `<element>...</element>`.
std::string xmlAttribute(const std::string& xml, const std::string& attribute) {
    std::smatch m;
    return std::regex_search(xml, m, std::regex(" " + attribute + "=\"([^\"]*)\"")) ? m[1].str() : "<none>";
}
std::string xmlElement(const std::string& xml, const std::string& element) {
    std::smatch m;
    return std::regex_search(xml, m, std::regex("<" + element + ">([^<]*)</" + element + ">")) ? m[1].str()
                                                                                             : "<none>";
}

// A scratch folder with its own HOME and cache for one scanner run.
class Sandbox {
public:
    Sandbox() {
        std::string pattern = (fs::temp_directory_path() / "vorpelix-scan-XXXXXX").string();
        root = mkdtemp(pattern.data());
        fs::create_directories(root / "home");
        fs::create_directories(root / "cache");
        fs::create_directories(root / "config");
    }
    ~Sandbox() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    // Runs a scanner without a display, with at most a minute, and returns its standard output
    // (standard error, where the effect writes its banner, goes to errors()).
    std::string run(const std::string& command, const std::string& extraEnvironment = "") const {
        const std::string line = "cd " + shellQuoted(root.string()) + " && env -u DISPLAY -u WAYLAND_DISPLAY HOME=" +
                                 shellQuoted((root / "home").string()) +
                                 " XDG_CACHE_HOME=" + shellQuoted((root / "cache").string()) +
                                 " XDG_CONFIG_HOME=" + shellQuoted((root / "config").string()) + " " + extraEnvironment +
                                 " timeout -k 5 60 " + command + " 2>" +
                                 shellQuoted((root / "stderr.txt").string());
        std::string output;
        if (FILE* pipe = popen(line.c_str(), "r")) {
            std::array<char, 4096> chunk;
            while (std::size_t n = std::fread(chunk.data(), 1, chunk.size(), pipe))
                output.append(chunk.data(), n);
            pclose(pipe);
        }
        return output;
    }

    std::string errors() const { return readFile(root / "stderr.txt"); }

    fs::path root;
};

class RealHosts : public testing::TestWithParam<Profile> {
protected:
    void SetUp() override {
        path = fs::canonical(GetParam().path).string();
        host::PluginHost host;
        ASSERT_TRUE(host.load(path)) << host.error();
        hasEditor = (host.effect()->flags & effFlagsHasEditor) != 0;
    }

    static void requireScanner(const char* scanner) {
        if (!fs::exists(scanner))
            GTEST_SKIP() << scanner << " is not installed (scripts/install-deps.sh installs it)";
    }

    std::string path;
    bool hasEditor = false;
};

TEST_P(RealHosts, ArdourScanner) {
    requireScanner(kArdourScanner);
    if (IsSkipped())
        return;
    Sandbox box;
    const std::string output = box.run(std::string(kArdourScanner) + " -f " + shellQuoted(path),
                                       std::string("LD_LIBRARY_PATH=") + kArdourLibraries);
    std::vector<fs::path> found;
    if (fs::exists(box.root / "cache/ardour7/vst"))
        for (const auto& entry : fs::directory_iterator(box.root / "cache/ardour7/vst"))
            if (entry.path().extension() == ".v2i")
                found.push_back(entry.path());
    ASSERT_EQ(found.size(), 1u) << output << box.errors();
    const std::string xml = readFile(found[0]);
    SCOPED_TRACE(xml);

    EXPECT_EQ(xmlAttribute(xml, "binary"), path);
    EXPECT_EQ(xmlAttribute(xml, "id"), kUniqueIdDecimal);
    EXPECT_EQ(xmlAttribute(xml, "name"), "Vorpelix");
    EXPECT_EQ(xmlAttribute(xml, "creator"), "Zelkor Records");
    EXPECT_EQ(xmlAttribute(xml, "category"), "Effect");
    EXPECT_EQ(xmlAttribute(xml, "n_inputs"), "2");
    EXPECT_EQ(xmlAttribute(xml, "n_outputs"), "2");
    // Ardour gives a plug-in a MIDI port for each direction that its can-do answers claim
    // ("receiveVstEvents", "receiveVstMidiEvent"; "sendVstEvents", "sendVstMidiEvent"), which this
    // one answers yes; the MIDI channel queries, which answer 0, do not enter this count.
    EXPECT_EQ(xmlAttribute(xml, "n_midi_inputs"), "1");
    EXPECT_EQ(xmlAttribute(xml, "n_midi_outputs"), "1");
    EXPECT_EQ(xmlAttribute(xml, "is_instrument"), "0");
    EXPECT_EQ(xmlAttribute(xml, "can_process_replace"), "1");
    EXPECT_EQ(xmlAttribute(xml, "has_editor"), hasEditor ? "1" : "0");
}

TEST_P(RealHosts, QtractorScanner) {
    requireScanner(kQtractorScanner);
    if (IsSkipped())
        return;
    Sandbox box;
    const std::string output = box.run("sh -c " + shellQuoted("echo " + shellQuoted("VST:" + path) + " | " + kQtractorScanner));
    SCOPED_TRACE(output + box.errors());
    // One line per effect: VST|name|audio in:out|MIDI in:out|controls in:out|flags|file|index|id
    std::vector<std::string> lines;
    std::istringstream stream(output);
    for (std::string line; std::getline(stream, line);)
        if (line.rfind("VST|", 0) == 0)
            lines.push_back(line);
    ASSERT_EQ(lines.size(), 1u);
    std::vector<std::string> fields;
    std::istringstream line(lines[0]);
    for (std::string field; std::getline(line, field, '|');)
        fields.push_back(field);
    ASSERT_EQ(fields.size(), 9u);

    EXPECT_EQ(fields[1], "Vorpelix");
    EXPECT_EQ(fields[2], "2:2");
    EXPECT_EQ(fields[3], "1:1");  // from the MIDI can-do answers, as Ardour counts them
    EXPECT_EQ(fields[4], "8:0");
    EXPECT_EQ(fields[5], hasEditor ? "GUI,RT" : "RT");
    EXPECT_EQ(fields[6], path);
    EXPECT_EQ(fields[7], "0");
    EXPECT_EQ(fields[8], kUniqueIdHex);
}

TEST_P(RealHosts, MuseScanner) {
    requireScanner(kMuseScanner);
    if (IsSkipped())
        return;
    Sandbox box;
    const fs::path out = box.root / "scan.xml";
    std::ofstream{out};  // the scanner writes only into a file that exists
    const std::string output =
        box.run(std::string(kMuseScanner) + " -t 16 -f " + shellQuoted(path) + " -o " + shellQuoted(out.string()) + " -p");
    const std::string xml = readFile(out);
    SCOPED_TRACE(output + box.errors() + xml);
    ASSERT_NE(xml.find("<plugin "), std::string::npos);

    const VstInt32 version = GetParam().vendorVersion;
    const std::string dotted = std::to_string((version >> 16) & 0xFF) + "." + std::to_string((version >> 8) & 0xFF) +
                               "." + std::to_string(version & 0xFF);
    EXPECT_EQ(xmlAttribute(xml, "file"), path);
    EXPECT_EQ(xmlAttribute(xml, "label"), "Vorpelix");
    EXPECT_EQ(xmlElement(xml, "uniqueID"), kUniqueIdDecimal);
    EXPECT_EQ(xmlElement(xml, "name"), "Vorpelix");
    EXPECT_EQ(xmlElement(xml, "maker"), "Zelkor Records");
    EXPECT_EQ(xmlElement(xml, "apiVersionMajor"), "2400");
    EXPECT_EQ(xmlElement(xml, "pluginVersionMinor"), std::to_string(version));
    EXPECT_EQ(xmlElement(xml, "version"), dotted);  // the vendor version's bytes
    // MusE classes an effect that receives MIDI events as an instrument as well (1 | 2).
    EXPECT_EQ(xmlElement(xml, "class"), "3");
    EXPECT_EQ(xmlElement(xml, "inports"), "2");
    EXPECT_EQ(xmlElement(xml, "outports"), "2");
    EXPECT_EQ(xmlElement(xml, "ctlInports"), "8");
    // Bit 0 of its plug-in flags is a custom editor; the element is left out when no flag is set.
    EXPECT_EQ(xmlElement(xml, "pluginFlags"), hasEditor ? "1" : "<none>");

    std::vector<std::string> controls;
    const std::regex port("<port name=\"([^\"]*)\" symbol=\"[^\"]*\" idx=\"[0-9]+\" type=\"10\">");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), port); it != std::sregex_iterator(); ++it)
        controls.push_back((*it)[1].str());
    EXPECT_EQ(controls, std::vector<std::string>(std::begin(kParameterNames), std::end(kParameterNames)));
}

VORPELIX_BOTH_PROFILES(RealHosts);

}  // namespace
}  // namespace vorpelix::test

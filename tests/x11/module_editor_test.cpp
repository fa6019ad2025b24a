// The built modules loaded into the test process as a host loads them, their editors opened into
// the test's windows on Xvfb: the host's X error handling with copies of the module coming and
// going, gestures cut short by closing the window, and parents that are no window.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "ModuleHost.h"
#include "Plugins.h"
#include "Xvfb.h"

namespace vorpelix::test {
namespace {

using host::HostMessage;
using host::PluginHost;

// The order in which two copies of the module open their editors, close them and are unloaded:
// the copy that goes first in each step.
struct Order {
    const char* name;
    int openFirst;
    int closeFirst;
    int unloadFirst;
};
void PrintTo(const Order& o, std::ostream* os) { *os << o.name; }

class TwoCopies : public WithXvfb<testing::TestWithParam<Order>> {};

TEST_P(TwoCopies, LeaveTheHostsErrorHandlerAlone) {
    HostSide side;
    ASSERT_TRUE(side.x);
    const Order& order = GetParam();
    ModuleCopy copies[2] = {ModuleCopy(kVorpelix.path), ModuleCopy(kVorpelix.path)};
    PluginHost hosts[2];
    Window parents[2];
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(hosts[i].load(copies[i].path)) << hosts[i].error();
        hosts[i].start(44100.0f, 512);
        parents[i] = side.x.topLevel(10 + 400 * i, 10, 320, 149);
    }
    ASSERT_NE(hosts[0].effect()->dispatcher, hosts[1].effect()->dispatcher) << "one module, not two copies";

    for (int i : {order.openFirst, 1 - order.openFirst}) {
        ASSERT_EQ(hosts[i].dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(parents[i])), 1);
        ASSERT_NE(side.pluginWindow(hosts[i], parents[i]), 0u);
    }
    side.expectHostHandlesItsErrors("both editors open");
    for (int i : {order.closeFirst, 1 - order.closeFirst}) {
        hosts[i].dispatch(effEditIdle);
        hosts[i].dispatch(effEditClose);
        side.expectHostHandlesItsErrors("an editor closed");
    }
    for (int i : {order.unloadFirst, 1 - order.unloadFirst}) {
        hosts[i].unload();
        EXPECT_FALSE(copies[i].mapped()) << "the copy stayed loaded";
        side.expectHostHandlesItsErrors("a copy unloaded");
    }
}

INSTANTIATE_TEST_SUITE_P(Orders, TwoCopies,
                         testing::Values(Order{"OpenSecondFirstCloseSecondFirstUnloadSecondFirst", 1, 1, 1},
                                         Order{"OpenFirstFirstCloseFirstFirstUnloadFirstFirst", 0, 0, 0},
                                         Order{"OpenSecondFirstCloseFirstFirstUnloadSecondFirst", 1, 0, 1},
                                         Order{"OpenFirstFirstCloseSecondFirstUnloadFirstFirst", 0, 1, 0}),
                         [](const testing::TestParamInfo<Order>& info) { return std::string(info.param.name); });

// How a held gesture is cut short.
enum class Cut {
    editorClosed,           // the host closes the editor
    effectClosed,           // the host closes the effect with the editor open
    editorClosedInsideIt,   // the host closes the editor from its callback of the press's last begin-edit
};

struct HeldGesture {
    const char* name;
    int tag;
    bool control;  // the toolkit's default-value modifier held
    Cut cut;
    // What the host hears, "close" marking where it closed, per deliverable.
    std::vector<std::string> heard;
    std::vector<std::string> heardX64;
};
void PrintTo(const HeldGesture& g, std::ostream* os) { *os << g.name; }

const HeldGesture kHeldGestures[] = {
    {"KnobHeldWhenTheEditorCloses", 1, false, Cut::editorClosed, {"begin 1", "close", "end 1"}, {}},
    {"KnobHeldWhenTheEffectCloses", 3, false, Cut::effectClosed, {"begin 3", "close", "end 3"}, {}},
    // The Windows toolkit's switch acts on the press, and that gesture is whole before the close.
    {"SwitchHeldWhenTheEditorCloses", 6, false, Cut::editorClosed, {"begin 6", "close", "end 6"},
     {"begin 6", "automate 6 0", "end 6", "close"}},
    {"SwitchHeldWhenTheEffectCloses", 6, false, Cut::effectClosed, {"begin 6", "close", "end 6"},
     {"begin 6", "automate 6 0", "end 6", "close"}},
    // In Gain stands at 0.8, so the default-value press would automate 0.5 after its begin-edit.
    {"DefaultValuePressClosedFromItsBeginEdit", 2, true, Cut::editorClosedInsideIt, {"begin 2", "close", "end 2"},
     {"begin 2", "begin 2", "close", "end 2", "end 2"}},
};

class GestureCut : public WithXvfb<testing::TestWithParam<std::tuple<Profile, HeldGesture>>> {};

// The button stays down throughout: the window goes before any release.
TEST_P(GestureCut, EndsEveryBeginAndAutomatesNothingAfter) {
    const auto& [profile, gesture] = GetParam();
    const bool x64 = std::string(profile.name) == "Vorpelix_x64";
    const std::vector<std::string>& expected = x64 && !gesture.heardX64.empty() ? gesture.heardX64 : gesture.heard;
    HostSide side;
    ASSERT_TRUE(side.x);
    PluginHost host;
    ASSERT_TRUE(host.load(profile.path)) << host.error();
    host.start(44100.0f, 512);
    host.setParameter(2, 0.8f);

    std::vector<std::string> heard;
    int begins = 0;
    const int beginsOfThePress = x64 && gesture.control ? 2 : 1;
    host.setMessageListener([&](const HostMessage& m) {
        if (m.opcode == audioMasterAutomate)
            heard.push_back("automate " + std::to_string(m.index) + " " + std::to_string(static_cast<int>(m.opt)));
        else if (m.opcode == audioMasterBeginEdit)
            heard.push_back("begin " + std::to_string(m.index));
        else if (m.opcode == audioMasterEndEdit)
            heard.push_back("end " + std::to_string(m.index));
        if (m.opcode == audioMasterBeginEdit && ++begins == beginsOfThePress &&
            gesture.cut == Cut::editorClosedInsideIt) {
            heard.push_back("close");
            host.dispatch(effEditClose);
        }
    });

    const Window parent = side.x.topLevel(10, 10, 320, 149);
    ASSERT_EQ(host.dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(parent)), 1);
    const Window plugin = side.pluginWindow(host, parent);
    ASSERT_NE(plugin, 0u);
    const int x = gesture.tag < 5 ? 45 + 58 * gesture.tag : 198;
    const int y = gesture.tag < 5 ? 60 : 20;
    side.x.moveTo(plugin, x, y);
    if (gesture.control)
        side.x.key(XK_Control_L, true);
    side.x.button(1, true);
    EXPECT_TRUE(waitFor([&] { return begins > 0; }, [&] { host.dispatch(effEditIdle); })) << "the press went unheard";
    for (int i = 0; i < 5; ++i)
        host.dispatch(effEditIdle);  // all that the press sends has arrived

    if (gesture.cut == Cut::editorClosed) {
        heard.push_back("close");
        host.dispatch(effEditClose);
    } else if (gesture.cut == Cut::effectClosed) {
        heard.push_back("close");
        host.unload();
    }
    side.x.button(1, false);
    if (gesture.control)
        side.x.key(XK_Control_L, false);
    for (int i = 0; i < 5 && host.effect(); ++i) {
        host.dispatch(effEditIdle);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(heard, expected);
    side.expectHostHandlesItsErrors("after the gesture");
}

INSTANTIATE_TEST_SUITE_P(Gestures, GestureCut,
                         testing::Combine(testing::Values(kVorpelix, kVorpelixX64), testing::ValuesIn(kHeldGestures)),
                         [](const testing::TestParamInfo<std::tuple<Profile, HeldGesture>>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

class BadParent : public WithXvfb<testing::TestWithParam<Profile>> {};

// Open answers 0 for a parent that is no window, and leaves the host's process and its error
// handling as they were: the next open into a real window works.
TEST_P(BadParent, IsRefusedAndLeavesNothingBehind) {
    HostSide side;
    ASSERT_TRUE(side.x);
    PluginHost host;
    ASSERT_TRUE(host.load(GetParam().path)) << host.error();
    host.start(44100.0f, 512);
    const Window gone = side.x.topLevel(10, 10, 320, 149);
    XDestroyWindow(side.x.get(), gone);
    XSync(side.x.get(), False);
    const struct {
        const char* what;
        std::uintptr_t parent;
    } parents[] = {{"no parent", 0}, {"a destroyed window", gone}, {"an id of no window", kNoWindow},
                   {"all bits set", kAllBits}};
    for (const auto& p : parents) {
        SCOPED_TRACE(p.what);
        const int before = hostErrors;
        EXPECT_EQ(host.dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(p.parent)), 0);
        EXPECT_EQ(host.dispatch(effEditIdle), 0);
        EXPECT_EQ(hostErrors, before) << "the plug-in's error reached the host's handler";
        side.expectHostHandlesItsErrors(p.what);
        EXPECT_EQ(host.dispatch(effEditClose), 0);
    }
    const Window parent = side.x.topLevel(10, 10, 320, 149);
    ASSERT_EQ(host.dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(parent)), 1);
    EXPECT_NE(side.pluginWindow(host, parent), 0u);
    host.dispatch(effEditClose);
    EXPECT_TRUE(side.x.children(parent).empty());
    side.expectHostHandlesItsErrors("after a good open and close");
}

VORPELIX_BOTH_PROFILES(BadParent);

class ModuleImages : public WithXvfb<testing::TestWithParam<Profile>> {};

// Two copies of the module in one process, as a host that finds the plug-in in two folders has
// them: each keeps its own images, so the one left still draws its window when the other is gone.
TEST_P(ModuleImages, OfOneCopyOutliveTheOtherCopy) {
    HostSide side;
    ASSERT_TRUE(side.x);
    ModuleCopy copies[2] = {ModuleCopy(GetParam().path), ModuleCopy(GetParam().path)};
    PluginHost hosts[2];
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(hosts[i].load(copies[i].path)) << hosts[i].error();
        hosts[i].start(44100.0f, 512);
    }
    const Window parent = side.x.topLevel(10, 10, 320, 149);
    ASSERT_EQ(hosts[1].dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(parent)), 1);
    ASSERT_NE(side.pluginWindow(hosts[1], parent), 0u);
    hosts[0].unload();
    EXPECT_FALSE(copies[0].mapped()) << "the first copy stayed loaded";
    // The redraw timer's first tick with the window open paints the whole frame from the images.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(hosts[1].dispatch(effEditIdle), 0);
    ERect* rect = nullptr;
    EXPECT_EQ(hosts[1].dispatch(effEditGetRect, 0, 0, &rect), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->right, 320);
    hosts[1].dispatch(effEditClose);
    hosts[1].unload();
    side.expectHostHandlesItsErrors("after the copies");
}

VORPELIX_BOTH_PROFILES(ModuleImages);

}  // namespace
}  // namespace vorpelix::test

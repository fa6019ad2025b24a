// A white-box fixture: one effect with its editor, a host callback that records what the host
// would receive, a clock the test moves, and pointer events injected into the frame.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ADEditor.h"
#include "ScalderEdit.h"
#include "TestImages.h"

// Reaches the editor's fields.
struct ADEditorProbe {
    static VSTGUI::CVSTGUITimer* timer(ADEditor& e) { return e.redrawTimer; }
    static bool windowOpen(ADEditor& e) { return e.windowOpen.load(); }
    // The index goes into the editor's array unchecked, so the caller keeps it within the table;
    // control() below relies on the same.
    static VSTGUI::CTextLabel* label(ADEditor& e, int i) { return e.labels[i]; }
    static VSTGUI::CControl* control(ADEditor& e, int i) { return e.controls[i]; }
    static VSTGUI::CBitmap* bitmap(ADEditor& e, int id) {
        switch (id) {
        case kBitmapBackground: return e.backgroundBitmap;
        case kBitmapSwitch: return e.switchBitmap;
        case kBitmapBlank: return e.blankBitmap;
        // Every id not listed above lands here, so a mistyped id yields the knob bitmap rather
        // than a failure.
        default: return e.knobBitmap;
        }
    }
};

namespace vorpelix::test {

// What the host received: automate (0), begin-edit (43) and end-edit (44), with the effect's
// value of the parameter at the moment an automate message arrived.
struct Sent {
    VstInt32 opcode;
    VstInt32 index;
    float value;  // automate: the message's value
    float effectValue;
    // effectValue stays out of the comparison, so a matching list does not prove that the effect
    // already held the value; tests check that in a separate loop.
    bool operator==(const Sent& o) const { return opcode == o.opcode && index == o.index && value == o.value; }
};
inline std::ostream& operator<<(std::ostream& out, const Sent& s) {
    return out << "{" << s.opcode << " #" << s.index << " " << s.value << "}";
}
inline Sent automate(VstInt32 index, float value) { return {audioMasterAutomate, index, value, value}; }
// The zeros equal what callback() stores for messages that carry no value, which lets whole lists
// be compared with ==.
inline Sent begin(VstInt32 index) { return {audioMasterBeginEdit, index, 0.0f, 0.0f}; }
inline Sent end(VstInt32 index) { return {audioMasterEndEdit, index, 0.0f, 0.0f}; }

// A host's parent window, for the window backend without windows, which takes any parent for one.
inline void* const kParentWindow = reinterpret_cast<void*>(std::uintptr_t{0x4000});

class TestClock {
public:
    TestClock() { VSTGUI::platform::setTestClock(&read); }
    ~TestClock() { VSTGUI::platform::setTestClock(nullptr); }
    void advance(std::uint64_t ms) { now += ms; }
    static std::uint64_t read() { return now.load(); }

private:
    // Shared by all instances and not reset by the constructor: a later test in the same process
    // starts where the previous one stopped, so only differences between readings mean anything.
    static inline std::atomic<std::uint64_t> now{1000000};
};

class EditorTest : public testing::Test {
protected:
    void SetUp() override {
        // The effect may already call back while it is being constructed; clearing afterwards
        // gives each test an empty log.
        effect = std::make_unique<ScalderEdit>(&callback);
        clear();
    }
    void TearDown() override { effect.reset(); }

    static VstIntPtr callback(AEffect* e, VstInt32 opcode, VstInt32 index, VstIntPtr, void*, float opt) {
        if (opcode == audioMasterVersion)
            return 2400;
        if (opcode == audioMasterAutomate || opcode == audioMasterBeginEdit || opcode == audioMasterEndEdit) {
            // Read inside the callback, because only at this moment can a test tell whether the
            // effect stored the value before or after telling the host. The lock is taken
            // afterwards, so it is not held while calling into the effect.
            const float now = static_cast<AudioEffect*>(e->object)->getParameter(index);
            std::lock_guard lock(sentLock);
            sentLog.push_back({opcode, index, opcode == audioMasterAutomate ? opt : 0.0f, now});
        }
        return 0;
    }
    // Returns a copy made under the lock, so a caller can loop over it while further messages
    // arrive.
    static std::vector<Sent> sent() {
        std::lock_guard lock(sentLock);
        return sentLog;
    }
    static void clear() {
        std::lock_guard lock(sentLock);
        sentLog.clear();
    }

    ADEditor& editor() { return *static_cast<ADEditor*>(effect->getEditor()); }
    VSTGUI::CFrame* frame() { return editor().getFrame(); }
    VSTGUI::CControl* control(int i) { return ADEditorProbe::control(editor(), i); }
    std::string label(int i) {
        char text[VSTGUI::CTextLabel::kMaxTextLength + 1];
        ADEditorProbe::label(editor(), i)->getText(text);
        return text;
    }
    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr) {
        return AudioEffect::dispatchEffectClass(effect->getAeffect(), opcode, index, value, ptr, 0.0f);
    }
    // As the host's parameter callback.
    void hostSets(VstInt32 index, float value) { effect->getAeffect()->setParameter(effect->getAeffect(), index, value); }
    bool open() { return dispatch(effEditOpen, 0, 0, kParentWindow) == 1; }
    void close() { dispatch(effEditClose); }

    void pointer(VSTGUI::platform::PointerEvent::Type type, double x, double y, std::uint32_t modifiers = 0,
                 float wheel = 0.0f) {
        using Type = VSTGUI::platform::PointerEvent::Type;
        VSTGUI::platform::PointerEvent event;
        event.type = type;
        event.where = VSTGUI::CPoint(x, y);
        event.modifiers = modifiers;
        event.wheelDelta = wheel;
        if (type == Type::down || type == Type::up)
            event.button = 1;
        if (type == Type::down)
            held = true;
        if (type == Type::up)
            held = false;
        // The mask describes the state after the event: 1 for a press and for moves during a drag,
        // 0 for the release and for moves after it. This is why held outlives the call.
        event.buttons = held ? 1u : 0u;
        frame()->onPointer(event);
    }

    // Declared before the effect so that it is installed first and removed last; the effect runs
    // on the test clock for its whole life.
    TestClock clock;
    std::unique_ptr<ScalderEdit> effect;
    bool held = false;

private:
    // The host callback is a plain function without a fixture pointer, so its log has to be
    // static, and SetUp has to empty it between tests.
    static inline std::mutex sentLock;
    static inline std::vector<Sent> sentLog;
};

}  // namespace vorpelix::test

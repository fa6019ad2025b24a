// The editor's key requests carry the modifier bits as a float, which a host may fill with anything.
#include <gtest/gtest.h>

#include <limits>

#include "platform/vst2/audioeffect.h"

namespace {

// Keeps the last key it was given, so the test can see what the dispatcher made of the request.
class KeyEditor : public AEffEditor {
public:
    using AEffEditor::AEffEditor;
    bool onKeyDown(VstKeyCode& key) override {
        last = key;
        return true;
    }
    // The starting modifier 0xEE is not an expected result, so a request that never arrives cannot
    // pass.
    VstKeyCode last{-1, 0, 0xEE};
};

class KeyEffect : public AudioEffectX {
public:
    // The assignment keeps a typed pointer, through which the test reads the recorded key.
    KeyEffect() : AudioEffectX(nullptr, 1, 1) { setEditor(keys = new KeyEditor(this)); }
    void processReplacing(float**, float**, VstInt32) override {}
    KeyEditor* keys;
};

TEST(KeyRequests, ModifiersOutsideAByteMeanNone) {
    struct Case {
        float opt;
        unsigned char modifier;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The fraction is dropped, so 255.5 gives 255, while 256 is already out of range and gives 0.
    // Converting such a float, or a NaN, straight to a byte would be undefined in C++.
    for (const Case& c : {Case{0.0f, 0}, Case{1.0f, 1}, Case{5.0f, 5}, Case{255.5f, 255}, Case{256.0f, 0},
                          Case{-1.0f, 0}, Case{nan, 0}, Case{inf, 0}, Case{-inf, 0}, Case{1e30f, 0}}) {
        KeyEffect effect;
        AEffect* e = effect.getAeffect();
        EXPECT_EQ(e->dispatcher(e, effEditKeyDown, 'a', 7, nullptr, c.opt), 1);
        EXPECT_EQ(effect.keys->last.character, 'a');
        EXPECT_EQ(effect.keys->last.virt, 7);
        EXPECT_EQ(effect.keys->last.modifier, c.modifier) << c.opt;
    }
}

}  // namespace

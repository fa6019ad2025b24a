// A small VST 2.4 plug-in for the host's editor tests: its editor is one window of the toolkit's
// X11 backend showing four coloured quarters, and the left button edits parameter 0 (the height of
// the pointer) as a gesture; the top-left quarter turns white while parameter 0 is above 0.5.
#include <cstdio>
#include <memory>

#include "platform/vst2/audioeffect.h"
#include "platform/vstgui/backend.h"

namespace {

using namespace VSTGUI;

// Pointer gestures and the host's own parameter changes end in the same repaint. hostIdle() pumps
// the window's events, onPointer() turns press, drag and release into begin, automate and end, and
// the new value comes back through QuarterEffect::setParameter(), which stores it, sets the
// editor's highlight and calls paint(). The effect and its editor each hold a pointer to the
// other.
constexpr int kWidth = 200;
constexpr int kHeight = 100;

class QuarterEditor final : public AEffEditor, public platform::WindowClient {
public:
    explicit QuarterEditor(AudioEffect* effect) : AEffEditor(effect) {}

    bool getRect(ERect** r) override {
        *r = &rect;
        return true;
    }
    bool open(void* parent) override {
        AEffEditor::open(parent);
        window = platform::createWindow(parent, kWidth, kHeight, this);
        return true;
    }
    void close() override {
        window.reset();
        AEffEditor::close();
    }
    void hostIdle() override { platform::pumpEvents(); }

    void onPointer(const platform::PointerEvent& e) override {
        using Type = platform::PointerEvent::Type;
        if (e.type == Type::down && e.button == 1) {
            effect->beginEdit(0);
        } else if (e.type == Type::move && (e.buttons & 1)) {
            // The top of the window is 1 and the bottom 0: y = 70 gives 1 - 70 / 100 = 0.3. A move
            // without the left button held sends nothing.
            effect->setParameterAutomated(0, static_cast<float>(1.0 - e.where.y / kHeight));
        } else if (e.type == Type::up && e.button == 1) {
            effect->endEdit(0);
        }
    }
    void onExposed() override { paint(); }

    void paint() {
        // The parameter can change while the editor is closed; highlight keeps the state for the
        // next paint with a window.
        if (!window)
            return;
        platform::Pixmap frame;
        frame.resize(kWidth, kHeight);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                // For x = 150, y = 20 this is 0 * 2 + 1 = 1, the green quarter at the top right.
                const int quarter = (y >= kHeight / 2) * 2 + (x >= kWidth / 2);
                static const std::uint32_t colours[4] = {0xffff0000u, 0xff00ff00u, 0xff0000ffu, 0xff808080u};
                frame.row(y)[x] = quarter == 0 && highlight ? 0xffffffffu : colours[quarter];
            }
        window->present(frame, CRect(0, 0, kWidth, kHeight));
    }

    bool highlight = false;

private:
    // ERect runs top, left, bottom, right, so the height comes before the width. getRect() hands
    // out a pointer to this member, not a copy.
    ERect rect{0, 0, kHeight, kWidth};
    std::unique_ptr<platform::PlatformWindow> window;
};

class QuarterEffect final : public AudioEffectX {
public:
    explicit QuarterEffect(audioMasterCallback master) : AudioEffectX(master, 1, 1) {
        setNumInputs(2);
        setNumOutputs(2);
        canProcessReplacing();
        // Set here because setParameter() uses view without a null check.
        setEditor(view = new QuarterEditor(this));
    }
    void processReplacing(float**, float**, VstInt32) override {}
    void setParameter(VstInt32, float v) override {
        value = v;
        view->highlight = v > 0.5f;
        view->paint();
    }
    float getParameter(VstInt32) override { return value; }
    // "height" and its terminator take 7 of the 8 bytes allowed.
    void getParameterName(VstInt32, char* text) override { std::snprintf(text, 8, "height"); }

private:
    QuarterEditor* view;
    float value = 0;
};

}  // namespace

AudioEffect* createEffectInstance(audioMasterCallback master) { return new QuarterEffect(master); }

// The editor object, its window and the exchange of values with the effect.
#include "ADEditor.h"

#include <cmath>
#include <cstring>
#include <new>
#include <thread>

namespace {

using namespace VSTGUI;

constexpr unsigned kClosedPeriodMs = 150;
constexpr unsigned kOpenPeriodMs = 50;
constexpr int kKnobFrames = 120;

// Image sizes become 16-bit editor edges truncated toward zero.
VstInt16 edgeOf(CCoord size) { return static_cast<VstInt16>(std::trunc(size)); }

// Adds a new view to the frame, which takes over its reference; a view the frame could not take
// is released, so nothing leaks when adding fails.
template <typename View>
View* place(CFrame& frame, View* view) {
    struct Pending {
        View* view;
        ~Pending() {
            if (view)
                view->forget();
        }
    } pending{view};
    if (frame.addView(view))
        pending.view = nullptr;
    return view;
}

struct FrameHolder {
    CFrame* frame = nullptr;
    ~FrameHolder() {
        if (frame)
            frame->forget();
    }
};

}  // namespace

ADEditor::ADEditor(void* effect) : AEffGUIEditor(effect) {
    try {
        backgroundBitmap = new CBitmap(CResourceDescription(kBitmapBackground));
        switchBitmap = new CBitmap(CResourceDescription(kBitmapSwitch));
        blankBitmap = new CBitmap(CResourceDescription(kBitmapBlank));
        knobBitmap = new CBitmap(CResourceDescription(kBitmapKnob));
        rect.top = 0;
        rect.left = 0;
        rect.bottom = edgeOf(backgroundBitmap->getHeight());
        rect.right = edgeOf(backgroundBitmap->getWidth());
        redrawTimer = new CVSTGUITimer(this, kClosedPeriodMs);
        redrawTimer->start();
    } catch (...) {
        // The exception reaches the effect's creator; what was made so far goes first.
        releaseResources();
        throw;
    }
}

ADEditor::~ADEditor() {
    // A host that closes the effect with the window still open would otherwise leave views and a
    // native window whose listener and editor are gone.
    if (windowOpen.load() || frame)
        releaseWindow();
    releaseResources();
}

void ADEditor::releaseResources() {
    auto release = [](auto*& field) {
        if (field)
            field->forget();
        field = nullptr;
    };
    release(backgroundBitmap);
    release(switchBitmap);
    release(blankBitmap);
    release(knobBitmap);
    release(redrawTimer);
}

void ADEditor::labelText(VstInt32 index, char (&text)[32]) {
    text[0] = 0;
    effect->getParameterDisplay(index, text);
    text[sizeof text - 1] = 0;
    if (index >= kParamInGain) {
        const std::size_t length = std::strlen(text);
        std::strncat(text, " %", sizeof text - 1 - length);
    }
}

bool ADEditor::open(void* ptr) {
    // A second open without close: the first window goes first, as close would take it.
    if (windowOpen.load() || frame)
        close();
    // Without a parent there is nothing to show a window in, and the host must not believe
    // that one is up.
    if (!ptr)
        return false;
    AEffGUIEditor::open(ptr);
    try {
        FrameHolder building;
        const CCoord wb = backgroundBitmap->getWidth();
        const CCoord hb = backgroundBitmap->getHeight();
        building.frame = new CFrame(CRect(0, 0, wb, hb), ptr, this);
        CFrame& newFrame = *building.frame;
        // A parent that is no window (destroyed, or a bogus id) gives a frame without one, which
        // goes again; the host hears that nothing opened.
        if (!newFrame.getPlatformWindow()) {
            systemWindow = nullptr;
            return false;
        }
        newFrame.setBackground(backgroundBitmap);

        for (int i = kParamSRate; i <= kParamDryThru; ++i) {
            const CCoord wk = knobBitmap->getWidth();
            const CCoord hk = knobBitmap->getHeight() / kKnobFrames;
            const CRect size(CPoint(29 + 58 * i, 44), CPoint(wk, hk));
            auto* knob = new CAnimKnob(size, this, i, kKnobFrames, hk, knobBitmap, CPoint(0, 0));
            controls[i] = knob;
            knob->setValue(effect->getParameter(i));
            knob->setDefaultValue(kParameters[i].initValue);
            place(newFrame, knob);
        }
        for (int i = kParamSRate; i <= kParamDryThru; ++i) {
            const CRect size(29 + 58 * i, 82, 61 + 58 * i, 94);
            char text[32];
            labelText(i, text);
            labels[i] = place(newFrame, new CTextLabel(size, text, nullptr, 0));
        }
        const CPoint switchOrigins[] = {CPoint(22, 14), CPoint(192, 14), CPoint(22, 30)};
        for (int t = kParamConstant; t <= kParamLinIntrp; ++t) {
            const CCoord ws = switchBitmap->getWidth();
            const CCoord hs = switchBitmap->getHeight() * 0.5;
            auto* button =
                new COnOffButton(CRect(switchOrigins[t - kParamConstant], CPoint(ws, hs)), this, t, switchBitmap, 0);
            controls[t] = button;
            button->setValue(effect->getParameter(t));
            place(newFrame, button);
        }
        frame = building.frame;
        building.frame = nullptr;
        windowOpen.store(true);
        redrawTimer->setFireTime(kOpenPeriodMs);
    } catch (const std::bad_alloc&) {
        // Out of memory part way: whatever was built is released with its views, and the host
        // is told that no window opened.
        releaseWindow();
        return false;
    }
    return true;
}

void ADEditor::releaseWindow() {
    windowOpen.store(false);
    while (updatesInFlight.load() != 0)
        std::this_thread::yield();
    if (frame) {
        frame->close();
        frame->forget();
        frame = nullptr;
    }
    systemWindow = nullptr;
}

void ADEditor::close() {
    redrawTimer->setFireTime(kClosedPeriodMs);
    releaseWindow();
}

void ADEditor::idle() {}

void ADEditor::setParameter(VstInt32 index, float value) {
    updatesInFlight.fetch_add(1);
    if (windowOpen.load() && isParameterIndex(index)) {
        if (index <= kParamDryThru) {
            char text[32];
            labelText(index, text);
            labels[index]->setText(text);
            controls[index]->setValue(value);
        } else {
            // A switch shows what the effect does with the value: any value but 0 switches it on,
            // and the effect reads back exactly 1.0 or 0.0.
            controls[index]->setValue(effect->getParameter(index));
        }
    }
    updatesInFlight.fetch_sub(1);
}

void ADEditor::valueChanged(CControl* control) {
    if (!windowOpen.load())
        return;
    const VstInt32 tag = control->getTag();
    if (!isParameterIndex(tag))
        return;
    effect->setParameterAutomated(tag, control->getValue());
}

void ADEditor::MouseOver(CControl* /*control*/) {}

void ADEditor::MouseLeave(CControl* /*control*/) {}

CMessageResult ADEditor::notify(CBaseObject* /*sender*/, const char* message) {
    if (message != CVSTGUITimer::kMsgTimer)
        return kMessageUnknown;
    MyIdle();
    return kMessageNotified;
}

void ADEditor::MyIdle() { AEffGUIEditor::idle(); }

// The plug-in editor base.
#include "aeffguieditor.h"

VstInt32 AEffGUIEditor::knobMode = 0;

AEffGUIEditor::AEffGUIEditor(void* effect)
    : AEffEditor(static_cast<AudioEffect*>(effect)), lastIdle(VSTGUI::platform::steadyMilliseconds()) {
    if (this->effect)
        this->effect->setEditor(this);
}

// An editor whose construction failed is destroyed while the effect still holds it; the effect
// must not delete it a second time.
AEffGUIEditor::~AEffGUIEditor() {
    if (effect && effect->getEditor() == this)
        effect->setEditor(nullptr);
}

bool AEffGUIEditor::getRect(ERect** r) {
    *r = &rect;
    return true;
}

bool AEffGUIEditor::open(void* ptr) {
    AEffEditor::open(ptr);
    return false;
}

void AEffGUIEditor::idle() {
    if (inIdleStuff || !frame)
        return;
    frame->idle();
}

bool AEffGUIEditor::setKnobMode(VstInt32 mode) {
    knobMode = mode;
    return true;
}

void AEffGUIEditor::hostIdle() {
    VSTGUI::platform::pumpEvents();
    VSTGUI::platform::fireDueTimers();
    idle();
}

void AEffGUIEditor::doIdleStuff() {
    inIdleStuff = true;
    VSTGUI::platform::pumpEvents();
    lastIdle = VSTGUI::platform::steadyMilliseconds();
    inIdleStuff = false;
}

bool AEffGUIEditor::beginEdit(std::int32_t index) { return effect ? effect->beginEdit(index) : false; }

bool AEffGUIEditor::endEdit(std::int32_t index) { return effect ? effect->endEdit(index) : false; }

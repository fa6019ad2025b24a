// The plug-in object and the factory that the entry point calls.
#include "ScalderEdit.h"

#include <cstring>
#include <new>

#include "ADEditor.h"
#include "Profile.h"

AudioEffect* createEffectInstance(audioMasterCallback audioMaster) {
    // A failed allocation gives the host no effect rather than an exception across the C entry.
    try {
        return new ScalderEdit(audioMaster);
    } catch (...) {
        return nullptr;
    }
}

ScalderEdit::ScalderEdit(audioMasterCallback audioMaster) : Scalder(audioMaster) {
    setUniqueID(fourCharCode('Z', 'k', 'V', 'p'));
    // The editor's base registers it with the effect, which reports an editor from here on.
    editor = new ADEditor(this);
    resume();
}

ScalderEdit::~ScalderEdit() = default;

void ScalderEdit::setParameter(VstInt32 index, float value) {
    Scalder::setParameter(index, value);
    if (editor)
        static_cast<AEffGUIEditor*>(editor)->setParameter(index, value);
}

VstInt32 ScalderEdit::getNumMidiInputChannels() { return 0; }

bool ScalderEdit::getEffectName(char* name) {
    std::strcpy(name, "Vorpelix");
    return true;
}

bool ScalderEdit::getProductString(char* text) {
    std::strcpy(text, "Vorpelix");
    return true;
}

VstInt32 ScalderEdit::getVendorVersion() { return kVendorVersion; }

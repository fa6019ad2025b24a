// The plug-in object the factory creates: the effect with its editor and its identity.
#pragma once

#include "Scalder.h"

class ScalderEdit : public Scalder {
public:
    explicit ScalderEdit(audioMasterCallback audioMaster);
    ~ScalderEdit() override;

    // Any thread: applies the change to the effect, then to the editor.
    void setParameter(VstInt32 index, float value) override;

    VstInt32 getNumMidiInputChannels() override;
    bool getEffectName(char* name) override;
    bool getProductString(char* text) override;
    VstInt32 getVendorVersion() override;
};

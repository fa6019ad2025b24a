// The effect: parameters, the program, the host's answers and the per-sample processing.
#pragma once

#include "Parameters.h"
#include "Relaxed.h"
#include "ScalderPrg.h"
#include "platform/vst2/audioeffect.h"

class Scalder : public AudioEffectX {
public:
    explicit Scalder(audioMasterCallback audioMaster);
    ~Scalder() override;

    // Any thread the host uses for requests.
    void suspend() override;
    void resume() override;

    // Audio thread. Never allocates, locks, waits or calls out.
    void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) override;

    // Any thread.
    void setParameter(VstInt32 index, float value) override;
    float getParameter(VstInt32 index) override;

    void setProgram(VstInt32 program) override;
    void setProgramName(char* name) override;
    void getProgramName(char* name) override;

    void getParameterLabel(VstInt32 index, char* label) override;
    void getParameterDisplay(VstInt32 index, char* text) override;
    void getParameterName(VstInt32 index, char* text) override;
    bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text) override;

    bool getOutputProperties(VstInt32 index, VstPinProperties* properties) override;
    VstInt32 getNumMidiOutputChannels() override;
    VstInt32 processEvents(VstEvents* events) override;
    bool getVendorString(char* text) override;
    VstInt32 canDo(char* text) override;
    VstInt32 getPlugCategory() override;
    bool getMidiKeyName(VstInt32 channel, MidiKeyName* keyName) override;
    VstInt32 getGetTailSize() override;

protected:
    void takeSampleRate();

    // The effect's live state. The audio thread reads what setParameter, suspend and resume write
    // on other threads; every shared field is one whole relaxed value (see Relaxed.h).
    ScalderPrg* programs = nullptr;
    Relaxed<VstInt32> holdLength{0};
    VstInt32 holdCounter = 0;  // audio thread only
    Relaxed<float> inGainFactor{1.0f};
    Relaxed<float> outGainFactor{1.0f};
    Relaxed<float> stepSize{0.0625f};
    Relaxed<float> threshold{0.0f};
    Relaxed<float> accL{0.0f};
    Relaxed<float> accR{0.0f};
    Relaxed<bool> constant{true};
    Relaxed<bool> gate{true};
    Relaxed<bool> linIntrp{false};
    Relaxed<VstInt32> silenceCount{1000};
    Relaxed<float> curSampleRate{44100.0f};
    Relaxed<float> bitsValue{0.25f};
    Relaxed<float> inGainValue{0.5f};
    Relaxed<float> outGainValue{0.5f};
    Relaxed<float> dryValue{0.0f};
    Relaxed<float> sRateValue{0.0f};
    Relaxed<float> slope{1.0f};
    Relaxed<float> prevL{0.0f};
    Relaxed<float> prevR{0.0f};
};

// The effect: parameters, the program, the host's answers and the per-sample processing.
#pragma once

#include <atomic>
#include <cstdint>

#include "Parameters.h"
#include "Processing.h"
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
    // Any thread, after its field writes: the audio thread takes them at its next look, within
    // four samples during a call.
    void publish();
    // Any thread: the gate count the audio thread is to take over (resume, "Gate" off).
    void requestSilenceCount(VstInt32 count);
    // Audio thread, or any thread while no call runs: takes the parameters and the requests made
    // since the last look into the call's settings and state.
    void takeChanges(ProcessingSettings& s, ProcessingState& st, bool& gateOn);

    ScalderPrg* programs = nullptr;

    // Parameters, written by setParameter on any thread and read whole by the audio thread when
    // the change counter has moved. A kept value and what is derived from it travel as one word
    // (the hold length with its "s.rate" value, the step with its "bits" value) or are derived
    // on the audio thread from whole values (slope from the hold length, threshold from the step
    // and "Constant", gain factors from the gain values), so no sample combines two settings of
    // one parameter and racing writers leave one writer's setting whole. Separate parameters
    // (say "Dry Thru" with "Out Gain") stay separate fields: seeing one changed before the other
    // is the state between the two host calls, one a host could have asked for.
    RelaxedPair<float, VstInt32> sRateValueAndHoldLength{0.0f, 0};
    RelaxedPair<float, float> bitsValueAndStepSize{0.25f, 0.0625f};
    Relaxed<float> inGainValue{0.5f};
    Relaxed<float> outGainValue{0.5f};
    Relaxed<float> dryValue{0.0f};
    Relaxed<bool> constant{true};
    Relaxed<bool> gate{true};
    Relaxed<bool> linIntrp{false};
    Relaxed<float> curSampleRate{44100.0f};
    std::atomic<std::uint32_t> changes{0};

    // Writes to the processing state, made by other threads as requests that the audio thread
    // carries out: a write of their own could be overwritten by the call's write-back. Counters
    // of clears ("bits", suspend), and the last gate count asked for with its sequence number
    // (high half) in one word.
    std::atomic<std::uint32_t> accClearRequests{0};
    std::atomic<std::uint32_t> suspendRequests{0};
    std::atomic<std::uint64_t> silenceCountRequest{0};

    // Audio thread only: the settings last taken and the state between calls, with the counts of
    // changes and requests already taken.
    ProcessingSettings settings;
    ProcessingState state;
    std::uint32_t seenChanges = 0;
    std::uint32_t seenAccClears = 0;
    std::uint32_t seenSuspends = 0;
    std::uint32_t seenSilenceCountRequest = 0;
};

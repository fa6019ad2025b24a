// The effect base classes: the dispatcher that turns host requests into virtual calls.
#include "audioeffect.h"

#include <climits>

namespace {

// Requests whose pointer argument is a buffer or record that the plug-in reads or writes. A null
// pointer there is answered 0 without calling into the effect.
bool needsBuffer(VstInt32 opcode) {
    // The requests left out can reach the effect with a null pointer, among them effProcessEvents,
    // effString2Parameter, effEditOpen and effVendorSpecific, so their handlers have to cope with
    // one. A new opcode whose handler writes through its pointer without a check belongs in this
    // list.
    switch (opcode) {
    case effSetProgramName:
    case effGetProgramName:
    case effGetParamLabel:
    case effGetParamDisplay:
    case effGetParamName:
    case effEditGetRect:
    case effGetChunk:
    case effSetChunk:
    case effGetProgramNameIndexed:
    case effGetInputProperties:
    case effGetOutputProperties:
    case effGetEffectName:
    case effGetErrorText:
    case effGetVendorString:
    case effGetProductString:
    case effCanDo:
    case effGetParameterProperties:
    case effGetMidiProgramName:
    case effGetMidiProgramCategory:
    case effGetMidiKeyName:
    case effGetSpeakerArrangement:
    case effShellGetNextPlugin:
        return true;
    default:
        return false;
    }
}

// The key requests carry the modifier bits as a float. Converting a float outside 0 to 255 (or NaN)
// to an unsigned char is undefined, and a host may send anything there: such a value means none.
unsigned char modifierBits(float opt) {
    // NaN fails the first comparison and gives 0. The fraction is cut off, 2.9 to 2 and 255.9 to
    // 255, which is why the bound is below 256 and not at most 255.
    return opt >= 0.0f && opt < 256.0f ? static_cast<unsigned char>(opt) : 0;
}

AudioEffect* effectOf(AEffect* e) { return e ? static_cast<AudioEffect*>(e->object) : nullptr; }

}  // namespace

// Fills the record that the host gets through getAeffect(). The function pointers lead to static
// functions, because a C function pointer cannot hold a member function; fields not set here keep
// the zero from `cEffect{}`. The channel counts, flags and id are starting values that a derived
// class changes through the setters.
AudioEffect::AudioEffect(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams)
    : audioMaster(audioMaster), numPrograms(numPrograms), numParams(numParams) {
    cEffect.magic = kEffectMagic;
    cEffect.dispatcher = dispatchEffectClass;
    cEffect.process = processClass;
    cEffect.setParameter = setParameterClass;
    cEffect.getParameter = getParameterClass;
    cEffect.numPrograms = numPrograms;
    cEffect.numParams = numParams;
    cEffect.numInputs = 1;
    cEffect.numOutputs = 2;
    cEffect.flags = 0;
    cEffect.ioRatio = 1.0f;
    // `this` is an AudioEffect* here whatever class is being built, which matches the cast from
    // void* in effectOf(). A derived pointer stored instead could hold another address under
    // multiple inheritance.
    cEffect.object = this;
    cEffect.uniqueID = fourCharCode('N', 'o', 'E', 'f');
    cEffect.version = 1;
    cEffect.processReplacing = processReplacingClass;
    cEffect.processDoubleReplacing = processDoubleReplacingClass;
}

// The effect owns its editor; deleting a null pointer does nothing.
AudioEffect::~AudioEffect() { delete editor; }

void AudioEffect::setFlag(VstInt32 flag, bool state) {
    if (state)
        cEffect.flags |= flag;
    else
        cEffect.flags &= ~flag;
}

// Keeps the flag in step with the pointer, so the record announces an editor exactly when one is
// set. The editor set last is the one the destructor deletes.
void AudioEffect::setEditor(AEffEditor* newEditor) {
    editor = newEditor;
    setFlag(effFlagsHasEditor, newEditor != nullptr);
}

VstIntPtr AudioEffect::callHost(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    return audioMaster ? audioMaster(&cEffect, opcode, index, value, ptr, opt) : 0;
}

// The value goes in before the host hears of it, so a host that reads the parameter back during
// the callback gets the new one. It travels in `opt`; the integer argument stays 0.
void AudioEffect::setParameterAutomated(VstInt32 index, float value) {
    setParameter(index, value);
    callHost(audioMasterAutomate, index, 0, nullptr, value);
}

bool AudioEffect::beginEdit(VstInt32 index) { return callHost(audioMasterBeginEdit, index) != 0; }

bool AudioEffect::endEdit(VstInt32 index) { return callHost(audioMasterEndEdit, index) != 0; }

// Answers the basic requests in two stages: the first switch needs no editor, and what it does not
// take goes on to the second, which is reached only with an editor set. An opcode found in neither
// gives 0.
VstIntPtr AudioEffect::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    switch (opcode) {
    case effOpen:
        open();
        return 0;
    case effClose:
        close();
        return 0;
    case effSetProgram:
        // Only indices below the program count reach the effect; a negative one is passed on.
        if (value < numPrograms)
            setProgram(value < INT32_MIN ? INT32_MIN : static_cast<VstInt32>(value));
        return 0;
    case effGetProgram:
        return getProgram();
    case effSetProgramName:
        setProgramName(static_cast<char*>(ptr));
        return 0;
    case effGetProgramName:
        getProgramName(static_cast<char*>(ptr));
        return 0;
    case effGetParamLabel:
        getParameterLabel(index, static_cast<char*>(ptr));
        return 0;
    case effGetParamDisplay:
        getParameterDisplay(index, static_cast<char*>(ptr));
        return 0;
    case effGetParamName:
        getParameterName(index, static_cast<char*>(ptr));
        return 0;
    // The rate comes in `opt` as a float, the block size below in `value`.
    case effSetSampleRate:
        setSampleRate(opt);
        return 0;
    case effSetBlockSize:
        setBlockSize(static_cast<VstInt32>(value));
        return 0;
    case effMainsChanged:
        if (value == 0)
            suspend();
        else
            resume();
        return 0;
    // A nonzero `index` asks for the current program alone, 0 for the whole bank. The effect
    // writes an address through `ptr` and returns a byte count, so the data must stay valid after
    // this call.
    case effGetChunk:
        return getChunk(static_cast<void**>(ptr), index != 0);
    case effSetChunk:
        return setChunk(ptr, static_cast<VstInt32>(value), index != 0);
    default:
        break;
    }

    if (!editor)
        return 0;
    switch (opcode) {
    case effEditGetRect:
        return editor->getRect(static_cast<ERect**>(ptr)) ? 1 : 0;
    case effEditOpen:
        return editor->open(ptr) ? 1 : 0;
    case effEditClose:
        editor->close();
        return 0;
    case effEditDraw:
        editor->draw(static_cast<ERect*>(ptr));
        return 0;
    // `index` carries x and `value` carries y.
    case effEditMouse:
        return editor->mouse(index, static_cast<VstInt32>(value));
    case effEditKey:
        return editor->key(static_cast<VstInt32>(value));
    case effEditIdle:
        editor->hostIdle();
        return 0;
    case effEditTop:
        editor->top();
        return 0;
    case effEditSleep:
        editor->sleep();
        return 0;
    default:
        return 0;
    }
}

// The order of the checks matters: the object is looked up first, then a missing buffer is
// answered 0, and closing is set apart because it ends the object.
VstIntPtr AudioEffect::dispatchEffectClass(AEffect* e, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                           void* ptr, float opt) {
    AudioEffect* effect = effectOf(e);
    if (!effect)
        return 0;
    if (ptr == nullptr && needsBuffer(opcode))
        return 0;
    // close() runs through the dispatcher while the whole object still exists, then the object is
    // deleted. The record `e` is a member of it, so neither may be used after this. The answer is
    // 1 whatever the dispatcher returned.
    if (opcode == effClose) {
        effect->dispatcher(opcode, index, value, ptr, opt);
        delete effect;
        return 1;
    }
    return effect->dispatcher(opcode, index, value, ptr, opt);
}

float AudioEffect::getParameterClass(AEffect* e, VstInt32 index) {
    AudioEffect* effect = effectOf(e);
    return effect ? effect->getParameter(index) : 0.0f;
}

void AudioEffect::setParameterClass(AEffect* e, VstInt32 index, float value) {
    if (AudioEffect* effect = effectOf(e))
        effect->setParameter(index, value);
}

void AudioEffect::processClass(AEffect* e, float** inputs, float** outputs, VstInt32 sampleFrames) {
    if (AudioEffect* effect = effectOf(e))
        effect->process(inputs, outputs, sampleFrames);
}

void AudioEffect::processReplacingClass(AEffect* e, float** inputs, float** outputs, VstInt32 sampleFrames) {
    if (AudioEffect* effect = effectOf(e))
        effect->processReplacing(inputs, outputs, sampleFrames);
}

void AudioEffect::processDoubleReplacingClass(AEffect* e, double** inputs, double** outputs,
                                              VstInt32 sampleFrames) {
    if (AudioEffect* effect = effectOf(e))
        effect->processDoubleReplacing(inputs, outputs, sampleFrames);
}

AudioEffectX::AudioEffectX(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams)
    : AudioEffect(audioMaster, numPrograms, numParams) {}

// Takes its own requests first and passes the rest to the base dispatcher, so an opcode handled in
// both would be answered here. A bool result becomes 1 or 0; numeric results pass through
// unchanged.
VstIntPtr AudioEffectX::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    switch (opcode) {
    case effProcessEvents:
        return processEvents(static_cast<VstEvents*>(ptr));
    case effCanBeAutomated:
        return canParameterBeAutomated(index) ? 1 : 0;
    case effString2Parameter:
        return string2parameter(index, static_cast<char*>(ptr)) ? 1 : 0;
    // The category travels in `value` and the program's place within it in `index`.
    case effGetProgramNameIndexed:
        return getProgramNameIndexed(static_cast<VstInt32>(value), index, static_cast<char*>(ptr)) ? 1 : 0;
    case effGetInputProperties:
        return getInputProperties(index, static_cast<VstPinProperties*>(ptr)) ? 1 : 0;
    case effGetOutputProperties:
        return getOutputProperties(index, static_cast<VstPinProperties*>(ptr)) ? 1 : 0;
    case effGetPlugCategory:
        return getPlugCategory();
    case effSetBypass:
        return setBypass(value != 0) ? 1 : 0;
    case effGetEffectName:
        return getEffectName(static_cast<char*>(ptr)) ? 1 : 0;
    case effGetVendorString:
        return getVendorString(static_cast<char*>(ptr)) ? 1 : 0;
    case effGetProductString:
        return getProductString(static_cast<char*>(ptr)) ? 1 : 0;
    case effGetVendorVersion:
        return getVendorVersion();
    case effVendorSpecific:
        return vendorSpecific(index, value, ptr, opt);
    case effCanDo:
        return canDo(static_cast<char*>(ptr));
    case effGetTailSize:
        return getGetTailSize();
    case effGetParameterProperties:
        return getParameterProperties(index, ptr) ? 1 : 0;
    case effGetVstVersion:
        return getVstVersion();
    case effEditKeyDown:
    case effEditKeyUp:
        if (editor) {
            // Three arguments become one record: index 97, value 0 and opt 2.0 give character 97,
            // virt 0 and modifier 2. The cast keeps the low 8 bits of `value`, so 256 would arrive
            // as 0.
            VstKeyCode key{index, static_cast<unsigned char>(value), modifierBits(opt)};
            bool used = opcode == effEditKeyDown ? editor->onKeyDown(key) : editor->onKeyUp(key);
            return used ? 1 : 0;
        }
        return 0;
    case effSetEditKnobMode:
        return editor && editor->setKnobMode(static_cast<VstInt32>(value)) ? 1 : 0;
    case effGetMidiProgramName:
        return getMidiProgramName(index, ptr);
    // Passes the number through, so the default answer of -1 reaches the host. `ptr` may be null
    // here.
    case effGetCurrentMidiProgram:
        return getCurrentMidiProgram(index, ptr);
    case effGetMidiProgramCategory:
        return getMidiProgramCategory(index, ptr);
    case effHasMidiProgramsChanged:
        return hasMidiProgramsChanged(index) ? 1 : 0;
    case effGetMidiKeyName:
        return getMidiKeyName(index, static_cast<MidiKeyName*>(ptr)) ? 1 : 0;
    case effBeginSetProgram:
        return beginSetProgram() ? 1 : 0;
    case effEndSetProgram:
        return endSetProgram() ? 1 : 0;
    case effStartProcess:
        return startProcess();
    case effStopProcess:
        return stopProcess();
    case effSetProcessPrecision:
        return setProcessPrecision(static_cast<VstInt32>(value)) ? 1 : 0;
    case effGetNumMidiInputChannels:
        return getNumMidiInputChannels();
    case effGetNumMidiOutputChannels:
        return getNumMidiOutputChannels();
    case effSetPanLaw:
        return setPanLaw(static_cast<VstInt32>(value), opt) ? 1 : 0;
    default:
        // Opening, closing, programs, parameters' texts, rate, block size and the editor's window
        // requests are answered there.
        return AudioEffect::dispatcher(opcode, index, value, ptr, opt);
    }
}

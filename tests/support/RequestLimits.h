// How many bytes VST 2.4 lets a plug-in write through the pointer of each dispatcher request.
#pragma once

#include <cstddef>

#include "platform/vst2/aeffect.h"

namespace vorpelix::test {

// Sizes of the VST 2.4 records that our layer does not declare, for the requests that carry them.
constexpr std::size_t kErrorTextLen = 256;
constexpr std::size_t kParameterPropertiesSize = 152;
constexpr std::size_t kMidiProgramNameSize = 80;
constexpr std::size_t kMidiProgramCategorySize = 76;

// 0 for a request whose pointer the plug-in only reads, or that carries none.
constexpr std::size_t writableBytes(VstInt32 opcode) {
    switch (opcode) {
    case effGetProgramName:
    case effGetProgramNameIndexed:
        return kVstMaxProgNameLen;
    case effGetParamLabel:
    case effGetParamDisplay:
    case effGetParamName:
        return kVstMaxParamStrLen;
    case effEditGetRect:           // an ERect* slot
    case effGetChunk:              // a void* slot
    case effGetSpeakerArrangement: // a slot for an arrangement pointer
        return sizeof(void*);
    case effGetInputProperties:
    case effGetOutputProperties:
        return sizeof(VstPinProperties);
    case effGetEffectName:
        return kVstMaxEffectNameLen;
    case effGetErrorText:
        return kErrorTextLen;
    case effGetVendorString:
        return kVstMaxVendorStrLen;
    case effGetProductString:
    case effShellGetNextPlugin:
        return kVstMaxProductStrLen;
    case effGetParameterProperties:
        return kParameterPropertiesSize;
    case effGetMidiProgramName:
    case effGetCurrentMidiProgram:
        return kMidiProgramNameSize;
    case effGetMidiProgramCategory:
        return kMidiProgramCategorySize;
    case effGetMidiKeyName:
        return sizeof(MidiKeyName);
    default:
        return 0;
    }
}

// Requests whose value, not only the pointer, is the address of a host record.
constexpr bool valueIsPointer(VstInt32 opcode) {
    return opcode == effSetSpeakerArrangement || opcode == effGetSpeakerArrangement;
}

}  // namespace vorpelix::test

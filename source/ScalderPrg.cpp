// The program record's defaults: the program "Init".
#include "ScalderPrg.h"

#include <cstring>

#include "Parameters.h"

// Takes the five float values from the parameter table and sets the three switches directly.
ScalderPrg::ScalderPrg()
    : sRate(kParameters[kParamSRate].initValue),
      bits(kParameters[kParamBits].initValue),
      inGain(kParameters[kParamInGain].initValue),
      outGain(kParameters[kParamOutGain].initValue),
      dryThru(kParameters[kParamDryThru].initValue),
      constant(true),
      gate(true),
      linIntrp(false) {
    // Scalder::getProgramName compares with this exact text to decide whether to append the
    // program's number.
    std::strcpy(name, "Init");
}

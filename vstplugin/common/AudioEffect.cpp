#include "AudioEffect.h"

void AudioEffect::processDoubleReplacing(double** /*inputs*/, double** /*outputs*/, int32_t /*frames*/) {}

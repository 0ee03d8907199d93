#include "low/Low.h"
#include "high/High.h"
#include <dsp/fft.h>

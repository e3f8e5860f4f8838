#include "display/bg.h"

// Processor detection and the pixel kernels are installed here; nothing
// needs them yet.
void KestBg::InitOnce() {}

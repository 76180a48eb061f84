// Placeholder execution loop until the interpreter lands.
#include "cpu/cpu_run.h"

void cpuRun(CpuStateRecord&) {}

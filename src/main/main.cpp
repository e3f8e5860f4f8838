// The program `brume`.
#include "app/program_entry.h"
#include "core/interface_mng.h"

// Modules built on the engine reach the program's registry through this.
KEST_DEFINE_INTERFACE_INIT_PROC((void)0)

int main(int argc, char** argv) { return BrumeMain(argc, argv); }

// The program's entry: one instance at a time, the registry, the settings
// file, the application's run.
#pragma once

int BrumeMain(int argc, char** argv);

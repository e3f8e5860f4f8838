// Test module: a shared object without the entry.
extern "C" __attribute__((visibility("default"))) int SomethingElse() { return 7; }

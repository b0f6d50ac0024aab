// Holds nothing but the embedded toy grammar (added by tarlin_grammar).
extern "C" __attribute__((visibility("default"))) int AnalyserToyPlugin() { return 1; }

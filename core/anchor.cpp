// Defines one zero-initialised int with external linkage, so no other unit linked with it may
// define the same name.
int tarlin_core_anchor = 0;

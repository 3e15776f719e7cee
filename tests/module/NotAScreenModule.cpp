// A real shared library that is not a screen module: it exports no IniProc
// and, unlike a copy of one of ours, registers nothing with Qt, so the
// loader may unload it without leaving Qt a dangling routine to call at exit.
extern "C" int notAScreenModule() { return 0; }

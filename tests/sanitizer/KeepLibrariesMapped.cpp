// Linked into the programs that run SDL, in the sanitizer build only. SDL unloads the
// libraries it opened (X11, D-Bus) when it quits, before LeakSanitizer looks at the heap at
// exit: their allocations would then show as leaks of an unknown module, which no
// suppression can name. Leaving every library mapped keeps their names in the reports, so
// that tests/sanitizer/lsan.supp can excuse exactly SDL's and D-Bus's.

extern "C" int dlclose(void*) { return 0; }

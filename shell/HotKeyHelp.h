#pragma once

// The hot keys as the user reads them in --help (and, in the same words, in the README).

namespace zx81 {

inline constexpr const char* kHotKeyHelp =
    "Hot keys (the ZX81's own keys are the PC keys of the same legend):\n"
    "  F9         the menu: open a file, recent files, machine, speed, snapshots,\n"
    "             screenshot, reset, quit; F9 or Escape closes it (a game controller's\n"
    "             Start opens and closes it too)\n"
    "  F10        open the debugger after the next instruction\n"
    "  F1         reset the ZX81 (held down, it resets again and again)\n"
    "  F2         next colour scheme, on release\n"
    "  keypad +   switch between unpaced (red border) and paced, on release\n"
    "  F3         the same as keypad +, for keyboards without a keypad\n"
  "  F4         write the printer's paper so far (--printer) and start a fresh sheet,\n"
  "             on release; standard error names the file\n"
    "  F11        fullscreen on or off, on release (window only)\n"
    "  F12        write the screen to zx81-YYYYMMDD-HHMMSS.png in the current directory,\n"
    "             on release\n"
    "  Pause      pause emulation, on release; Pause again resumes\n"
    "  F5         write the whole machine to zx81-YYYYMMDD-HHMMSS.z81snap in the current\n"
    "             directory, on release\n"
    "  F6         go back to the snapshot F5 last wrote in this run, on release\n"
    "  F7         go back 5 emulated seconds (the window keeps the last 60), on release\n"
    "  Escape     end the program (so does closing the window)\n"
    "  Ctrl+Shift+V, middle mouse button\n"
    "             type the text of the clipboard or of the selection, as --type types\n"
    "             it; numbered BASIC lines are entered into the program (window only)\n"
    "A program file, tape or BASIC listing dropped on the window resets the ZX81 and loads\n"
    "it as --autoload does; a snapshot dropped on it is restored.\n";

}  // namespace zx81

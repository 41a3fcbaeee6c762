#pragma once

// What a paste types. Text that is not BASIC lines is typed key by key, the symbols the ZX81
// has on SHIFT keys (* / < > $ ? and the pound sign) by those keys. Text of numbered lines
// is entered as a program: the lines are tokenised as a listing file is (shell/BasicText.h),
// merged into the program in memory (a line number alone deletes its line), and the result
// loaded by LOAD "" from the deck while the ROM waits at its editor.

#include <string>
#include <string_view>
#include <vector>

#include "machine/Zx81Machine.h"
#include "shell/KeyScript.h"

namespace zx81 {

// Keys for plain text, as --type's plain characters plus the SHIFT symbols; characters
// with no key are left out and listed in skipped.
std::vector<KeyStroke> pastedTextStrokes(std::string_view text, std::string& skipped);

// For text of numbered lines: puts the merged program on the deck and returns the keys that
// load it; lines refused are described in refusals and left out. Empty strokes when the text
// is not numbered lines, is written for --type (10 p"hello", each statement begun by its
// keyword's key), or nothing could be entered.
std::vector<KeyStroke> pastedProgramStrokes(Zx81Machine& machine, std::string_view text,
                                            std::vector<std::string>& refusals);

}  // namespace zx81

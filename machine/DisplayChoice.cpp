// The display routines chosen for the add-ons fitted, and the colour interface's border.

#include <algorithm>

#include "machine/ChromaColours.h"
#include "machine/Zx81Machine.h"

namespace zx81 {

template <class Patterns>
Zx81Machine::DisplayRoutines Zx81Machine::displayRoutinesFor(bool colour) {
  if (colour) {
    return {&Zx81Machine::runDisplayLine<StrictZ80, Patterns, true>,
            &Zx81Machine::runDisplayLine<FullZ80, Patterns, true>, &Zx81Machine::drawTextRowCells<Patterns, true>};
  }
  return {&Zx81Machine::runDisplayLine<StrictZ80, Patterns, false>,
          &Zx81Machine::runDisplayLine<FullZ80, Patterns, false>, &Zx81Machine::drawTextRowCells<Patterns, false>};
}

void Zx81Machine::chooseDisplayRoutines() {
  colourControl_ = devices_.colourControl();
  const bool colour = colourControl_ != nullptr;
  switch (devices_.patternRule()) {
    case PatternRule::Chr128:
      display_ = displayRoutinesFor<Chr128Patterns>(colour);
      break;
    case PatternRule::Quicksilva:
      display_ = displayRoutinesFor<QuicksilvaPatterns>(colour);
      break;
    case PatternRule::Standard:
      display_ = displayRoutinesFor<StandardPatterns>(colour);
      break;
  }
  if (!colour && colourBorderShown_) {
    colourBorderShown_ = false;
    fillPaper();
  }
}

uint8_t Zx81Machine::chromaBorderIndex() const {
  return kChromaPaletteIndex[*colourControl_ & kChromaBorderMask];
}

void Zx81Machine::paintBorder(uint8_t colour) {
  // Around what the frame's display lines drew: they are the picture, whatever they held.
  constexpr uint32_t kTop = kPictureOrigin / 320;
  constexpr uint32_t kLeft = kPictureOrigin % 320;
  const uint32_t bottom = std::min<uint32_t>(kTop + state.displayLine, kBackBufferBytes / 320);
  uint8_t* pixels = backBuffer.data();
  std::fill(pixels, pixels + kTop * 320, colour);
  for (uint32_t row = kTop; row < bottom; ++row) {
    std::fill(pixels + row * 320, pixels + row * 320 + kLeft, colour);
    std::fill(pixels + row * 320 + kLeft + 256, pixels + (row + 1) * 320, colour);
  }
  std::fill(pixels + bottom * 320, pixels + kBackBufferBytes, colour);
}

void Zx81Machine::finishColourFrame() {
  if (*colourControl_ & kChromaColourOn) {
    paintBorder(chromaBorderIndex());
    colourBorderShown_ = true;
  } else if (colourBorderShown_) {
    colourBorderShown_ = false;
    paintBorder(state.speedSetting == kSpeedUnpaced ? kUnpacedBorderColour
                                                    : static_cast<uint8_t>(state.paperColour));
  }
}

}  // namespace zx81

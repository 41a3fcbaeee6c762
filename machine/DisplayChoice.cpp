// The display routines chosen for the add-ons fitted, and the colour interface's border.

#include <algorithm>

#include "machine/ChromaColours.h"
#include "machine/Zx81Machine.h"

namespace zx81 {

void Zx81Machine::chooseDisplayRoutines() {
  colourControl_ = devices_.colourControl();
  const bool colour = colourControl_ != nullptr;
  if (devices_.patternRule() == PatternRule::Chr128) {
    display_ = colour ? DisplayRoutines{&Zx81Machine::runDisplayLine<StrictZ80, Chr128Patterns, true>,
                                        &Zx81Machine::runDisplayLine<FullZ80, Chr128Patterns, true>,
                                        &Zx81Machine::drawTextRowCells<Chr128Patterns, true>}
                      : DisplayRoutines{&Zx81Machine::runDisplayLine<StrictZ80, Chr128Patterns, false>,
                                        &Zx81Machine::runDisplayLine<FullZ80, Chr128Patterns, false>,
                                        &Zx81Machine::drawTextRowCells<Chr128Patterns, false>};
  } else {
    display_ = colour ? DisplayRoutines{&Zx81Machine::runDisplayLine<StrictZ80, StandardPatterns, true>,
                                        &Zx81Machine::runDisplayLine<FullZ80, StandardPatterns, true>,
                                        &Zx81Machine::drawTextRowCells<StandardPatterns, true>}
                      : DisplayRoutines{&Zx81Machine::runDisplayLine<StrictZ80, StandardPatterns, false>,
                                        &Zx81Machine::runDisplayLine<FullZ80, StandardPatterns, false>,
                                        &Zx81Machine::drawTextRowCells<StandardPatterns, false>};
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

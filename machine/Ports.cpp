// Port input (keyboard half-rows, vertical sync on), port output (NMI generator, vertical
// sync off) and the frame bookkeeping that a long enough vertical sync triggers.

#include "machine/Zx81Machine.h"

namespace zx81 {

uint8_t Zx81Machine::readPort(uint16_t port) {
  if (port & 0x0001) {
    // The ZX81 itself answers only even ports; an add-on may answer the others.
    uint8_t value = 0xFF;
    if (devices_.anyPortReader()) devices_.readPort(port, value, deviceClock());
    return value;
  }
  // The ULA starts vertical sync only while the NMI generator is off: the BREAK checks of a
  // program in SLOW mode read the keyboard without disturbing the picture.
  if (!state.nmiGeneratorOn) setVsync(true);
  const uint8_t select = static_cast<uint8_t>(port >> 8);
  noteKeyboardRead(select);
  uint8_t value = 0xFF;
  for (int row = 0; row < 8; ++row) {
    if (!(select & (1u << row))) value &= keyboardRows[row];
  }
  // Bit 5 is not connected; bit 6 is the 50/60 Hz link, 0 on a 60 Hz machine.
  const uint8_t link = tvStandard == TvStandard::Pal ? 0x40 : 0x00;
  uint8_t keys = static_cast<uint8_t>((value & 0x1F) | 0x20 | link);
  if (tapeDeck.playing()) keys = static_cast<uint8_t>(keys | readTapeLevel());
  if (devices_.anyPortReader()) devices_.readPort(port, keys, deviceClock());
  return keys;
}

void Zx81Machine::writePort(uint16_t port, uint8_t value) {
  if (devices_.anyPortWriter()) devices_.writePort(port, value, deviceClock());
  switch (port & 0xFF) {
    case 0xFD:
      state.nmiGeneratorOn = false;
      break;
    case 0xFE:
      // The generator runs freely: only switching it on starts a new scan line. Restarting
      // it on every write would let an OUT loop keep any scan line from ever ending; and a
      // loop that switches it off and on again (OUT (FD), OUT (FE)) would do the same. So
      // the first switch in a line drops the time the line had run, as the ROM expects,
      // but once further switches before the line's end have dropped a line's worth, the
      // switch ends the line now instead, with all of it counted: emulated time moves on.
      if (!state.nmiGeneratorOn) {
        state.nmiGeneratorOn = true;
        const int32_t before = state.restartDroppedTStates;
        const int32_t dropped = before + (cpu.tStateCounter > 0 ? cpu.tStateCounter : 0);
        if (before > 0 && dropped >= kScanLineTStates) {
          cpu.tStateCounter = dropped;
          state.restartDroppedTStates = kSwitchEndedLine;
        } else {
          cpu.tStateCounter = 0;
          state.restartDroppedTStates = dropped;
        }
      }
      break;
    default:
      break;
  }
  // Any OUT ends vertical sync and lets the character line counter go from 0; the ROM uses
  // port 0xFF, other ROMs end it with the OUT that starts the NMI generator.
  if (video.vsyncActive || (port & 0xFF) == 0xFF) {
    state.lineCounter = 0;
    state.vsyncJustEnded = true;
    setVsync(false);
  }
}

void Zx81Machine::setVsync(bool on) {
  if (on == video.vsyncActive) return;
  video.vsyncActive = on;
  if (devices_.anySyncWatcher()) devices_.syncChanged(on, deviceClock());
  if (!on && state.scanLineCounter - video.vsyncChangeLine >= 3) {
    endFrame();
    ++state.framesSeen;
  }
  video.vsyncChangeLine = state.scanLineCounter;
}

void Zx81Machine::endFrame() {
  if (state.frameCounter == 0) {
    if (colourControl_ != nullptr) finishColourFrame();
    if (state.displayLine == 0) hooks_->presentSyncOnlyFrame();
    else hooks_->presentFrame();
  }
  // Unpaced, one frame in four is drawn and shown, for speed; paced, every one.
  state.frameCounter =
      state.speedSetting == kSpeedPaced ? 0 : static_cast<uint8_t>((state.frameCounter + 1) & 3);
  video.screenBlanked = false;
  state.displayLine = 0;
  video.linePosition = kPictureOrigin;
}

}  // namespace zx81

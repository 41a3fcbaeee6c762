#include "shell/CommandLine.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <ostream>
#include <utility>

#include "host/SafeFiles.h"
#include "machine/tape/formats/TapeFiles.h"
#include "shell/Autoload.h"
#include "shell/BasicText.h"
#include "shell/HotKeyHelp.h"
#include "shell/MachinePresets.h"
#include "shell/MachineShape.h"
#include "shell/OutputChecks.h"
#include "shell/PrinterOptions.h"
#include "shell/SnapshotFiles.h"
#include "shell/TapeListing.h"
#include "shell/control/ControlCommandLine.h"

#ifndef ZX81_VERSION
#define ZX81_VERSION "0.1.0"
#endif

namespace zx81 {

namespace {

bool endsWithPng(const std::string& path) {
  if (path.size() < 4) return false;
  std::string end = path.substr(path.size() - 4);
  std::transform(end.begin(), end.end(), end.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return end == ".png";
}

// A number of emulated seconds in scan lines; 0 when the text is not a number above 0.
uint64_t secondsToLines(const std::string& text) {
  char* end = nullptr;
  const double seconds = std::strtod(text.c_str(), &end);
  if (text.empty() || end == nullptr || *end != '\0' || !std::isfinite(seconds)) return 0;
  if (!(seconds > 0)) return 0;
  // Past this the count of 256-line blocks could overflow; nobody waits 2,000 years.
  const double lines = std::min(std::ceil(seconds * kExactScanLinesPerSecond), 1e15);
  return static_cast<uint64_t>(std::max(1.0, lines));
}

// Why a ROM image the user named cannot be used, or empty when it can: a script must not
// go on with a blank machine after a typing error.
std::string namedRomProblem(const std::string& path) {
  if (path.empty()) return "give the name of the ROM image file";
  std::vector<uint8_t> bytes(8192);
  const ReadOutcome read = readRegularFile(FileLocation::userPath(path), bytes.data(), bytes.size());
  // An empty or odd-sized file is read, and start-up says what it holds.
  if (!read.ok) return "cannot read \"" + path + "\": " + read.reason;
  return {};
}

// The RAM sizes as a bare decimal number: anything else ("", " 16", "16k", "0x10") is
// refused rather than read as something the user did not write.
std::string ramSizeProblem(const std::string& text) {
  for (const int kilobytes : {1, 2, 4, 16, 32, 48}) {
    if (text == std::to_string(kilobytes)) return {};
  }
  return "\"" + text + "\" must be one of 1, 2, 4, 16, 32, 48 (kilobytes, digits only)";
}

}  // namespace

std::optional<int> parseCommandLine(int argc, const char* const* argv, CommandLine& options,
                                    std::ostream& out, std::ostream& err) {
  CLI::App app{"zx81 - a Sinclair ZX81 emulator.", "zx81"};
  app.footer(kHotKeyHelp);
  std::string program;
  app.add_option("PROGRAM", program,
                 "program file (.p, .81) or tape (.tzx, .wav), loaded and started when the ROM "
                 "is ready, and what LOAD \"\" reads; a program file's extension is replaced by .P, then .p and .81 are tried")
      ->type_name("FILE");
  CLI::Option* rom =
      app.add_option("--rom", options.emulator.romPath, "the 8 KB ZX81 ROM image")
          ->type_name("FILE")
          ->capture_default_str();
  // The window plays at the machine's own speed; headless runs, for scripts and tests, as
  // fast as the PC allows. Either can be asked for.
  CLI::Option* pacedOption = app.add_flag("--paced")->description("start at the ZX81's own speed (the window's default)");
  CLI::Option* unpacedOption =
      app.add_flag("--unpaced")->description("start as fast as the PC allows (the default headless)");
  // A named PROGRAM is loaded and started as LOAD "" does; --no-autoload leaves it as
  // only the file LOAD "" reads.
  CLI::Option* autoloadOption = app.add_flag("-a,--autoload")->description("load PROGRAM as soon as the ROM is ready (the default)");
  CLI::Option* noAutoloadOption =
      app.add_flag("--no-autoload")->description("do not load PROGRAM by itself: it is only what LOAD \"\" reads");
  CLI::Option* scale =
      app.add_option("--scale", options.scale, "whole window scale factor (default: the largest that fits)")
          ->type_name("N")
          ->check(CLI::Validator(
              [](std::string& value) -> std::string {
                try {
                  const int n = std::stoi(value);
                  if (std::to_string(n) == value && n >= 1 && n <= 32) return {};
                } catch (const std::exception&) {
                }
                return "must be a whole number from 1 to 32";
              },
              "1..32"));
  CLI::Option* fullscreen = app.add_flag("--fullscreen", options.fullscreen, "use the whole screen");
  app.add_flag("--headless", options.headless, "no window: for tests and scripts");
  std::string runFor;
  CLI::Option* runForOption =
      app.add_option("--run-for", runFor, "stop after this many emulated seconds")
          ->type_name("SECONDS");
  CLI::Option* screenshot =
      app.add_option("--screenshot", options.emulator.screenshotPath,
                     "at the end, write the screen to this PNG file")
          ->type_name("FILE.png");
  std::string tapeSpeed = "instant";
  app.add_option("--tape-speed", tapeSpeed,
                 "LOAD from a tape at once (instant) or through the ROM at its own speed (real)")
      ->check(CLI::IsMember({"instant", "real"}))
      ->capture_default_str();
  app.add_option("--save-tape", options.emulator.saveTapePath,
                 "SAVE also appends the program to this tape (.tzx or .wav)")
      ->check([](const std::string& path) {
        return isTapeRecorderPath(path) ? std::string() : "a tape to save to must be a .tzx or a .wav file";
      })
      ->type_name("FILE.tzx|FILE.wav");
  std::string typed;
  CLI::Option* type =
      app.add_option("--type", typed, "keys to press in emulated time (see README)");
  std::string snapshot;
  CLI::Option* snapshotOption =
      app.add_option("--snapshot", snapshot,
                     "start from this snapshot (.z81snap) instead of a fresh machine")
          ->type_name("FILE");
  CLI::Option* snapshotSave = app.add_option("--snapshot-save", options.emulator.snapshot.savePath,
                 "when the run ends, write the whole machine to this snapshot file")
      ->type_name("FILE");
  std::string cpu = "full";
  CLI::Option* cpuOption = app.add_option("--cpu", cpu,
                 "processor: full (every opcode as an NMOS Z80) or strict (documented opcodes "
                 "only; any other opens the debugger)")
      ->check(CLI::IsMember({"strict", "full"}))
      ->capture_default_str();
  std::string tv = "pal";
  CLI::Option* tvOption = app.add_option("--tv", tv,
                 "the 50/60 Hz link: pal (310-line frames, 50 a second) or ntsc (262 lines, 60 a "
                 "second)")
      ->check(CLI::IsMember({"pal", "ntsc"}))
      ->capture_default_str();
  std::string machine;
  app.add_option("--machine", machine,
                 "zx81 (16K, 50 Hz, Zx81.Rom), ts1000 (2K, 60 Hz, Zx81.Rom) or ts1500 (16K, 60 "
                 "Hz, TS1500.ROM); --ram, --tv and --rom override it")
      ->type_name("MODEL")
      ->check([](const std::string& name) {
        return findMachinePreset(name) ? std::string() : "the machines are " + machinePresetNames();
      });
  std::string joystick = "none";
  CLI::Option* joystickOption = app.add_option("--joystick", joystick,
                 "none, cursor (the cursor keys, right Ctrl and game controllers press 5 6 7 "
                 "8 and 0) or kempston (they drive a Kempston interface at port 0x1F)")
      ->type_name("MODE")
      ->check(CLI::IsMember({"none", "cursor", "kempston"}))
      ->capture_default_str();
  std::string ram;
  app.add_option("--ram", ram,
                 "kilobytes of RAM fitted from 0x4000: 1, 2, 4, 16, 32 or 48 (default 16)")
      ->type_name("KB")
      ->check(ramSizeProblem);
  std::string udg = "none";
  CLI::Option* udgOption = app.add_option("--udg", udg,
                 "character board: none (patterns from the ROM or from RAM at 0x2000-0x3FFF "
                 "by I, WRX hi-res from I=0x40 up), chr128 (the CHR$128 board: 128 patterns of "
                 "your own) or quicksilva (the Quicksilva character board: 128 patterns of your "
                 "own at 0x8400-0x87FF; needs --ram 16 or more)")
      ->type_name("BOARD")
      ->check(CLI::IsMember({"none", "chr128", "quicksilva"}))
      ->capture_default_str();
  CLI::Option* chromaOption = app.add_flag("--chroma", options.emulator.devices.chroma81,
               "fit the Chroma 81 colour interface (port 0x7FEF; needs --ram 16 or more)");
  std::string sound;
  CLI::Option* soundOption = app.add_option("--sound", sound,
                 "sound boards fitted, separated by commas: zonx (ports 0xCF/0x0F), quicksilva "
                 "(0x7FFF/0x7FFE), sync (the ZX81's own sync signal), tape (the tape as the "
                 "ZX81 reads it), none (default: zonx)")
      ->type_name("LIST")
      ->check([](const std::string& text) {
        SoundBoards boards;
        std::string error;
        return parseSoundBoards(text, boards, error) ? std::string() : error;
      });
  app.add_option("--record-sound", options.emulator.recordSoundPath,
                 "write the sound boards' output to this WAV file (mono, 16-bit, 44.1 kHz)")
      ->type_name("FILE.wav")
      ->check([](const std::string& path) {
        return lowerExtension(path) == "wav" ? std::string()
                                                  : "a sound recording must be a .wav file";
      });
  std::string listedTape;
  CLI::Option* listTapeOption =
      app.add_option("--list-tape", listedTape,
                     "print each program on this tape (name, bytes, where it starts) and end")
          ->type_name("FILE.tzx|FILE.wav");
  std::string listedProgram, programText;
  CLI::Option* listOption =
      app.add_option("--list", listedProgram,
                     "print the BASIC program of FILE (a program file, the Nth program of a tape "
                     "with FILE:N, or a listing read back) as text and end")
          ->type_name("FILE[:N]");
  bool listVariables = false;
  app.add_flag("--list-vars", listVariables, "with --list, also print the variables area");
  CLI::Option* programTextOption =
      app.add_option("--program-text", programText,
                     "PROGRAM is this BASIC listing, whatever its name (as a .bas or .txt PROGRAM)")
          ->type_name("FILE");
  std::string printerPaper;
  CLI::Option* printerOption =
      app.add_option("--printer", printerPaper,
                     "attach the ZX Printer; its paper goes to FILE.png (without a name: a new "
                     "zx81-print-YYYYMMDD-HHMMSS.png here)")
          ->type_name("[FILE.png]")
          ->expected(0, 1);
  CLI::Option* printerTextOption =
      app.add_option("--printer-text", options.emulator.printer.textPath,
                     "attach the ZX Printer and write the text that LPRINT and LLIST print "
                     "to this file")
          ->type_name("FILE.txt");
  app.add_option("--volume", options.emulator.volumePercent,
                 "how loud the sound boards are heard, 0 to 100 percent (a recording is not changed)")
      ->type_name("PERCENT")
      ->check(CLI::Range(0, 100));
  bool noConfig = false;  // main reads it before the parser: the settings file is left out
  app.add_flag("--no-config", noConfig, "ignore the settings file (~/.config/zx81/zx81.conf)");
  addControlOptions(app, options.control);
  app.set_version_flag("--version", std::string("zx81 ") + ZX81_VERSION);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int code = app.exit(e, out, err);
    return code == 0 ? 0 : kExitUsage;
  }
  if (listTapeOption->count() > 0) return listTape(listedTape, out, err);
  if (listOption->count() > 0) {
    return listProgramText(listedProgram, options.emulator.romPath, listVariables, out, err);
  }
  if (programTextOption->count() > 0) {
    if (app.count("PROGRAM") > 0) {
      err << "--program-text: PROGRAM is \"" << program << "\" already\n";
      return kExitUsage;
    }
    program = programText;
    options.emulator.programIsText = true;
  }
  if (const std::string problem = controlOptionsProblem(options.control); !problem.empty()) {
    err << problem << "\n";
    return kExitUsage;
  }
  for (const auto& [one, other] : {std::pair{pacedOption, unpacedOption}, std::pair{autoloadOption, noAutoloadOption}}) {
    if (one->count() > 0 && other->count() > 0) {
      err << one->get_name() << " and " << other->get_name() << " ask for opposite things: give one\n";
      return kExitUsage;
    }
  }
  if (options.headless && (fullscreen->count() > 0 || scale->count() > 0)) {
    err << "--headless has no window: it cannot be used with "
        << (fullscreen->count() > 0 ? "--fullscreen" : "--scale") << "\n";
    return kExitUsage;
  }
  if (printerOption->count() > 0 && looksLikeProgram(printerPaper)) {
    // `--printer game.p`: the option takes no name here, and game.p is the program.
    if (app.count("PROGRAM") > 0) {
      err << "--printer: \"" << printerPaper << "\" is not a .png file, and PROGRAM is \""
          << program << "\" already\n";
      return kExitUsage;
    }
    program = printerPaper;
    printerPaper.clear();
  } else if (program.empty() && app.count("PROGRAM") > 0) {
    err << "PROGRAM: an empty name names no file\n";
    return kExitUsage;
  }
  if (screenshot->count() > 0 && options.emulator.screenshotPath.empty()) {
    err << "--screenshot: give the name of the .png file to write\n";
    return kExitUsage;
  }
  if (!options.emulator.screenshotPath.empty() && !endsWithPng(options.emulator.screenshotPath)) {
    err << "--screenshot: \"" << options.emulator.screenshotPath
        << "\" must end in .png (the picture is written as PNG)\n";
    return kExitUsage;
  }
  if (printerOption->count() > 0 && printerPaper.empty()) {
    // `--printer ''` names no file, which is not the same as naming none.
    for (int i = 1; i < argc; ++i) {
      const std::string a = argv[i];
      if (a == "--printer=" || (a == "--printer" && i + 1 < argc && argv[i + 1][0] == '\0')) {
        err << "--printer: give the name of the .png file to write, or no name for a new one\n";
        return kExitUsage;
      }
    }
  }
  if (printerOption->count() > 0) {
    if (!printerPaper.empty()) {
      if (const std::string problem = printerFileProblem(printerPaper, ".png"); !problem.empty()) {
        err << "--printer: " << problem << "\n";
        return kExitUsage;
      }
    }
    options.emulator.printer.paper = true;
    options.emulator.printer.paperPath = printerPaper;
    options.emulator.devices.zxPrinter = true;
  }
  if (printerTextOption->count() > 0) {
    const std::string& text = options.emulator.printer.textPath;
    const std::string problem =
        text.empty() ? "give the name of the .txt file to write" : printerFileProblem(text, ".txt");
    if (!problem.empty()) {
      err << "--printer-text: " << problem << "\n";
      return kExitUsage;
    }
    options.emulator.devices.zxPrinter = true;
  }
  if (autoloadOption->count() > 0 && program.empty()) {
    err << "--autoload: name the PROGRAM to load\n";
    return kExitUsage;
  }
  if (rom->count() > 0) {
    if (const std::string problem = namedRomProblem(options.emulator.romPath); !problem.empty()) {
      err << "--rom: " << problem << "\n";
      return kExitUsage;
    }
  }
  if (!sound.empty()) {
    std::string ignored;
    parseSoundBoards(sound, options.emulator.devices.sound, ignored);
  }
  if (const MachinePreset* preset = findMachinePreset(machine)) {
    if (ram.empty()) options.emulator.ramKilobytes = preset->ramKilobytes;
    if (tvOption->count() == 0) tv = preset->tv == TvStandard::Ntsc ? "ntsc" : "pal";
    if (rom->count() == 0) options.emulator.romPath = preset->romFile;
  }
  if (!ram.empty()) options.emulator.ramKilobytes = std::stoi(ram);
  if (const std::string problem = machineShapeProblem(options.emulator.ramKilobytes, options.emulator.devices);
      !problem.empty()) {
    err << problem << "\n";
    return kExitUsage;
  }
  options.emulator.devices.characterBoard = udg == "chr128"       ? CharacterBoard::Chr128
                                            : udg == "quicksilva" ? CharacterBoard::Quicksilva
                                                                  : CharacterBoard::None;
  if (udg == "quicksilva" && options.emulator.ramKilobytes < 16) {
    err << "--udg quicksilva: the board's RAM at 0x8400 is the machine's own from 16K up: use it "
           "with --ram 16, 32 or 48\n";
    return kExitUsage;
  }
  options.emulator.cursorJoystick = joystick == "cursor";
  options.emulator.devices.kempstonJoystick = joystick == "kempston";
  if (snapshotSave->count() > 0 && options.emulator.snapshot.savePath.empty()) {
    err << "--snapshot-save: give the name of the snapshot file to write\n";
    return kExitUsage;
  }
  if (snapshotOption->count() > 0 && snapshot.empty()) {
    err << "--snapshot: give the name of the snapshot file to read\n";
    return kExitUsage;
  }
  if (isSnapshotPath(program)) {
    if (snapshotOption->count() > 0) {
      err << "PROGRAM: " << program << " is a snapshot, and --snapshot gives one already\n";
      return kExitUsage;
    }
    snapshot = std::exchange(program, std::string());
  }
  if (!program.empty()) options.emulator.programName = program;
  if (!program.empty() && (options.emulator.programIsText || isListingPath(program))) {
    std::string problem;
    if (programFileOfListing(program, options.emulator.romPath, options.emulator.ramKilobytes, problem).empty()) {
      err << "zx81: " << problem << "\n";
      return kExitUsage;
    }
  }
  // A restored snapshot goes on as it was: its PROGRAM is only what LOAD "" reads.
  options.autoload = !program.empty() && noAutoloadOption->count() == 0 && snapshot.empty() &&
                     snapshotOption->count() == 0;
  options.emulator.paced = pacedOption->count() > 0 || (unpacedOption->count() == 0 && !options.headless);
  options.emulator.realTimeTape = tapeSpeed == "real";
  options.emulator.cpuMode = *parseCpuMode(cpu);
  options.emulator.tv = tv == "ntsc" ? TvStandard::Ntsc : TvStandard::Pal;
  if (!snapshot.empty() || snapshotOption->count() > 0) {
    const bool addOnsGiven = joystickOption->count() > 0 || udgOption->count() > 0 || chromaOption->count() > 0 ||
                             soundOption->count() > 0 || printerOption->count() > 0 ||
                             printerTextOption->count() > 0;
    if (const auto code = takeSnapshotOption(snapshot, !ram.empty(), cpuOption->count() > 0, tvOption->count() > 0,
                                             addOnsGiven, options.emulator, err)) {
      return code;
    }
  }
  if (const auto code = checkOutputOptions(options.emulator, err)) return code;
  options.emulator.snapshot.rewind = !options.headless;
  if (runForOption->count() > 0) {
    options.emulator.runForLines = secondsToLines(runFor);
    if (options.emulator.runForLines == 0) {
      err << "--run-for: \"" << runFor << "\" must be a number of seconds above 0\n";
      return kExitUsage;
    }
  }
  if (type->count() > 0) {
    KeyScriptParse parsed = parseKeyScript(typed);
    if (!parsed.error.empty()) {
      err << "--type: " << parsed.error << "\n";
      return kExitUsage;
    }
    options.typed = std::move(parsed.strokes);
  }
  return std::nullopt;
}

std::vector<KeyStroke> startUpStrokes(const CommandLine& options) {
  std::vector<KeyStroke> strokes;
  if (options.autoload) strokes = autoloadStrokes();
  if (options.typed) strokes.insert(strokes.end(), options.typed->begin(), options.typed->end());
  return strokes;
}

}  // namespace zx81

// The page around the emulator (zx81.js): it reads the address's parameters, puts the ROM
// and the program into the emulator's file system, starts it with the same command line as
// the native program, and afterwards hands out what the run wrote.
//
//   ?rom=URL&program=URL&args=ARGS   ARGS: the command line's options, space-separated
//                                    ('…' or "…" keep spaces), such as --ram 32 --chroma
//
// With --headless in ARGS there is no canvas: the run ends at --run-for and the page sets
// window.zx81 = { exitCode, files } (files: name -> Uint8Array of every file it wrote).
'use strict';

const params = new URLSearchParams(location.search);
const args = splitArguments(params.get('args') || '');
const headless = args.includes('--headless');
const workDir = '/zx81';
const romKey = 'zx81-rom';
// Scan codes (set 1) of the hot keys and of the ZX81's keys on the on-screen keyboard.
const scan = { shift: 0x2a, enter: 0x1c, space: 0x39, stop: 0x34 };

window.zx81 = { exitCode: null, files: null, running: false, readFiles: () => readFiles(null) };

function splitArguments(text) {
  const out = [];
  let word = null;
  let quote = null;
  for (const c of text) {
    if (quote) {
      if (c === quote) quote = null; else word += c;
    } else if (c === '"' || c === "'") {
      quote = c;
      if (word === null) word = '';
    } else if (/\s/.test(c)) {
      if (word !== null) out.push(word);
      word = null;
    } else {
      word = (word === null ? '' : word) + c;
    }
  }
  if (word !== null) out.push(word);
  return out;
}

function message(text) {
  console.log(text);
  const box = document.getElementById('messages');
  if (box && !headless) box.textContent = (box.textContent + text + '\n').slice(-4000);
}

var Module = {
  canvas: document.getElementById('canvas'),
  print: message,
  printErr: message,
  onExit: finish,
  onAbort: (what) => finish(99, 'aborted: ' + what),
  onRuntimeInitialized: () => start().catch((error) => {
    message('zx81: ' + error.message);
    finish(2);
  }),
};

async function fetchBytes(url, what) {
  let response;
  try {
    response = await fetch(url);
  } catch (error) {
    throw new Error(`cannot fetch the ${what} ${url}: ${error.message}`);
  }
  if (!response.ok) throw new Error(`cannot fetch the ${what} ${url}: ${response.status} ${response.statusText}`);
  return new Uint8Array(await response.arrayBuffer());
}

function baseName(url) {
  const path = new URL(url, location.href).pathname;
  return decodeURIComponent(path.substring(path.lastIndexOf('/') + 1)) || 'program.p';
}

function storedRom() {
  const text = localStorage.getItem(romKey);
  if (!text) return null;
  return Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
}

function rememberRom(bytes) {
  let text = '';
  for (const b of bytes) text += String.fromCharCode(b);
  try {
    localStorage.setItem(romKey, btoa(text));
  } catch (error) {
    message('zx81: the ROM could not be kept in this browser: ' + error.message);
  }
}

// Waits until the person gives the ROM (chosen or dropped); returns its bytes.
function askForRom() {
  const section = document.getElementById('rom-needed');
  section.hidden = false;
  return new Promise((resolve) => {
    const take = async (file) => {
      const bytes = new Uint8Array(await file.arrayBuffer());
      if (document.getElementById('rom-remember').checked) rememberRom(bytes);
      section.hidden = true;
      resolve(bytes);
    };
    document.getElementById('rom-choose').onchange = (e) => e.target.files[0] && take(e.target.files[0]);
    pendingRom = take;
  });
}
let pendingRom = null;

function syncFiles(populate) {
  return new Promise((resolve) => FS.syncfs(populate, (error) => {
    if (error) message('zx81: the browser storage is not available: ' + error);
    resolve();
  }));
}

// Every file under the work folder: name -> [mtime, bytes] (bytes only when wanted).
function listFiles(withBytes, dir = workDir, prefix = '', out = {}) {
  for (const name of FS.readdir(dir)) {
    if (name === '.' || name === '..') continue;
    const path = dir + '/' + name;
    const stat = FS.stat(path);
    if (FS.isDir(stat.mode)) {
      listFiles(withBytes, path, prefix + name + '/', out);
    } else {
      out[prefix + name] = [stat.mtime.getTime(), withBytes ? FS.readFile(path) : null];
    }
  }
  return out;
}

let before = {};
// The files written since the run started (all of them with since == null).
function readFiles(since = before) {
  const files = {};
  for (const [name, [mtime, bytes]] of Object.entries(listFiles(true))) {
    if (since && since[name] && since[name][0] === mtime) continue;
    files[name] = bytes;
  }
  return files;
}

async function start() {
  FS.mkdir(workDir);
  if (!headless) {
    // SAVE, screenshots and snapshots stay in the browser between visits.
    FS.mount(FS.filesystems.IDBFS, {}, workDir);
    await syncFiles(true);
  }
  FS.chdir(workDir);

  let rom = null;
  if (params.get('rom')) {
    rom = await fetchBytes(params.get('rom'), 'ROM');
  } else if (!args.includes('--rom')) {
    rom = storedRom() || (headless ? null : await askForRom());
  }
  const commandLine = [];
  if (rom) {
    FS.mkdir('/rom');
    FS.writeFile('/rom/Zx81.Rom', rom);
    if (!args.includes('--rom')) commandLine.push('--rom', '/rom/Zx81.Rom');
  }
  commandLine.push(...args);
  if (params.get('program')) {
    const url = params.get('program');
    const name = baseName(url);
    FS.writeFile(name, await fetchBytes(url, 'program'));
    commandLine.push(name);
  } else if (pendingProgram) {
    commandLine.push(pendingProgram);
  }

  before = listFiles(false);
  window.zx81.running = true;
  if (!headless) {
    setInterval(() => syncFiles(false).then(showFiles), 2000);
    showFiles();
    document.getElementById('canvas').focus();
  }
  message('zx81 ' + commandLine.join(' '));
  Module.callMain(commandLine);
}

function finish(code, why) {
  if (why) message('zx81: ' + why);
  if (window.zx81.exitCode !== null) return;
  let files = {};
  try {
    files = readFiles();
  } catch (error) {
    message('zx81: cannot read the files the run wrote: ' + error.message);
  }
  window.zx81.files = files;
  window.zx81.running = false;
  window.zx81.exitCode = code;
  if (!headless) {
    syncFiles(false).then(showFiles);
    message(`zx81: the emulator ended (exit code ${code}); reload the page to start again`);
  }
}

// The page's controls: hot keys as buttons, the files, the on-screen keyboard, drops.

function sendKey(code, down) {
  if (window.zx81.running) Module._zx81_page_key(code, down ? 1 : 0);
}

function tapKey(code) {
  sendKey(code, true);
  setTimeout(() => sendKey(code, false), 120);
}

// Text given to the machine as the native window's Ctrl+Shift+V gives it: numbered lines
// are entered as a program, other text is typed key by key.
function pasteText(text) {
  if (window.zx81.running && text) Module.ccall('zx81_page_paste', null, ['string'], [text]);
}

async function pasteClipboard() {
  try {
    pasteText(await navigator.clipboard.readText());
  } catch (error) {
    message('zx81: paste: the browser gives no clipboard text here (' + error.message + '); Ctrl+V on the screen does');
  }
  document.getElementById('canvas').focus();
}

function download(name, bytes) {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob([bytes]));
  link.download = name.substring(name.lastIndexOf('/') + 1);
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 10000);
}

function showFiles() {
  const list = document.getElementById('file-list');
  if (!list || typeof FS === 'undefined') return;
  const names = Object.keys(listFiles(false)).sort();
  if (list.dataset.names === names.join('\n')) return;
  list.dataset.names = names.join('\n');
  list.replaceChildren(...names.map((name) => {
    const item = document.createElement('li');
    const link = document.createElement('a');
    link.href = '#';
    link.textContent = name;
    link.onclick = (e) => {
      e.preventDefault();
      download(name, FS.readFile(workDir + '/' + name));
    };
    const remove = document.createElement('button');
    remove.textContent = 'delete';
    remove.onclick = () => {
      FS.unlink(workDir + '/' + name);
      syncFiles(false).then(showFiles);
    };
    item.append(link, ' ', remove);
    return item;
  }));
}

let pendingProgram = null;

// A program, tape or snapshot given to the page: into the work folder, then to the machine
// as a dropped file (which loads it); a ROM replaces the stored one and restarts the page.
async function takeFile(file) {
  const bytes = new Uint8Array(await file.arrayBuffer());
  const isRom = /\.rom$/i.test(file.name) || (bytes.length === 8192 && !/\.(p|81|tzx|wav|z81snap)$/i.test(file.name));
  if (isRom) {
    if (pendingRom) return pendingRom(file);
    rememberRom(bytes);
    location.reload();
    return;
  }
  if (typeof FS === 'undefined') return;
  const name = file.name.replace(/[\/\0]/g, '_');
  FS.writeFile(workDir + '/' + name, bytes);
  if (window.zx81.running) {
    Module.ccall('zx81_page_drop', null, ['string'], [workDir + '/' + name]);
  } else {
    pendingProgram = name;
  }
  syncFiles(false).then(showFiles);
  document.getElementById('canvas').focus();
}

function buildKeyboard() {
  const rows = ['1234567890', 'QWERTYUIOP', 'ASDFGHJKL\n', '\u21e7ZXCVBNM. '];
  const codes = {};
  '1234567890'.split('').forEach((c, i) => { codes[c] = 0x02 + i; });
  'QWERTYUIOP'.split('').forEach((c, i) => { codes[c] = 0x10 + i; });
  'ASDFGHJKL'.split('').forEach((c, i) => { codes[c] = 0x1e + i; });
  'ZXCVBNM'.split('').forEach((c, i) => { codes[c] = 0x2c + i; });
  Object.assign(codes, { '\n': scan.enter, '\u21e7': scan.shift, '.': scan.stop, ' ': scan.space });
  const labels = { '\n': 'NEW LINE', '\u21e7': 'SHIFT', ' ': 'SPACE' };
  const board = document.getElementById('keyboard');
  let shifted = null;
  for (const row of rows) {
    for (const c of row) {
      const key = document.createElement('button');
      key.textContent = labels[c] || c;
      const code = codes[c];
      if (code === scan.shift) {
        // SHIFT stays down until the next key has been typed.
        key.onpointerdown = (e) => {
          e.preventDefault();
          shifted = shifted ? null : key;
          key.classList.toggle('held', !!shifted);
          sendKey(scan.shift, !!shifted);
        };
      } else {
        key.onpointerdown = (e) => {
          e.preventDefault();
          key.classList.add('held');
          sendKey(code, true);
        };
        key.onpointerup = key.onpointerleave = () => {
          if (!key.classList.contains('held')) return;
          key.classList.remove('held');
          sendKey(code, false);
          if (shifted) {
            shifted.classList.remove('held');
            shifted = null;
            setTimeout(() => sendKey(scan.shift, false), 60);
          }
        };
      }
      board.append(key);
    }
  }
}

function wirePage() {
  if (headless) {
    document.body.hidden = true;
    return;
  }
  for (const button of document.querySelectorAll('button[data-key]')) {
    button.onclick = () => {
      tapKey(Number(button.dataset.key));
      document.getElementById('canvas').focus();
    };
  }
  document.getElementById('keyboard-toggle').onclick = () => {
    const board = document.getElementById('keyboard');
    board.hidden = !board.hidden;
  };
  document.getElementById('files-toggle').onclick = () => {
    const files = document.getElementById('files');
    files.hidden = !files.hidden;
    showFiles();
  };
  document.getElementById('open-file').onchange = (e) => e.target.files[0] && takeFile(e.target.files[0]);
  document.getElementById('rom-file').onchange = (e) => e.target.files[0] && takeFile(e.target.files[0]);
  document.getElementById('canvas').addEventListener('pointerdown', (e) => e.target.focus());
  document.getElementById('paste').onclick = pasteClipboard;
  // Ctrl+V (or Ctrl+Shift+V) on the screen is kept from the machine, whose V it is not, and
  // left to the browser, which answers it with a paste event that carries the text.
  const canvas = document.getElementById('canvas');
  window.addEventListener('keydown', (e) => {
    if (e.target === canvas && e.ctrlKey && !e.altKey && !e.metaKey && e.code === 'KeyV') e.stopPropagation();
  }, true);
  document.addEventListener('paste', (e) => {
    if (document.activeElement !== canvas) return;
    e.preventDefault();
    pasteText(e.clipboardData.getData('text/plain'));
  });
  document.addEventListener('dragover', (e) => {
    e.preventDefault();
    document.body.classList.add('dragging');
  });
  document.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
  document.addEventListener('drop', (e) => {
    e.preventDefault();
    document.body.classList.remove('dragging');
    const file = e.dataTransfer.files[0];
    if (file) takeFile(file);
  });
  buildKeyboard();
  // A touch screen has no keys: show the ZX81's at once there.
  if (matchMedia('(pointer: coarse)').matches) document.getElementById('keyboard').hidden = false;
}

wirePage();

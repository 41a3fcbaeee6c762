// The web page against the native program: the headless page's files (screenshot, sound
// recording) are byte for byte the native build's for the same command line, and keys
// typed into the window form's canvas reach the ZX81.
//
//   node --test tests/web/page.test.mjs    (after scripts/web.sh --tests and the native build in build/)
//
// ZX81_WEB_DIR (default build-web), ZX81_NATIVE (default build/zx81) and ZX81_SHARED_DIR
// (default ../shared) say where things are; without the ROM or the programs the cases that
// need them are skipped, or fail under ZX81_REQUIRE_ROM=1.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { createRequire } from 'node:module';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const webDir = path.resolve(process.env.ZX81_WEB_DIR || path.join(root, 'build-web'));
const native = path.resolve(process.env.ZX81_NATIVE || path.join(root, 'build/zx81'));
const shared = path.resolve(process.env.ZX81_SHARED_DIR || path.join(root, '../shared'));
const rom = path.join(shared, 'roms/Zx81.Rom');
const requireRom = (process.env.ZX81_REQUIRE_ROM || '0') !== '0';
const { chromium } = createRequire(path.join(webDir, 'node/'))('playwright-core');

let server;
let base;
let browser;

// build-web/ at /, the shared folder at /shared/; nothing outside them.
function serve(request, response) {
  const url = new URL(request.url, 'http://127.0.0.1');
  const inShared = url.pathname.startsWith('/shared/');
  const top = inShared ? shared : webDir;
  const relative = decodeURIComponent(inShared ? url.pathname.slice('/shared'.length) : url.pathname);
  const file = path.join(top, path.normalize(relative === '/' ? '/index.html' : relative));
  if (!file.startsWith(top + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
    response.writeHead(404).end();
    return;
  }
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
                  '.css': 'text/css' };
  response.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
  fs.createReadStream(file).pipe(response);
}

before(async () => {
  server = http.createServer(serve);
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  base = `http://127.0.0.1:${server.address().port}`;
  browser = await chromium.launch({
    executablePath: process.env.ZX81_CHROMIUM || '/usr/bin/chromium',
    args: ['--no-sandbox', '--autoplay-policy=no-user-gesture-required'],
  });
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
});

// A case's program: a sample in the shared folder (served at /shared/programs/), or one of
// the test programs the web build assembles (served from build-web/ itself).
function programOf(c) {
  if (c.program) {
    return { name: c.program, file: path.join(shared, 'programs', c.program), url: '/shared/programs/' + c.program };
  }
  if (c.built) return { name: path.basename(c.built), file: path.join(webDir, c.built), url: '/' + c.built, built: true };
  return null;
}

function inputsMissing(t, program) {
  if (program && program.built) {
    assert.ok(fs.existsSync(program.file), `${program.file} is missing: scripts/web.sh --tests assembles it`);
  }
  const missing = [rom, program && program.file].filter((f) => f && !fs.existsSync(f));
  if (missing.length === 0) return false;
  if (requireRom) assert.fail(`missing ${missing.join(', ')}`);
  t.skip(`missing ${missing.join(', ')}`);
  return true;
}

// The native program in a fresh folder holding the program, as the page's own folder does.
async function runNative(program, args) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zx81-web-'));
  try {
    const commandLine = ['--rom', rom, ...args];
    if (program) {
      fs.copyFileSync(program.file, path.join(dir, program.name));
      commandLine.push(program.name);
    }
    await promisify(execFile)(native, commandLine, { cwd: dir });
    const files = {};
    for (const name of fs.readdirSync(dir)) {
      if (name !== program?.name) files[name] = new Uint8Array(fs.readFileSync(path.join(dir, name)));
    }
    return files;
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// The options as the address's args parameter: a word with a space or a quote is quoted.
function argsParameter(args) {
  return args.map((a) => (/[\s"]/.test(a) ? `'${a}'` : /'/.test(a) ? `"${a}"` : a)).join(' ');
}

function pageAddress(program, args) {
  const query = new URLSearchParams({ rom: '/shared/roms/Zx81.Rom', args: argsParameter(args) });
  if (program) query.set('program', program.url);
  return `${base}/index.html?${query}`;
}

async function runPage(program, args) {
  const page = await browser.newPage();
  const messages = [];
  page.on('console', (m) => messages.push(m.text()));
  page.on('pageerror', (e) => messages.push('page error: ' + e.message));
  try {
    await page.goto(pageAddress(program, args));
    await page.waitForFunction(() => window.zx81 && window.zx81.exitCode !== null, null,
                               { timeout: 120000 });
    const result = await page.evaluate(() => ({
      exitCode: window.zx81.exitCode,
      files: Object.fromEntries(Object.entries(window.zx81.files).map(([n, b]) => [n, Array.from(b)])),
    }));
    for (const name of Object.keys(result.files)) result.files[name] = Uint8Array.from(result.files[name]);
    return { ...result, messages };
  } finally {
    await page.close();
  }
}

const headlessCases = [
  { name: 'a BASIC program', program: 'frogging.p',
    args: ['--headless', '--autoload', '--run-for', '10', '--screenshot', 's.png'] },
  { name: 'a machine-code game', program: 'dignut.p',
    args: ['--headless', '--cpu', 'full', '--autoload', '--run-for', '20', '--screenshot', 's.png'] },
  { name: 'a tape LOAD in real time, with its sound', program: 'frogging.p',
    args: ['--headless', '--tape-speed', 'real', '--autoload', '--run-for', '8',
           '--screenshot', 's.png', '--record-sound', 'load.wav'] },
  // The second SAVE adds to the tape the first one made: a file updated in place.
  { name: 'two SAVEs, each to a program file and both onto one tape', program: null,
    args: ['--headless', '--save-tape', 't.tzx', '--type', 's{shift+p}a{shift+p}\\n{wait 3}s{shift+p}b{shift+p}\\n',
           '--run-for', '12'] },
  // I pointed at the program's own bitmap on every scan line: rings no character set holds.
  { name: 'a pseudo hi-res picture', built: 'machine-fixtures/pseudohires.p',
    args: ['--headless', '--run-for', '10', '--screenshot', 's.png'] },
  { name: 'the 32K machine typing a program', program: null,
    args: ['--headless', '--ram', '32', '--type', '10 p"web"\\nr\\n', '--run-for', '6',
           '--screenshot', 's.png'] },
];

for (const c of headlessCases) {
  test(`the headless page writes what the native program writes: ${c.name}`, async (t) => {
    const program = programOf(c);
    if (inputsMissing(t, program)) return;
    const [expected, got] = await Promise.all([runNative(program, c.args), runPage(program, c.args)]);
    assert.equal(got.exitCode, 0, got.messages.join('\n'));
    assert.deepEqual(Object.keys(got.files).sort(), Object.keys(expected).sort(), got.messages.join('\n'));
    for (const name of Object.keys(expected)) {
      assert.ok(expected[name].length > 0, `the native ${name} is empty`);
      assert.ok(Buffer.from(got.files[name]).equals(Buffer.from(expected[name])),
                `${name} differs: ${got.files[name].length} bytes from the page, ${expected[name].length} native`);
    }
  });
}

test('a name the page cannot fetch ends the run with a message', async (t) => {
  if (inputsMissing(t, null)) return;
  const page = await browser.newPage();
  const messages = [];
  page.on('console', (m) => messages.push(m.text()));
  try {
    const query = new URLSearchParams({ rom: '/shared/roms/Zx81.Rom', program: '/shared/programs/none.p',
                                        args: '--headless --run-for 1' });
    await page.goto(`${base}/index.html?${query}`);
    await page.waitForFunction(() => window.zx81.exitCode !== null, null, { timeout: 60000 });
    assert.equal(await page.evaluate(() => window.zx81.exitCode), 2);
    assert.ok(messages.some((m) => /zx81: cannot fetch the program .*none\.p: 404/.test(m)), messages.join('\n'));
  } finally {
    await page.close();
  }
});

// F12 in the page, and its picture byte for byte the s.png of the native run (a promise,
// awaited once the page's picture is taken); when they differ, both pictures stay in the
// build folder (stem-page.png, stem-native.png) for a look.
async function expectF12LikeNative(page, nativeRun, stem, what, messages) {
  await page.keyboard.press('F12', { delay: 80 });
  const shot = await page.waitForFunction(() => {
    const files = window.zx81.readFiles();
    const name = Object.keys(files).find((n) => /^zx81-.*\.png$/.test(n));
    return name ? Array.from(files[name]) : null;
  }, null, { timeout: 20000 });
  const bytes = Uint8Array.from(await shot.jsonValue());
  const expected = await nativeRun;
  if (!Buffer.from(bytes).equals(Buffer.from(expected['s.png']))) {
    fs.writeFileSync(path.join(webDir, `${stem}-page.png`), bytes);
    fs.writeFileSync(path.join(webDir, `${stem}-native.png`), expected['s.png']);
  }
  assert.ok(Buffer.from(bytes).equals(Buffer.from(expected['s.png'])),
            `${what} (both pictures are in ${webDir}/${stem}-*.png)\n` + messages.join('\n'));
}

test('keys typed into the window form reach the ZX81 and its answer is on the screen', async (t) => {
  if (inputsMissing(t, null)) return;
  // The window at the ZX81's own speed; its F12 picture against the native headless one's,
  // which runs meanwhile.
  const nativeRun = runNative(null, ['--headless', '--paced', '--type', 'p2+2\\n', '--run-for', '8',
                                     '--screenshot', 's.png']);
  const page = await browser.newPage();
  const messages = [];
  page.on('console', (m) => messages.push(m.text()));
  try {
    await page.goto(pageAddress(null, ['--paced']));
    await page.waitForFunction(() => window.zx81.running, null, { timeout: 60000 });
    await page.locator('#canvas').click();
    await page.waitForTimeout(4000);  // the ROM's start-up: about a second of the machine's time
    // One key at a time, as a person types: each reaches the ZX81 before the next.
    const type = async (key) => {
      await page.keyboard.press(key, { delay: 100 });
      await page.waitForTimeout(250);
    };
    for (const key of ['p', '2', 'Shift+k', '2', 'Enter']) await type(key);  // SHIFT+K is +
    await page.waitForTimeout(1500);
    await expectF12LikeNative(page, nativeRun, 'window-test',
                              'the window shows something else than the native PRINT 2+2', messages);
  } finally {
    await page.close();
  }
});

test('text pasted into the window form is entered as the native window enters it', async (t) => {
  if (inputsMissing(t, null)) return;
  // A listing line (its keyword spelt out) by Ctrl+V on the canvas, then RUN's key by the
  // Paste button: the picture is the native one of the same program typed and run.
  const nativeRun = runNative(null, ['--headless', '--paced', '--type', '10 p2+2\\nr\\n', '--run-for', '10',
                                     '--screenshot', 's.png']);
  const context = await browser.newContext({ permissions: ['clipboard-read', 'clipboard-write'] });
  const page = await context.newPage();
  const messages = [];
  page.on('console', (m) => messages.push(m.text()));
  const clipboard = (text) => page.evaluate((t) => navigator.clipboard.writeText(t), text);
  try {
    await page.goto(pageAddress(null, ['--paced']));
    await page.waitForFunction(() => window.zx81.running, null, { timeout: 60000 });
    await page.locator('#canvas').click();
    await page.waitForTimeout(4000);  // the ROM's start-up
    await clipboard('10 PRINT 2+2\n');
    await page.keyboard.press('Control+V');
    await page.waitForTimeout(4000);  // LOAD "" typed and the merged program loaded
    await clipboard('r\n');
    await page.locator('#paste').click();
    await page.waitForTimeout(3000);
    await expectF12LikeNative(page, nativeRun, 'paste-test',
                              'the pasted PRINT 2+2 did not run to the native picture', messages);
  } finally {
    await context.close();
  }
});

// A figure, not a check: how far the sound runs behind the picture in the window form, as
// near as the page can see it. The host's own measure (the queue it keeps and the one
// device buffer SDL's script processor holds, against each picture's time, in its report
// at the end of the run) plus Web Audio's base and output latency, read while it plays.
test('the window form\'s sound latency (printed)', async (t) => {
  if (inputsMissing(t, null)) return;
  const page = await browser.newPage();
  const messages = [];
  page.on('console', (m) => messages.push(m.text()));
  try {
    await page.goto(pageAddress(null, ['--paced', '--sound', 'sync', '--run-for', '8']));
    await page.waitForFunction(() => window.zx81.running, null, { timeout: 60000 });
    await page.locator('#canvas').click();  // sound starts on the first click
    let audio = null;
    while ((await page.evaluate(() => window.zx81.exitCode)) === null) {
      const now = await page.evaluate(() => {
        const context = window.Module && Module.SDL2 && Module.SDL2.audioContext;
        return context && context.state === 'running'
          ? { base: context.baseLatency || 0, output: context.outputLatency || 0, rate: context.sampleRate }
          : null;
      });
      if (now) audio = now;
      await page.waitForTimeout(250);
    }
    const report = messages.map((m) => m.match(
      /sound: (\d+) underruns, latency ([\d.]+) ms mean, ([\d.]+) ms worst.*device (\d+) Hz with (\d+)-frame buffer/))
      .find((m) => m);
    if (!report || !audio) {
      t.skip(`no sound played in this browser (${report ? 'no running AudioContext' : 'no sound report'})`);
      return;
    }
    const [, underruns, mean, worst, rate, frames] = report;
    const webAudio = (audio.base + audio.output) * 1000;
    console.log(`web: sound latency in the page: ${(Number(mean) + webAudio).toFixed(1)} ms mean ` +
                `(${(Number(worst) + webAudio).toFixed(1)} ms worst): the host's ${mean} ms mean, ${worst} ms worst ` +
                `(queue and one ${frames}-frame buffer at ${rate} Hz), Web Audio's base ` +
                `${(audio.base * 1000).toFixed(1)} ms and output ${(audio.output * 1000).toFixed(1)} ms; ` +
                `${underruns} underruns`);
  } finally {
    await page.close();
  }
});

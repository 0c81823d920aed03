// What the page's browser tests share: the loopback server (its own process, stopped by its pid),
// headless Chromium from Debian through puppeteer-core, downloads, PNG pictures, native qvpc runs
// and the FAT tools. A test that cannot run here (no build/web, no browser, no puppeteer-core) ends
// with status 77, which CTest reports as skipped, and says why.
'use strict';

const assert = require('assert');
const { spawn, execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const zlib = require('zlib');

const kSkipped = 77;
const kSource = path.resolve(__dirname, '..', '..');

function skip(why) {
  console.log(`SKIPPED: ${why}`);
  process.exit(kSkipped);
}

// Where the things a test needs are: QV_WEB_DIR (build/web), QV_NODE_MODULES (build/npm's),
// QVPC (the native program), QV_MEDIA_DIR (its media, what mkdist wrote), QV_CHROMIUM (the
// browser).
function setUp() {
  const webDir = process.env.QV_WEB_DIR || path.join(kSource, 'build', 'web');
  const mediaDir = path.resolve(process.env.QV_MEDIA_DIR || path.join(kSource, 'build', 'release', 'media'));
  const nodeModules = process.env.QV_NODE_MODULES || path.join(kSource, 'build', 'npm', 'node_modules');
  const browser = process.env.QV_CHROMIUM || '/usr/lib/chromium/chromium-headless-shell';
  const qvpc = path.resolve(process.env.QVPC || path.join(kSource, 'build', 'release', 'qvpc'));
  if (!fs.existsSync(path.join(webDir, 'engine.js'))) skip(`${webDir} holds no page: run make web`);
  if (!fs.existsSync(browser)) skip(`no ${browser}: apt-get install chromium-headless-shell`);
  if (!fs.existsSync(qvpc)) skip(`no ${qvpc}: build qvpc`);
  if (!fs.existsSync(path.join(mediaDir, 'quorvane.img'))) skip(`no ${mediaDir}/quorvane.img: build qvpc`);
  let puppeteer;
  try {
    puppeteer = require(path.join(nodeModules, 'puppeteer-core'));
  } catch (error) {
    skip(`puppeteer-core is not in ${nodeModules} (make web-test-deps runs npm ci): ${error.message}`);
  }
  return { webDir, mediaDir, browser, qvpc, puppeteer };
}

// The page's server: `web/serve.js DIR 0` on 127.0.0.1, its URL read from its first line.
function startServer(dir) {
  const child = spawn(process.execPath, [path.join(kSource, 'web', 'serve.js'), dir, '0'], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  return new Promise((resolve, reject) => {
    let out = '';
    child.on('error', reject);
    child.on('exit', (code) => reject(new Error(`the server ended with ${code}`)));
    child.stdout.on('data', (data) => {
      out += data;
      const line = out.split('\n');
      if (line.length > 1) {
        resolve({
          url: line[0].trim(),
          stop: () => process.kill(child.pid, 'SIGTERM'),
        });
      }
    });
  });
}

async function launchBrowser(config, profile) {
  const args = ['--disable-gpu', '--mute-audio'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox'); // Chromium refuses root otherwise
  return config.puppeteer.launch({
    executablePath: config.browser,
    headless: 'shell',
    args,
    userDataDir: profile,
  });
}

// A page of its own, whose downloads land in `downloads`.
async function openPage(browser, url, downloads) {
  const page = await browser.newPage();
  page.on('pageerror', (error) => console.log(`page error: ${error.message}`));
  page.on('console', (message) => {
    if (message.type() === 'error') console.log(`page console: ${message.text()}`);
  });
  const cdp = await page.createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
  await page.setViewport({ width: 1400, height: 1000 });
  await page.goto(url);
  await page.waitForFunction(() => window.qvpcPage && window.qvpcPage.firstScreenAt > 0, { timeout: 20000 });
  return page;
}

// Waits until the download `name` is whole in `dir` and gives its bytes.
async function downloaded(dir, name, timeoutMs = 20000) {
  const file = path.join(dir, name);
  const until = Date.now() + timeoutMs;
  while (Date.now() < until) {
    if (fs.existsSync(file) && !fs.existsSync(`${file}.crdownload`)) {
      const first = fs.statSync(file).size;
      await sleep(50);
      if (fs.statSync(file).size === first && first > 0) return fs.readFileSync(file);
    }
    await sleep(50);
  }
  throw new Error(`no download ${name} in ${dir}`);
}

function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

// Waits until the PC's screen holds `text`.
async function screenShows(page, text, timeoutMs = 20000) {
  await screenWhere(page, text, false, timeoutMs);
}

// Waits until the program waits for a key on a screen that holds `text`, as a person reads the
// screen before typing: a key typed while the program still draws is typed ahead, and a screen
// that empties the keyboard buffer before it waits drops it.
async function screenWaits(page, text, timeoutMs = 20000) {
  await screenWhere(page, text, true, timeoutMs);
}

async function screenWhere(page, text, waiting, timeoutMs) {
  try {
    await page.waitForFunction((t, w) => (!w || window.qvpcPage.engine.waiting) &&
                                         window.qvpcPage.engine.screenText().includes(t),
                               { timeout: timeoutMs }, text, waiting);
  } catch (error) {
    const screen = await page.evaluate(() => window.qvpcPage.engine.screenText());
    const how = waiting ? 'waited for a key on a screen that showed' : 'showed';
    throw new Error(`the screen never ${how} "${text}"; it shows:\n${screen}`);
  }
}

// The canvas as RGBA bytes, with its size, once the page has drawn the screen as it is now.
async function canvasPixels(page) {
  await page.waitForFunction(() => !window.qvpcPage.dirty);
  const { width, height, data } = await page.evaluate(() => {
    const canvas = document.querySelector('#screen');
    const image = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
    return { width: image.width, height: image.height, data: Array.from(image.data) };
  });
  return { width, height, rgba: Uint8Array.from(data) };
}

// An 8-bit RGB or RGBA PNG without interlacing (what qvpc --png writes), as RGBA.
function decodePng(bytes) {
  assert.strictEqual(bytes.subarray(0, 8).toString('hex'), '89504e470d0a1a0a', 'not a PNG');
  let offset = 8;
  let width = 0;
  let height = 0;
  let type = 0;
  const idat = [];
  while (offset < bytes.length) {
    const length = bytes.readUInt32BE(offset);
    const kind = bytes.toString('latin1', offset + 4, offset + 8);
    const data = bytes.subarray(offset + 8, offset + 8 + length);
    if (kind === 'IHDR') {
      width = data.readUInt32BE(0);
      height = data.readUInt32BE(4);
      assert.strictEqual(data[8], 8, 'PNG depth');
      type = data[9];
      assert.ok(type === 2 || type === 6, `PNG colour type ${type}`);
      assert.strictEqual(data[12], 0, 'interlaced PNG');
    } else if (kind === 'IDAT') {
      idat.push(data);
    }
    offset += 12 + length;
  }
  const channels = type === 6 ? 4 : 3;
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = width * channels;
  const rows = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; ++x) {
      const a = x >= channels ? rows[y * stride + x - channels] : 0;
      const b = y > 0 ? rows[(y - 1) * stride + x] : 0;
      const c = x >= channels && y > 0 ? rows[(y - 1) * stride + x - channels] : 0;
      let predictor = 0;
      if (filter === 1) predictor = a;
      else if (filter === 2) predictor = b;
      else if (filter === 3) predictor = (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c;
        const pa = Math.abs(p - a);
        const pb = Math.abs(p - b);
        const pc = Math.abs(p - c);
        predictor = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      rows[y * stride + x] = (line[x] + predictor) & 0xff;
    }
  }
  const rgba = new Uint8Array(width * height * 4);
  for (let i = 0; i < width * height; ++i) {
    rgba[i * 4] = rows[i * channels];
    rgba[i * 4 + 1] = rows[i * channels + 1];
    rgba[i * 4 + 2] = rows[i * channels + 2];
    rgba[i * 4 + 3] = channels === 4 ? rows[i * channels + 3] : 255;
  }
  return { width, height, rgba };
}

// How many pixels of two pictures differ (every pixel when the sizes differ).
function differingPixels(a, b) {
  if (a.width !== b.width || a.height !== b.height) return Math.max(a.width * a.height, b.width * b.height);
  let count = 0;
  for (let i = 0; i < a.rgba.length; i += 4) {
    if (a.rgba[i] !== b.rgba[i] || a.rgba[i + 1] !== b.rgba[i + 1] || a.rgba[i + 2] !== b.rgba[i + 2] ||
        a.rgba[i + 3] !== b.rgba[i + 3]) {
      ++count;
    }
  }
  return count;
}

// qvpc run with these arguments in `cwd`; its exit status and what it wrote.
function qvpc(config, args, cwd, env = {}) {
  try {
    const out = execFileSync(config.qvpc, args, { cwd, env: { ...process.env, ...env }, stdio: 'pipe' });
    return { status: 0, out: out.toString() };
  } catch (error) {
    if (error.status === undefined || error.status === null) throw error;
    return { status: error.status, out: `${error.stdout}${error.stderr}` };
  }
}

// The byte offset of a hard-disk image's first partition (0 for a bare file system).
function partitionOffset(image) {
  const hasMbr = image[510] === 0x55 && image[511] === 0xaa && image[446 + 4] !== 0;
  return hasMbr && image.readUInt32LE(446 + 8) > 0 ? image.readUInt32LE(446 + 8) * 512 : 0;
}

// `mdir -/` of the image (its first partition), and fsck.fat -n of it: { listing, fsck }.
function checkImage(file) {
  const image = fs.readFileSync(file);
  const offset = partitionOffset(image);
  const imageArg = offset ? `${file}@@${offset}` : file;
  const env = { ...process.env, MTOOLS_SKIP_CHECK: '1' };
  let listing;
  try {
    listing = execFileSync('mdir', ['-/', '-i', imageArg, '::'], { env, stdio: 'pipe' }).toString();
  } catch (error) {
    // mdir -/ fails on a disk with no files at all; the plain listing says so.
    listing = execFileSync('mdir', ['-i', imageArg, '::'], { env }).toString();
  }
  const part = `${file}.part`;
  fs.writeFileSync(part, image.subarray(offset));
  let fsck;
  try {
    fsck = { status: 0, out: execFileSync('fsck.fat', ['-n', part]).toString() };
  } catch (error) {
    fsck = { status: error.status, out: `${error.stdout}${error.stderr}` };
  }
  fs.rmSync(part);
  return { listing, fsck };
}

// A key script's keys, in order, as { name } or { text } (one character each); directives other
// than !ahead and comments left out. It reads what the page's recorder writes.
function scriptKeys(text) {
  const keys = [];
  const tokens = [];
  for (const line of text.split('\n')) {
    const re = /"((?:[^"\\]|\\.)*)"|(\S+)/g;
    let m;
    while ((m = re.exec(line))) {
      if (m[2] !== undefined && m[2].startsWith('#')) break;
      tokens.push(m[1] !== undefined ? { text: m[1].replace(/\\(.)/g, '$1') } : { word: m[2] });
    }
  }
  for (let i = 0; i < tokens.length; ++i) {
    const t = tokens[i];
    if (t.word === '!ahead') continue;
    if (t.word === '!insert') i += 2;
    else if (t.word === '!eject' || t.word === '!dump') i += 1;
    else if (t.text !== undefined) for (const ch of t.text) keys.push({ text: ch });
    else if ([...t.word].length === 1) keys.push({ text: t.word });
    else keys.push({ name: t.word });
  }
  return keys;
}

// The screens of the road through a fresh installation: the key a person types there and a text
// that shows that the program waits on that screen.
const kInstallationRoad = [
  ['Enter', 'you should'],                       // the warning
  ['Enter', 'Ready to install Quorvane'],        // the path screen: accept C:\QVMAIN
  ['Enter', 'which floppy drive contains'],      // the source drive A:
  ['Space', 'Insert the Quorvane disk'],         // the disk is in
  ['Enter', 'color monitor'],                    // Y
  ['Enter', 'Do you want your AUTOEXEC.BAT'],    // Y
  ['Enter', 'ready to install the hard disk protection'],
];

// A fresh installation typed on the keyboard from the main menu, as a person does it, with the
// Bootmoat disk taken from A:'s disk menu, until the page shows the run's summary.
// `atPathScreen` is awaited while the path screen shows.
async function typeInstallation(page, atPathScreen = async () => {}) {
  await page.keyboard.press('KeyI');
  for (const [key, shows] of kInstallationRoad) {
    await screenWaits(page, shows);
    if (shows.startsWith('Ready')) await atPathScreen();
    await page.keyboard.press(key);
  }
  await screenWaits(page, 'Insert the BMOAT PROGRAM DISK');
  await page.select('#drive-A', 'bootmoat');
  await page.focus('#keyboard');
  await page.keyboard.press('Space');
  await page.waitForSelector('#summary:not([hidden])');
}

// Runs `body` with a server, a browser and a scratch folder, and cleans up after it.
async function withPage(body) {
  const config = setUp();
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'qvpc-page-test-'));
  const server = await startServer(config.webDir);
  const browser = await launchBrowser(config, path.join(scratch, 'profile'));
  let failed = false;
  try {
    await body({ config, scratch, server, browser });
  } catch (error) {
    failed = true;
    console.log(`FAILED: ${error.stack || error}`);
  } finally {
    await browser.close();
    server.stop();
    if (!failed) fs.rmSync(scratch, { recursive: true, force: true });
    else console.log(`(kept ${scratch})`);
  }
  process.exit(failed ? 1 : 0);
}

module.exports = {
  kSource, setUp, startServer, launchBrowser, openPage, downloaded, screenShows, screenWaits, canvasPixels,
  decodePng, differingPixels, qvpc, checkImage, partitionOffset, scriptKeys, typeInstallation,
  withPage, sleep,
};

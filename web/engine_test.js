// The web module under node against the native qvpc: the README's installation and removal give
// the same final screens (text, attributes and the picture of --png) and the same C: image bytes,
// and a run typed key by key in the module is recorded as a key script that replays natively to
// the same end. Then typed-ahead keys, a stopped run, and a wait inside DOS's critical-error
// prompt (Asyncify puts aside a stack deep in a DOS call).
//
// node web/engine_test.js --qvpc QVPC --site build/web --media MEDIA --examples examples --work DIR
// (MEDIA: the native build's media, for the key scripts' $QVPC_MEDIA)
'use strict';
const assert = require('assert');
const zlib = require('zlib');
const { execFileSync } = require('child_process');
const fs = require('fs');
const path = require('path');

const args = {};
for (let i = 2; i + 1 < process.argv.length; i += 2) args[process.argv[i].slice(2)] = process.argv[i + 1];
for (const need of ['qvpc', 'site', 'media', 'examples', 'work']) {
  if (!args[need]) throw new Error('give --' + need);
}
if (!fs.existsSync(path.join(args.site, 'qvpc.wasm')))
  throw new Error(args.site + ' has no qvpc.wasm: run make web first');
const { QvpcEngine } = require(path.resolve(args.site, 'engine.js'));

const work = fs.mkdtempSync(path.join(args.work, 'web-engine-'));
const file = (name) => path.join(work, name);

// A blank 32 MB FAT16 disk with an AUTOEXEC.BAT, made by dosfstools and mtools: both PCs start
// from these very bytes.
function FreshHardDisk() {
  const image = file('fresh.img');
  execFileSync('mkfs.fat', ['-C', '-F', '16', '-i', '1994C0DE', '-n', 'HARDDISK', image, '32768'],
               { stdio: 'pipe' });
  fs.writeFileSync(file('AUTOEXEC.BAT'), '@ECHO OFF\r\nPATH C:\\DOS\r\n');
  execFileSync('mcopy', ['-i', image, '-m', file('AUTOEXEC.BAT'), '::AUTOEXEC.BAT'],
               { stdio: 'pipe', env: Object.assign({}, process.env, { MTOOLS_SKIP_CHECK: '1' }) });
  return fs.readFileSync(image);
}

// The pixels of an 8-bit RGB PNG as qvpc's --png writes it: { width, height, rgb }.
function ReadPng(bytes) {
  let width = 0, height = 0;
  const idat = [];
  for (let at = 8; at < bytes.length;) {
    const length = bytes.readUInt32BE(at);
    const type = bytes.toString('ascii', at + 4, at + 8);
    const data = bytes.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') [width, height] = [data.readUInt32BE(0), data.readUInt32BE(4)];
    if (type === 'IDAT') idat.push(data);
    at += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = width * 3;
  const rgb = Buffer.alloc(height * stride);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    for (let x = 0; x < stride; ++x) {
      const left = x >= 3 ? rgb[y * stride + x - 3] : 0;
      const up = y > 0 ? rgb[(y - 1) * stride + x] : 0;
      const corner = x >= 3 && y > 0 ? rgb[(y - 1) * stride + x - 3] : 0;
      const guess = left + up - corner;
      const paeth = [left, up, corner].reduce((a, b) => (Math.abs(guess - b) < Math.abs(guess - a) ? b : a));
      const predicted = [0, left, up, (left + up) >> 1, paeth][filter];
      rgb[y * stride + x] = (raw[y * (stride + 1) + 1 + x] + predicted) & 0xFF;
    }
  }
  return { width, height, rgb };
}

// The native run: its final screen and attributes (and picture, with `png`); the image is
// changed in place.
function NativeRun(keys, image, png) {
  const screen = file('native.screen');
  const attrs = file('native.attrs');
  try {
    execFileSync(args.qvpc, ['run', '--drive', 'A:' + path.join(args.media, 'quorvane.img'),
                             '--drive', 'C:' + image, '--keys', keys, '--screen', screen,
                             '--attrs', attrs, ...(png ? ['--png', png] : []), 'A:INSTALL'],
                 { stdio: 'pipe', env: Object.assign({}, process.env, { QVPC_MEDIA: args.media }) });
  } catch (e) {
    throw new Error('qvpc run failed: ' + e.stderr);
  }
  return { text: fs.readFileSync(screen, 'utf8'), attrs: fs.readFileSync(attrs, 'utf8') };
}

// Types the steps of a key script one at a time, each when the program waits for it, as a person
// at the page would; !insert puts in the module's own Bootmoat disk.
async function TypeByHand(engine, steps) {
  for (const step of steps) {
    await engine.nextWait();
    if (step.insert) {
      assert.strictEqual(engine.insert('A', engine.media('bootmoat'), '$QVPC_MEDIA/bootmoat.img'), '');
    } else {
      assert.ok(engine.key(engine.keyWord(step.key)), 'the key ' + step.key + ' was taken');
    }
  }
}

function Check(what, web, native) {
  assert.strictEqual(web.text, native.text, what + ': the screens differ');
  assert.strictEqual(web.attrs, native.attrs, what + ': the attributes differ');
}

async function Main() {
  const engine = await QvpcEngine.load({ dir: args.site });
  const fresh = FreshHardDisk();

  // The installation, played from the README's key script.
  const install = path.join(args.examples, 'fresh-install.keys');
  // The module's floppies are qvpc's own, to the byte (the installation copies the files'
  // stamps to C:), and so are the ones make web wrote beside the page.
  for (const disk of ['quorvane', 'bootmoat']) {
    const own = fs.readFileSync(path.join(args.media, disk + '.img'));
    assert.ok(own.equals(engine.media(disk)), `the module's ${disk}.img is not qvpc's`);
    assert.ok(own.equals(fs.readFileSync(path.join(args.site, disk + '.img'))),
              `the page's ${disk}.img is not qvpc's`);
  }
  const quorvane = engine.media('quorvane');
  const run = engine.start({ drives: { A: quorvane, C: fresh }, realTime: false,
                             keys: fs.readFileSync(install, 'utf8') });
  const installed = await run.ended;
  assert.strictEqual(installed.ended, 'exit', installed.error);
  assert.strictEqual(installed.exit, 0);
  const webInstall = { text: engine.screenText(), attrs: engine.screenAttrs() };
  const webC = engine.image('C');
  fs.writeFileSync(file('web-c.img'), webC);
  fs.writeFileSync(file('native-c.img'), fresh);
  Check('installation', webInstall, NativeRun(install, file('native-c.img'), file('native.png')));
  // The module draws the screen as --png does, to the pixel.
  const native = ReadPng(fs.readFileSync(file('native.png')));
  const picture = engine.render();
  assert.deepStrictEqual([picture.width, picture.height], [native.width, native.height]);
  let differing = 0;
  for (let i = 0; i < native.width * native.height; ++i) {
    if ([0, 1, 2].some((k) => picture.rgba[i * 4 + k] !== native.rgb[i * 3 + k])) ++differing;
  }
  assert.strictEqual(differing, 0, 'pixels differ from the native --png');
  assert.ok(Buffer.compare(Buffer.from(webC), fs.readFileSync(file('native-c.img'))) === 0,
            'installation: the C: images differ');
  assert.ok(installed.programs.includes('QVCOPY.EXE ended with return code 131'), installed.programs);
  assert.ok(installed.drives.includes('  added C:\\QVMAIN\\QV.EXE (544 bytes)'), installed.drives);
  assert.ok(installed.drives.some((l) => l.startsWith('  added C:\\BMDRVR.SYS')), installed.drives);

  // The removal, typed key by key into the module and recorded.
  const removal = path.join(args.examples, 'removal.keys');
  const steps = [];
  for (const line of fs.readFileSync(removal, 'utf8').split('\n')) {
    const token = line.replace(/#.*/, '').trim();
    if (token.startsWith('!insert')) steps.push({ insert: true });
    else if (token) steps.push({ key: token });
  }
  const removing = engine.start({ drives: { A: quorvane, C: webC }, realTime: false });
  await TypeByHand(engine, steps);
  const removed = await removing.ended;
  assert.strictEqual(removed.ended, 'exit', removed.error);
  const webRemoval = { text: engine.screenText(), attrs: engine.screenAttrs() };
  Check('removal', webRemoval, NativeRun(removal, file('native-c.img')));
  assert.ok(Buffer.compare(Buffer.from(engine.image('C')), fs.readFileSync(file('native-c.img'))) === 0,
            'removal: the C: images differ');

  // What the module recorded replays natively to the same screen and disk.
  const recorded = file('recorded.keys');
  fs.writeFileSync(recorded, engine.recording());
  fs.writeFileSync(file('replayed-c.img'), webC);
  Check('the recorded removal', webRemoval, NativeRun(recorded, file('replayed-c.img')));
  assert.ok(Buffer.compare(Buffer.from(engine.image('C')), fs.readFileSync(file('replayed-c.img'))) === 0,
            'the recorded removal: the C: images differ');
  assert.match(engine.recording(), /!insert A: "?\$QVPC_MEDIA\/bootmoat\.img"?\n/);

  // Keys typed together: the first is the one waited for, the next typed ahead, and so recorded.
  // A stopped run ends at once, its programs abandoned.
  const stopping = engine.start({ drives: { A: quorvane, C: fresh }, realTime: false });
  await engine.nextWait();
  engine.key(engine.keyWord('I'));
  engine.key(engine.keyWord('Esc'));
  await engine.nextWait();
  assert.match(engine.recording(), /\nI !ahead Esc\n/);
  engine.stop();
  const stopped = await stopping.ended;
  assert.strictEqual(stopped.ended, 'stopped');
  assert.ok(stopped.programs.includes('QVCOPY.EXE was still running when the run ended'),
            stopped.programs);
  assert.deepStrictEqual(stopped.drives, ['Nothing changed on C:.']);

  // A wait deep inside a DOS call: A: is empty, DOS asks "Abort, Retry, Fail?", the disk goes in
  // meanwhile and Retry starts INSTALL from it.
  const prompted = engine.start({ drives: { A: null, C: fresh }, realTime: false });
  await engine.nextWait();
  assert.match(engine.screenText(), /Not ready error reading drive A/);
  assert.strictEqual(engine.insert('A', quorvane, 'the Quorvane disk'), '');
  engine.key(engine.keyWord('r'));
  await engine.nextWait();
  assert.match(engine.screenText(), /Installation Program/);
  engine.stop();
  const retried = await prompted.ended;
  assert.deepStrictEqual(retried.programs.slice(0, 3), [
    'put the Quorvane disk into A:', 'critical error on A: drive not ready, answered retry',
    'started A:INSTALL.EXE']);
}

// A run that stalls leaves node nothing to wait for, and node would end as if all went well.
process.exitCode = 1;
process.on('exit', (code) => {
  if (code !== 0) console.error('web engine: the test did not finish (files in ' + work + ')');
});
Main().then(() => {
  process.exitCode = 0;
  fs.rmSync(work, { recursive: true, force: true });
  console.log('web engine: installation, removal and recording as the native run');
}).catch((e) => {
  console.error(e.stack || e);
  console.error('(the files are in ' + work + ')');
  process.exit(1);
});

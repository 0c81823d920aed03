// node bench/wasm_installation_bench.js SITE [RUNS]: a whole scripted installation from A:INSTALL
// inside the web module (SITE: build/web), as BM_InstallOnto144/1 makes it natively: A: the
// program disk's image, C: a blank 1.44 MB image, the Bootmoat disk put in at the end, the PC's
// own clock (no real-time waits). Prints the time of one installation (mean and best of RUNS, from
// setting up the run to its end) and the module's size, plain and gzipped.
'use strict';
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');

const site = path.resolve(process.argv[2] || 'build/web');
const runs = Number(process.argv[3] || 30);
const { QvpcEngine } = require(path.join(site, 'engine.js'));

const kInstall = 'I Enter Enter Enter Space Enter Enter Enter !insert A: $QVPC_MEDIA/bootmoat Space';

async function Main() {
  const engine = await QvpcEngine.load({ dir: site });
  const quorvane = engine.media('quorvane');
  // A blank 1.44 MB floppy image as C:, as the native benchmark has it: the Bootmoat disk with
  // its file taken away (both FATs empty, the root holding only the label).
  const blank = engine.media('bootmoat');
  for (const fat of [1, 10]) {
    blank.fill(0, 512 * fat, 512 * (fat + 9));
    blank.set([0xF0, 0xFF, 0xFF], 512 * fat);
  }
  blank.fill(0, 512 * 19 + 32);
  if (engine.check(blank)) throw new Error('the blank disk: ' + engine.check(blank));
  const times = [];
  for (let i = 0; i < runs + 3; ++i) {
    const run = engine.start({ drives: { A: quorvane, C: blank }, realTime: false, keys: kInstall,
                               record: false });
    const summary = await run.ended;
    const ms = summary.ms;  // from setting up the PC to its end, without the summary's snapshots
    if (summary.exit !== 0 || !summary.programs.includes('QVCOPY.EXE ended with return code 131'))
      throw new Error('the installation did not finish: ' + JSON.stringify(summary));
    if (i >= 3) times.push(ms);  // the first runs warm the engine up
  }
  times.sort((a, b) => a - b);
  const mean = times.reduce((a, b) => a + b, 0) / times.length;
  const wasm = fs.readFileSync(path.join(site, 'qvpc.wasm'));
  console.log(`wasm installation onto a 1.44 MB image: mean ${mean.toFixed(2)} ms, best ` +
              `${times[0].toFixed(2)} ms, median ${times[times.length >> 1].toFixed(2)} ms ` +
              `(${runs} runs; natively: BM_InstallOnto144/1)`);
  console.log(`qvpc.wasm: ${wasm.length} bytes, ${zlib.gzipSync(wasm, { level: 9 }).length} gzipped`);
}

Main().catch((e) => {
  console.error(e.stack || e);
  process.exit(1);
});

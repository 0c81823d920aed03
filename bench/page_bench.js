// The page's figures in headless Chromium (`make bench-web`): how soon the first screen is drawn
// after the page starts loading, a scripted installation inside the page against the same key
// script run natively by qvpc, and the sizes of what a host serves. Best of several runs each.
'use strict';

const { execFileSync } = require('child_process');
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');
const h = require('../web/test/harness');

const kRuns = 5;

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

h.withPage(async ({ config, scratch, server, browser }) => {
  const script = fs.readFileSync(path.join(h.kSource, 'examples', 'fresh-install.keys'), 'utf8');
  const firstScreenAt = async (page) => {
    await page.goto(`${server.url}?clock=virtual`);
    await page.waitForFunction(() => window.qvpcPage && window.qvpcPage.firstScreenAt > 0);
    return page.evaluate(() => window.qvpcPage.firstScreenAt);
  };
  // A first visit: a browser context of its own, nothing kept, nothing cached.
  const firstVisit = [];
  for (let i = 0; i < kRuns; ++i) {
    const context = await browser.createBrowserContext();
    firstVisit.push(await firstScreenAt(await context.newPage()));
    await context.close();
  }
  // Coming back: the page loaded again after an installation, its hard disks kept.
  const page = await browser.newPage();
  await firstScreenAt(page);
  await page.evaluate(async (keys) => {
    await window.qvpcPage.start({ keys });
    await window.qvpcPage.run.ended;
    await window.qvpcPage.saving;
  }, script);
  const returning = [];
  for (let i = 0; i < kRuns; ++i) returning.push(await firstScreenAt(page));

  // The installation inside the page: the engine's run from start to end, on a blank 4 MB C:.
  const inPage = [];
  for (let i = 0; i < kRuns; ++i) {
    inPage.push(await page.evaluate(async (keys) => {
      const p = window.qvpcPage;
      await p.stopRun();
      const engine = p.engine;
      const drives = { A: engine.media('quorvane'), C: engine.blankHardDisk(4 * 1024 * 1024) };
      const t0 = performance.now();
      const run = engine.start({ drives, realTime: false, keys });
      const summary = await run.ended;
      const t1 = performance.now();
      if (summary.exit !== 0) throw new Error(`the installation ended with ${summary.exit}`);
      return t1 - t0;
    }, script));
  }

  // Natively: the same key script by the release qvpc, the whole process.
  const native = [];
  const cImage = path.join(scratch, 'c.img');
  const blank = Buffer.from(await page.evaluate(() => {
    const bytes = window.qvpcPage.engine.blankHardDisk(4 * 1024 * 1024);
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return btoa(text);
  }), 'base64');
  for (let i = 0; i < kRuns; ++i) {
    fs.writeFileSync(cImage, blank);
    const t0 = process.hrtime.bigint();
    execFileSync(config.qvpc, ['run', '--drive', `A:${path.join(config.webDir, 'quorvane.img')}`, '--drive', `C:${cImage}`,
                               '--keys', path.join(h.kSource, 'examples', 'fresh-install.keys'), 'A:INSTALL'],
                 { stdio: 'ignore' });
    native.push(Number(process.hrtime.bigint() - t0) / 1e6);
  }

  const wasm = fs.readFileSync(path.join(config.webDir, 'qvpc.wasm'));
  const served = fs.readdirSync(config.webDir).map((name) => [name, fs.statSync(path.join(config.webDir, name)).size]);
  const fmt = (ms) => `${ms.toFixed(1)} ms`;
  console.log(`first screen drawn after the page started loading (goal 300 ms): first visit median ${fmt(median(firstVisit))}, best ${fmt(Math.min(...firstVisit))}; coming back (C: and D: read from the browser's storage) median ${fmt(median(returning))}, best ${fmt(Math.min(...returning))}`);
  console.log(`installation (examples/fresh-install.keys) in the page: best ${fmt(Math.min(...inPage))}, median ${fmt(median(inPage))}`);
  console.log(`the same natively (qvpc run, the whole process): best ${fmt(Math.min(...native))}, median ${fmt(median(native))}`);
  console.log(`page / native: ${(Math.min(...inPage) / Math.min(...native)).toFixed(2)} (goal 3 or less)`);
  console.log(`qvpc.wasm: ${wasm.length} bytes, ${zlib.gzipSync(wasm, { level: 9 }).length} gzipped (goal 1 MB, 300 KB gzipped)`);
  console.log(`build/web: ${served.map(([n, s]) => `${n} ${s}`).join(', ')}`);
});

// A whole installation typed into the page in headless Chromium, as a person does it: keys on the
// keyboard, the Bootmoat disk from A:'s disk menu, C: downloaded at the end. The canvas at the main
// menu, the path screen and the end must be the pictures `qvpc run --png` draws of the same screens,
// pixel for pixel; the downloaded C: must be what the native run leaves, hold the installation for
// mtools and pass fsck.fat -n; and the key script the page records, replayed by the command line
// the page gives with it on qvpc's own media, must end on the same last screen and the same C:.
// The page's floppies are qvpc's media to the byte, so the native runs take A: from there.
'use strict';

const assert = require('assert');
const fs = require('fs');
const path = require('path');
const h = require('./harness');

// The road of h.typeInstallation natively, with pictures of the screens compared.
const kNativeScript = `
!dump menu
I
Enter
!dump path
Enter Enter Space Enter Enter Enter
!insert A: $QVPC_MEDIA/bootmoat.img
Space
`;

h.withPage(async ({ config, scratch, server, browser }) => {
  const downloads = path.join(scratch, 'downloads');
  fs.mkdirSync(downloads);
  const page = await h.openPage(browser, `${server.url}?clock=virtual&blink=off`, downloads);
  const pictures = {};

  await h.screenWaits(page, 'Install Program on Hard-Drive');
  pictures.menu = await h.canvasPixels(page);
  // The hard disks this run starts from, for the native runs.
  await page.click('#download-start');
  const cStart = await h.downloaded(downloads, 'c-start.img');
  const dStart = await h.downloaded(downloads, 'd-start.img');

  await h.typeInstallation(page, async () => {
    pictures.path = await h.canvasPixels(page);
  });
  await h.screenShows(page, 'Bootmoat stand-in');
  pictures.end = await h.canvasPixels(page);
  const pageScreen = await page.evaluate(() => window.qvpcPage.engine.screenText());
  const summary = await page.$eval('#summary-text', (e) => e.textContent);
  assert.match(summary, /ended with return code 0/);
  assert.match(summary, /QVMAIN/);

  await page.click('[data-download="C"]');
  const cPage = await h.downloaded(downloads, 'c.img');
  await page.click('#record');
  const recording = (await h.downloaded(downloads, 'run.keys')).toString();

  // Natively: the same screens as pictures, and the C: the same road leaves.
  const native = path.join(scratch, 'native');
  fs.mkdirSync(native);
  fs.writeFileSync(path.join(native, 'road.keys'), kNativeScript);
  fs.writeFileSync(path.join(native, 'c.img'), cStart);
  fs.writeFileSync(path.join(native, 'd.img'), dStart);
  const env = { QVPC_MEDIA: config.mediaDir };
  const drives = ['--drive', `A:${path.join(config.mediaDir, 'quorvane.img')}`, '--drive', 'B:empty',
                  '--drive', 'C:c.img', '--drive', 'D:d.img'];
  const road = h.qvpc(config, ['run', ...drives, '--keys', 'road.keys', '--png', 'end.png', '--screen', 'end.screen', 'A:INSTALL'], native, env);
  assert.strictEqual(road.status, 0, road.out);
  for (const name of ['menu', 'path', 'end']) {
    const png = h.decodePng(fs.readFileSync(path.join(native, `${name}.png`)));
    const differing = h.differingPixels(pictures[name], png);
    console.log(`${name}: ${png.width}x${png.height}, ${differing} pixels differ`);
    assert.strictEqual(differing, 0, `the canvas at the ${name} screen is not qvpc's picture`);
  }
  assert.strictEqual(pageScreen, fs.readFileSync(path.join(native, 'end.screen'), 'utf8'));
  assert.ok(cPage.equals(fs.readFileSync(path.join(native, 'c.img'))), 'the downloaded C: is not the native run\'s');

  // The downloaded C: as mtools and fsck.fat see it.
  const cFile = path.join(scratch, 'c.img');
  fs.writeFileSync(cFile, cPage);
  const { listing, fsck } = h.checkImage(cFile);
  console.log(listing);
  for (const name of ['Directory for ::/QVMAIN', 'QV       EXE', 'QVMAIN   EXE', 'QVPROF', 'QVUSERS  DBF',
                      'AUTOEXEC BAT', 'AUTOEXEC QV', 'BMDRVR   SYS']) {
    assert.ok(listing.includes(name), `mdir shows no ${name}`);
  }
  console.log(fsck.out);
  assert.strictEqual(fsck.status, 0, fsck.out);

  // The page's recording, replayed natively by the command line in its header (MEDIA: qvpc's
  // media) on the hard disks the page started from.
  const replay = path.join(scratch, 'replay');
  fs.mkdirSync(replay);
  fs.writeFileSync(path.join(replay, 'run.keys'), recording);
  fs.writeFileSync(path.join(replay, 'c-start.img'), cStart);
  fs.writeFileSync(path.join(replay, 'd-start.img'), dStart);
  const command = recording.match(/^#\s+qvpc (run .*)$/m);
  assert.ok(command, `no qvpc command line in the recording:\n${recording}`);
  const replayArgs = command[1].split(/\s+/).map((a) => a.replace(/^(A:)MEDIA\//, `$1${config.mediaDir}/`));
  assert.deepStrictEqual(replayArgs.slice(0, 3), ['run', '--drive', `A:${config.mediaDir}/quorvane.img`]);
  const again = h.qvpc(config, [...replayArgs.slice(0, -1), '--screen', 'end.screen', replayArgs.at(-1)], replay, env);
  assert.strictEqual(again.status, 0, again.out);
  assert.strictEqual(fs.readFileSync(path.join(replay, 'end.screen'), 'utf8'), pageScreen);
  assert.ok(fs.readFileSync(path.join(replay, 'c-start.img')).equals(cPage), 'the replayed C: is not the page\'s');
  assert.ok(fs.readFileSync(path.join(replay, 'd-start.img')).equals(dStart), 'the replay changed D:');
});

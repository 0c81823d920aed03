// The page's disks: a key script played in the page installs onto C:, which is still there after a
// restart (two clicks start one run) and after the page is loaded again (the browser's storage),
// until "Start afresh"; a blank or uploaded hard disk chosen from C:'s menu restarts the PC with
// it; an uploaded floppy image goes into its drive and comes back whole, a file that is not a FAT
// disk is refused with the reason.
'use strict';

const assert = require('assert');
const { execFileSync } = require('child_process');
const fs = require('fs');
const path = require('path');
const h = require('./harness');

async function downloadC(page, downloads, name) {
  fs.rmSync(path.join(downloads, 'c.img'), { force: true });
  await page.click('[data-download="C"]');
  const file = path.join(downloads, name);
  fs.writeFileSync(file, await h.downloaded(downloads, 'c.img'));
  return h.checkImage(file).listing;
}

async function reload(page) {
  await page.reload();
  await page.waitForFunction(() => window.qvpcPage && window.qvpcPage.firstScreenAt > 0);
  await h.screenWaits(page, 'Install Program on Hard-Drive');
}

async function chooseFile(page, select, value, file) {
  const [chooser] = await Promise.all([page.waitForFileChooser(), select ? page.select(select, value) : page.click(value)]);
  await chooser.accept([file]);
}

h.withPage(async ({ scratch, server, browser }) => {
  const downloads = path.join(scratch, 'downloads');
  fs.mkdirSync(downloads);
  const page = await h.openPage(browser, `${server.url}?clock=virtual`, downloads);
  page.on('dialog', (dialog) => dialog.accept());
  await h.screenWaits(page, 'Install Program on Hard-Drive');

  // A key script played in the page: the README's installation.
  await chooseFile(page, null, '#play', path.join(h.kSource, 'examples', 'fresh-install.keys'));
  await page.waitForSelector('#summary:not([hidden])');
  assert.match(await page.$eval('#summary-text', (e) => e.textContent), /ended with return code 0/);
  assert.match(await downloadC(page, downloads, 'played.img'), /QVMAIN/);

  // Restart, clicked twice at once, starts one run again: the main menu, no error.
  await page.click('#restart');
  await page.click('#restart');
  await h.screenWaits(page, 'Install Program on Hard-Drive');
  await page.waitForFunction(() => window.qvpcPage.engine.waiting);
  assert.strictEqual(await page.$eval('#status', (e) => e.className), '');
  assert.strictEqual(await page.$eval('#summary', (e) => e.hidden), true);

  // Kept across a reload, until started afresh.
  await reload(page);
  assert.match(await downloadC(page, downloads, 'reloaded.img'), /QVMAIN/);
  await page.click('#afresh');
  await page.waitForFunction(() => document.querySelector('#status').textContent.includes('afresh'));
  assert.doesNotMatch(await downloadC(page, downloads, 'afresh.img'), /QVMAIN/);
  await reload(page);
  assert.doesNotMatch(await downloadC(page, downloads, 'afresh-reloaded.img'), /QVMAIN/);

  // A hard disk changed from its menu restarts the PC with it: a new blank C:, then an uploaded
  // image in C:, which comes back whole.
  await page.select('#drive-C', 'blank');
  await page.waitForFunction(() => document.querySelector('#status').textContent.includes('new blank hard disk'));
  assert.doesNotMatch(await downloadC(page, downloads, 'blank.img'), /AUTOEXEC/);
  const hard = path.join(scratch, 'hard.img');
  execFileSync('mkfs.fat', ['-C', '-n', 'HARD', hard, '4096'], { stdio: 'ignore' });
  execFileSync('mcopy', ['-i', hard, path.join(h.kSource, 'README.md'), '::README.TXT']);
  await chooseFile(page, '#drive-C', 'upload', hard);
  await page.waitForFunction(() => document.querySelector('#status').textContent === 'C: is hard.img.');
  await h.screenWaits(page, 'Install Program on Hard-Drive');
  fs.rmSync(path.join(downloads, 'c.img'));
  await page.click('[data-download="C"]');
  assert.ok((await h.downloaded(downloads, 'c.img')).equals(fs.readFileSync(hard)), 'C: is not the uploaded image');

  // An uploaded floppy in B:, and a file that is no disk.
  const floppy = path.join(scratch, 'mine.img');
  execFileSync('mkfs.fat', ['-C', '-n', 'MINE', floppy, '720'], { stdio: 'ignore' });
  execFileSync('mcopy', ['-i', floppy, path.join(h.kSource, 'README.md'), '::README.TXT']);
  await chooseFile(page, '#drive-B', 'upload', floppy);
  await page.waitForFunction(() => document.querySelector('#drive-B').selectedOptions[0].textContent === 'mine.img');
  await page.click('[data-download="B"]');
  assert.ok((await h.downloaded(downloads, 'b.img')).equals(fs.readFileSync(floppy)), 'B: is not the uploaded image');

  const junk = path.join(scratch, 'junk.img');
  fs.writeFileSync(junk, Buffer.alloc(4096, 0x41));
  await chooseFile(page, '#drive-A', 'upload', junk);
  await page.waitForFunction(() => document.querySelector('#status').classList.contains('error'));
  assert.match(await page.$eval('#status', (e) => e.textContent), /^junk\.img: ./);
  assert.strictEqual(await page.$eval('#drive-A', (e) => e.value), 'quorvane');
});

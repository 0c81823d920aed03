// The page around the PC: the screen on a canvas, the keyboard and the on-screen keys, a disk menu
// per drive, the speaker, the hard disks kept in the browser, key scripts recorded and played, and
// the end of a run told. The PC itself is the engine (engine.js over the WebAssembly module).
//
// URL options, for tests and benchmarks: clock=virtual runs the PC on its fixed virtual clock, as
// `qvpc run --keys` does (tones and waits take no time, stamps are the same on every run);
// blink=off draws the screen with the cursor and blinking text shown, as `qvpc run --png` does.

import { keyFromEvent, combined } from './keys.js';
import { Speaker } from './audio.js';
import { DiskStore } from './storage.js';

const kParams = new URLSearchParams(location.search);
const kRealTime = kParams.get('clock') !== 'virtual';
const kBlink = kParams.get('blink') !== 'off';

const kFloppyDrives = ['A', 'B'];
const kHardDrives = ['C', 'D'];
const kBuiltIn = {
  quorvane: { label: 'the Quorvane disk', name: '$QVPC_MEDIA/quorvane.img' },
  bootmoat: { label: 'the Bootmoat disk', name: '$QVPC_MEDIA/bootmoat.img' },
};
const kCommand = 'A:INSTALL';
const kVgaFrameHz = 70;
const kSaveDelayMs = 2000;
// A floppy dropped on the page without aiming at a drive goes into A: up to the largest floppy
// (2.88 MB); a larger image becomes C:.
const kLargestFloppy = 2949120;

const $ = (selector) => document.querySelector(selector);

// Small settings in localStorage, which a browser may refuse (then they last one visit).
function remembered(key) {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

function remember(key, value) {
  try {
    localStorage.setItem(key, value);
  } catch {
    // not kept
  }
}

class Page {
  constructor(engine, store) {
    this.engine = engine;
    this.store = store;
    this.speaker = new Speaker(remembered('qvpc.muted') === '1');
    this.canvas = $('#screen');
    this.context2d = this.canvas.getContext('2d');
    this.keyboard = $('#keyboard');
    this.floppies = { A: 'quorvane', B: 'none' }; // a built-in name, 'none' or 'upload:N'
    this.uploads = []; // floppy images uploaded in this visit: { name, bytes }
    this.hard = { C: null, D: null }; // { bytes, name } or null for no disk
    this.runStart = {}; // the hard disks as the running (or last) run started
    this.runStartFloppies = {}; // and the floppies' choices
    this.run = null;
    this.stopping = false;
    this.latched = '';
    this.dirty = true;
    this.phase = -1;
    this.firstScreenAt = 0;
    this.saveTimer = 0;
    this.changed = false; // the PC may have written to a hard disk since the last save
    this.saving = Promise.resolve();
    this.uploadTarget = '';
    this.queue = Promise.resolve();
  }

  // ---- The run ----

  // Runs `work` when the page's earlier changes of the PC (a restart, a new hard disk) are done,
  // so that two clicks never start two runs or change a disk under a starting one.
  exclusive(work) {
    const next = this.queue.then(work);
    this.queue = next.catch(() => {});
    return next;
  }

  // A new run of A:INSTALL with the Quorvane disk in A: (and `keys` played first).
  start(options) {
    return this.exclusive(() => this.startNow(options));
  }

  async startNow({ keys } = {}) {
    await this.stopRun();
    this.floppies.A = 'quorvane';
    $('#summary').hidden = true;
    const drives = {};
    const names = {};
    this.runStartFloppies = { ...this.floppies };
    for (const letter of kFloppyDrives) {
      const disk = this.floppyDisk(this.floppies[letter]);
      drives[letter] = disk ? disk.bytes : null;
      if (disk) names[letter] = disk.name;
    }
    for (const letter of kHardDrives) {
      const disk = this.hard[letter];
      this.runStart[letter] = disk ? disk.bytes : null;
      if (disk) drives[letter] = disk.bytes; // the engine works on a copy of its own
    }
    this.showDrives();
    $('#replay-command').textContent = this.replayCommand();
    let run;
    try {
      run = this.engine.start({ drives, names, command: kCommand, realTime: kRealTime, keys, record: true });
    } catch (error) {
      this.say(`The PC did not start: ${error.message} ("Start afresh" forgets the hard disks kept here)`, true);
      return;
    }
    this.run = run;
    this.dirty = true;
    if (keys) this.saveSoon();
    this.say(keys ? 'Playing the key script.' : '');
    run.ended.then((summary) => this.ended(run, summary));
  }

  // Ends the running run, if one runs, and takes its hard disks back.
  async stopRun() {
    if (!this.run) return;
    const run = this.run;
    if (this.engine.running) {
      this.stopping = true;
      this.engine.stop();
      await run.ended;
      this.stopping = false;
    }
    this.takeHardDisks();
    this.run = null;
  }

  takeHardDisks() {
    for (const letter of kHardDrives) {
      if (!this.hard[letter]) continue;
      const bytes = this.engine.image(letter);
      if (bytes) this.hard[letter] = { ...this.hard[letter], bytes };
    }
  }

  ended(run, summary) {
    if (run !== this.run || this.stopping) return;
    this.takeHardDisks();
    this.saveNow();
    const lines = [];
    if (summary.ended === 'exit') lines.push(`${kCommand} ended with return code ${summary.exit}.`);
    else lines.push(`The run stopped: ${summary.error || summary.ended}.`);
    lines.push('', ...summary.programs, '', ...summary.drives);
    $('#summary-text').textContent = lines.join('\n');
    $('#summary').hidden = false;
    this.dirty = true;
  }

  // ---- Disks ----

  floppyDisk(choice) {
    if (kBuiltIn[choice]) return { bytes: this.engine.media(choice), name: kBuiltIn[choice].name };
    const m = /^upload:(\d+)$/.exec(choice);
    if (!m) return null;
    const upload = this.uploads[Number(m[1])];
    return { bytes: upload.bytes.slice(), name: upload.name };
  }

  chooseFloppy(letter, choice) {
    if (choice === 'upload') return this.askUpload(letter);
    const disk = this.floppyDisk(choice);
    if (this.engine.running) {
      const error = disk ? this.engine.insert(letter, disk.bytes, disk.name) : this.engine.eject(letter);
      if (error) {
        this.say(`${letter}: ${error}`, true);
        this.showDrives();
        return;
      }
    }
    this.floppies[letter] = choice;
    this.say(disk ? `${letter}: now holds ${this.floppyLabel(choice)}.` : `${letter}: is empty.`);
    this.showDrives();
  }

  async chooseHard(letter, choice) {
    if (choice === 'kept') return;
    if (choice === 'upload') return this.askUpload(letter);
    const what = choice === 'blank' ? 'a new blank hard disk' : 'no disk';
    if (this.hard[letter] && !confirm(`Restart with ${what} in ${letter}:? What is on ${letter}: now is lost unless you download it first.`)) {
      this.showDrives();
      return;
    }
    await this.restartWith(letter, () =>
      choice === 'blank' ? { bytes: this.engine.blankHardDisk(), name: `${letter.toLowerCase()}.img` } : null);
    this.say(`The PC started again with ${what} in ${letter}:.`);
  }

  askUpload(letter) {
    this.uploadTarget = letter;
    this.showDrives(); // the menu goes back to the disk in the drive until a file is chosen
    $('#upload').value = '';
    $('#upload').click();
  }

  async putImage(letter, file) {
    const bytes = new Uint8Array(await file.arrayBuffer());
    const fault = this.engine.check(bytes);
    if (fault) {
      this.say(`${file.name}: ${fault}`, true);
      return;
    }
    if (kFloppyDrives.includes(letter)) {
      this.uploads.push({ name: file.name, bytes });
      this.chooseFloppy(letter, `upload:${this.uploads.length - 1}`);
      return;
    }
    await this.restartWith(letter, () => ({ bytes, name: file.name }));
    this.say(`${letter}: is ${file.name}.`);
  }

  // Ends the run, puts the hard disk `disk()` gives (null for none) in `letter`, keeps the disks
  // and starts the PC again.
  restartWith(letter, disk) {
    return this.exclusive(async () => {
      await this.stopRun();
      this.hard[letter] = disk();
      await this.saveNow();
      await this.startNow();
    });
  }

  floppyLabel(choice) {
    if (kBuiltIn[choice]) return kBuiltIn[choice].label;
    const m = /^upload:(\d+)$/.exec(choice);
    return m ? this.uploads[Number(m[1])].name : 'no disk';
  }

  showDrives() {
    for (const letter of kFloppyDrives) {
      const select = $(`#drive-${letter}`);
      for (const option of [...select.options]) if (option.value.startsWith('upload:')) option.remove();
      this.uploads.forEach((upload, i) => {
        const option = new Option(upload.name, `upload:${i}`);
        select.insertBefore(option, select.querySelector('option[value="upload"]'));
      });
      select.value = this.floppies[letter];
    }
    for (const letter of kHardDrives) {
      const select = $(`#drive-${letter}`);
      const kept = select.querySelector('option[value="kept"]');
      kept.hidden = !this.hard[letter];
      kept.textContent = this.hard[letter] ? this.hard[letter].name : '';
      select.value = this.hard[letter] ? 'kept' : 'none';
    }
  }

  imageOf(letter) {
    if (this.run) return this.engine.image(letter);
    if (kHardDrives.includes(letter)) return this.hard[letter] ? this.hard[letter].bytes : null;
    const disk = this.floppyDisk(this.floppies[letter]);
    return disk ? disk.bytes : null;
  }

  // ---- Keeping the hard disks ----

  // After the PC has had keys (and so may have written to its disks): a save once it has been
  // quiet for a moment.
  saveSoon() {
    this.changed = true;
    clearTimeout(this.saveTimer);
    this.saveTimer = setTimeout(() => this.saveIfChanged(), kSaveDelayMs);
  }

  saveIfChanged() {
    return this.changed ? this.saveNow() : this.saving;
  }

  saveNow() {
    clearTimeout(this.saveTimer);
    this.changed = false;
    const records = {};
    for (const letter of kHardDrives) {
      const disk = this.hard[letter];
      const bytes = disk && (this.run ? this.engine.image(letter) : disk.bytes);
      records[letter] = disk ? { bytes: bytes || disk.bytes, name: disk.name } : { none: true };
    }
    this.saving = this.saving
      .then(() => this.store.save(records))
      .catch((error) => this.say(`The hard disks are not kept in this browser: ${error.message}`, true));
    return this.saving;
  }

  async afresh() {
    if (!confirm('Forget the hard disks kept in this browser and start with fresh ones?')) return;
    await this.exclusive(async () => {
      await this.stopRun();
      try {
        await this.store.forget(kHardDrives);
      } catch (error) {
        this.say(`The browser did not forget the disks: ${error.message}`, true);
      }
      this.hard = this.freshHardDisks();
      this.uploads = [];
      this.floppies = { A: 'quorvane', B: 'none' };
      await this.saveNow();
      await this.startNow();
    });
    this.say('Started afresh: C: holds only AUTOEXEC.BAT, D: is blank.');
  }

  // A new visitor's hard disks, as the demo's: C: with a small AUTOEXEC.BAT (which the
  // installation keeps as AUTOEXEC.QV and the removal puts back), D: blank.
  freshHardDisk(letter) {
    const bytes = this.engine.blankHardDisk(undefined, { autoexec: letter === 'C' });
    return { bytes, name: `${letter.toLowerCase()}.img` };
  }

  freshHardDisks() {
    return { C: this.freshHardDisk('C'), D: this.freshHardDisk('D') };
  }

  // The hard disks kept from an earlier visit; a fresh one for a drive with nothing kept.
  async loadHardDisks(kept) {
    this.hard = {};
    for (const letter of kHardDrives) {
      const record = kept[letter];
      if (record && record.none) this.hard[letter] = null;
      else if (record && record.bytes) this.hard[letter] = record;
      else this.hard[letter] = this.freshHardDisk(letter);
    }
  }

  // ---- Keys ----

  exists = (name) => this.engine.keyWord(name) !== null;

  type(key) {
    if (!key) return;
    const word = key.name ? this.engine.keyWord(key.name) : this.engine.charWord(key.text);
    if (word === null || word === undefined) return;
    this.engine.key(word);
    this.saveSoon();
  }

  latch(modifier) {
    this.latched = this.latched === modifier ? '' : modifier;
    for (const button of document.querySelectorAll('[data-modifier]')) {
      button.setAttribute('aria-pressed', String(button.dataset.modifier === this.latched));
    }
  }

  unlatch() {
    if (this.latched) this.latch(this.latched);
  }

  // Whether a key event on `target` is for the PC rather than for a control of the page.
  forThePc(target) {
    return target === document.body || target === this.keyboard || target === this.canvas ||
        target === document.documentElement || (target.closest && target.closest('#key-row'));
  }

  onKeyDown(event) {
    if (!this.forThePc(event.target) || event.isComposing) return;
    const key = keyFromEvent(event, this.exists, this.latched);
    const browserKey = /^(F\d+|Tab|Escape|Backspace|Enter|Arrow|Page|Home|End)/.test(event.key);
    if (!key && !browserKey) return; // a modifier alone, or a phone's key, which `input` brings
    event.preventDefault();
    this.speaker.wake();
    if (key && this.latched) this.unlatch();
    this.type(key);
  }

  // What a phone keyboard typed into the hidden text area.
  onInput(event) {
    if (event.isComposing) return;
    if (event.inputType === 'deleteContentBackward') this.type({ name: 'Backspace' });
    else if (event.inputType === 'insertLineBreak') this.type({ name: 'Enter' });
    else if (event.data) this.typeText(event.data);
    this.keyboard.value = ' '; // something for the next Backspace to take away
  }

  typeText(text) {
    for (const ch of text.replace(/\r\n?/g, '\n')) {
      if (ch === '\n') this.type({ name: 'Enter' });
      else this.type(keyFromEvent({ key: ch, code: '' }, this.exists, this.latched));
      this.unlatch();
    }
  }

  pressButton(button) {
    this.speaker.wake();
    if (button.dataset.modifier) return this.latch(button.dataset.modifier);
    this.type(combined(button.dataset.key, this.latched, this.exists));
    this.unlatch();
  }

  focusPc() {
    this.keyboard.focus({ preventScroll: true });
  }

  // ---- Screen ----

  draw(now) {
    const frame = Math.floor((now * kVgaFrameHz) / 1000);
    const phase = kBlink ? (frame >> 3) & 3 : 0; // the cursor's 16 frames and the text's 32
    if (this.run && (this.dirty || phase !== this.phase)) {
      const picture = kBlink ? this.engine.render(phase * 8) : this.engine.render();
      if (this.canvas.width !== picture.width || this.canvas.height !== picture.height) {
        this.canvas.width = picture.width;
        this.canvas.height = picture.height;
        this.fit();
      }
      this.context2d.putImageData(new ImageData(picture.rgba, picture.width, picture.height), 0, 0);
      if (!this.firstScreenAt) {
        this.firstScreenAt = performance.now();
        performance.mark('qvpc-first-screen');
      }
      this.dirty = false;
      this.phase = phase;
    }
    requestAnimationFrame((t) => this.draw(t));
  }

  // Whole device pixels per PC pixel where the window has room; a smaller window gets the
  // picture scaled down to fit.
  fit() {
    const ratio = window.devicePixelRatio || 1;
    const box = $('#screen-box');
    const roomW = box.clientWidth * ratio;
    const roomH = Math.max(200, window.innerHeight - 150) * ratio;
    let scale = Math.min(roomW / this.canvas.width, roomH / this.canvas.height);
    if (scale >= 1) scale = Math.floor(scale);
    // Whole pixels stay crisp; a picture made smaller is smoothed, or its patterns shimmer.
    this.canvas.style.imageRendering = scale >= 1 ? 'pixelated' : 'auto';
    this.canvas.style.width = `${(this.canvas.width * scale) / ratio}px`;
    this.canvas.style.height = `${(this.canvas.height * scale) / ratio}px`;
  }

  // ---- Downloads ----

  download(name, data, type = 'application/octet-stream') {
    const url = URL.createObjectURL(new Blob([data], { type }));
    const a = document.createElement('a');
    a.href = url;
    a.download = name;
    document.body.append(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  }

  // The qvpc command line that replays this run's key script on the disks it started from.
  replayCommand() {
    const parts = ['qvpc run'];
    for (const letter of kFloppyDrives) {
      const choice = this.runStartFloppies[letter];
      const disk = kBuiltIn[choice] ? kBuiltIn[choice].name.replace('$QVPC_MEDIA', 'MEDIA') : this.floppyLabel(choice);
      parts.push(`--drive ${letter}:${choice === 'none' ? 'empty' : disk}`);
    }
    for (const letter of kHardDrives) {
      if (this.runStart[letter]) parts.push(`--drive ${letter}:${letter.toLowerCase()}-start.img`);
    }
    parts.push('--keys run.keys', kCommand);
    return parts.join(' ');
  }

  downloadRecording() {
    if (!this.run) return this.say('Nothing has run yet.', true);
    const header = [
      '# A run of the qvpc page, recorded as a key script. Replay it with qvpc, where MEDIA is',
      "# qvpc's media folder (build/release/media in a checkout) and the hard disks are the ones",
      '# the page gives as "C: and D: as this run started":',
      `#   ${this.replayCommand()}`,
      '',
    ].join('\n');
    this.download('run.keys', header + this.engine.recording(), 'text/plain');
  }

  downloadStart() {
    let any = false;
    for (const letter of kHardDrives) {
      if (!this.runStart[letter]) continue;
      this.download(`${letter.toLowerCase()}-start.img`, this.runStart[letter]);
      any = true;
    }
    if (!any) this.say('The run started without hard disks.', true);
  }

  async playScript(file) {
    const text = await file.text();
    await this.start({ keys: text });
  }

  // ---- Wiring ----

  say(text, isError = false) {
    const status = $('#status');
    status.textContent = text;
    status.classList.toggle('error', isError);
  }

  wire() {
    window.addEventListener('keydown', (e) => this.onKeyDown(e));
    this.keyboard.addEventListener('input', (e) => this.onInput(e));
    this.keyboard.addEventListener('compositionend', (e) => {
      this.typeText(e.data || '');
      this.keyboard.value = ' ';
    });
    document.addEventListener('paste', (e) => {
      if (!this.forThePc(e.target)) return;
      e.preventDefault();
      this.typeText((e.clipboardData.getData('text') || '').slice(0, 1000));
    });
    this.keyboard.addEventListener('focus', () => $('#screen-box').classList.add('focused'));
    this.keyboard.addEventListener('blur', () => $('#screen-box').classList.remove('focused'));
    this.canvas.addEventListener('pointerdown', (e) => {
      e.preventDefault();
      this.speaker.wake();
      this.focusPc();
    });
    for (const button of document.querySelectorAll('#key-row button')) {
      button.addEventListener('pointerdown', (e) => e.preventDefault()); // keep the PC's focus
      button.addEventListener('click', () => this.pressButton(button));
    }
    for (const letter of kFloppyDrives) {
      $(`#drive-${letter}`).addEventListener('change', (e) => {
        this.chooseFloppy(letter, e.target.value);
        if (e.target.value !== 'upload') this.focusPc();
      });
    }
    for (const letter of kHardDrives) {
      $(`#drive-${letter}`).addEventListener('change', (e) => this.chooseHard(letter, e.target.value));
    }
    $('#upload').addEventListener('change', (e) => {
      const file = e.target.files[0];
      if (file) this.putImage(this.uploadTarget, file).then(() => this.focusPc());
    });
    for (const button of document.querySelectorAll('[data-download]')) {
      button.addEventListener('click', () => {
        const letter = button.dataset.download;
        const bytes = this.imageOf(letter);
        if (bytes) this.download(`${letter.toLowerCase()}.img`, bytes);
        else this.say(`${letter}: holds no disk.`, true);
      });
    }
    $('#restart').addEventListener('click', () => this.start().then(() => this.focusPc()));
    $('#again').addEventListener('click', () => this.start().then(() => this.focusPc()));
    $('#afresh').addEventListener('click', () => this.afresh().then(() => this.focusPc()));
    $('#record').addEventListener('click', () => this.downloadRecording());
    $('#download-start').addEventListener('click', () => this.downloadStart());
    $('#play').addEventListener('click', () => {
      $('#play-file').value = '';
      $('#play-file').click();
    });
    $('#play-file').addEventListener('change', (e) => {
      const file = e.target.files[0];
      if (file) this.playScript(file).then(() => this.focusPc());
    });
    const mute = $('#mute');
    const showMute = () => {
      mute.textContent = this.speaker.muted ? 'Sound off' : 'Sound on';
      mute.setAttribute('aria-pressed', String(this.speaker.muted));
    };
    mute.addEventListener('click', () => {
      this.speaker.setMuted(!this.speaker.muted);
      remember('qvpc.muted', this.speaker.muted ? '1' : '0');
      showMute();
    });
    showMute();
    // The keyboard goes back to the PC after a button of the page has done its work.
    document.addEventListener('click', (e) => {
      if (e.target.closest && e.target.closest('button')) this.focusPc();
    });
    for (const letter of kHardDrives) $(`#drive-${letter}`).addEventListener('change', () => this.focusPc());
    this.wireDrops();
    window.addEventListener('resize', () => this.fit());
    document.addEventListener('visibilitychange', () => {
      if (document.visibilityState === 'hidden') this.saveIfChanged();
    });
    this.engine.onScreen = () => {
      this.dirty = true;
    };
    // The screen's text for screen readers, each time the program waits for a key.
    this.engine.onWait = () => this.canvas.setAttribute('aria-label', this.engine.screenText());
    this.engine.onTone = (hz, ms) => this.speaker.tone(hz, ms);
    this.keyboard.value = ' ';
    this.fit();
    requestAnimationFrame((t) => this.draw(t));
  }

  wireDrops() {
    const driveOf = (target) => target.closest && target.closest('.drive');
    document.addEventListener('dragover', (e) => {
      e.preventDefault();
      for (const d of document.querySelectorAll('.drive')) d.classList.toggle('drop-target', d === driveOf(e.target));
    });
    document.addEventListener('dragleave', () => {
      for (const d of document.querySelectorAll('.drive')) d.classList.remove('drop-target');
    });
    document.addEventListener('drop', (e) => {
      e.preventDefault();
      for (const d of document.querySelectorAll('.drive')) d.classList.remove('drop-target');
      const file = e.dataTransfer.files[0];
      if (!file) return;
      const drive = driveOf(e.target);
      const letter = drive ? drive.dataset.drive : file.size <= kLargestFloppy ? 'A' : 'C';
      this.putImage(letter, file).then(() => this.focusPc());
    });
  }
}

async function main() {
  const status = $('#status');
  status.textContent = 'Starting the PC...';
  const store = new DiskStore();
  const kept = store.load(kHardDrives).catch((error) => error);
  let engine;
  try {
    engine = await (window.qvpcEngineLoading || QvpcEngine.load());
  } catch (error) {
    status.textContent = `The PC could not be loaded: ${error.message}`;
    status.classList.add('error');
    return;
  }
  const page = new Page(engine, store);
  window.qvpcPage = page; // for the browser's console, the tests and the benchmark
  page.wire();
  const disks = await kept;
  await page.loadHardDisks(disks instanceof Error ? {} : disks);
  await page.start();
  if (disks instanceof Error) page.say(`The hard disks are not kept in this browser: ${disks.message}`, true);
  page.focusPc();
}

main();

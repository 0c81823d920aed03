// The JavaScript API of the PC compiled to WebAssembly (web/API.md): QvpcEngine, a browser global
// beside qvpc.js, or require()d in node.
(function(root) {
'use strict';

const kDrives = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ';
const kBuiltIn = ['quorvane', 'bootmoat'];
const kDefaultHardDisk = 32 * 1024 * 1024;

class QvpcEngine {
  // options: base (URL folder of the files; default: engine.js's own), dir (node: a folder),
  // font (Uint8Array), wasmBinary (Uint8Array).
  static async load(options = {}) {
    const inNode = typeof process === 'object' && process.versions && process.versions.node;
    let create = root.createQvpcModule;
    let wasmBinary = options.wasmBinary;
    let font = options.font;
    if (inNode) {
      const fs = require('fs');
      const path = require('path');
      const dir = path.resolve(options.dir || __dirname);
      if (!create) create = require(path.join(dir, 'qvpc.js'));
      // The loader's fetch is not node's: hand it the bytes.
      if (!wasmBinary) wasmBinary = fs.readFileSync(path.join(dir, 'qvpc.wasm'));
      if (!font && fs.existsSync(path.join(dir, 'default8x16.psf')))
        font = fs.readFileSync(path.join(dir, 'default8x16.psf'));
    } else {
      const base = options.base || QvpcEngine.scriptBase || '';
      if (!font) {
        const answer = await fetch(base + 'default8x16.psf');
        if (!answer.ok) throw new Error('cannot load ' + base + 'default8x16.psf');
        font = new Uint8Array(await answer.arrayBuffer());
      }
      options = Object.assign({locateFile: (file) => base + file}, options);
    }
    const moduleOptions = {print: () => {}, printErr: (t) => console.error(t)};
    if (wasmBinary) moduleOptions.wasmBinary = wasmBinary;
    if (options.locateFile) moduleOptions.locateFile = options.locateFile;
    const module = await create(moduleOptions);
    return new QvpcEngine(module, font);
  }

  constructor(module, font) {
    this.m = module;
    this.e = module._qv_new();
    this.onScreen = null;
    this.onTone = null;
    this.onEnd = null;
    this.onWait = null;
    this.waiting = false;
    this.waiters = [];
    this.nextFile = 0;
    module.FS.mkdirTree('/disks');
    module.qvScreen = () => this.onScreen && this.onScreen();
    module.qvTone = (hz, ms) => this.onTone && this.onTone(hz, ms);
    module.qvEnded = () => this.ended();
    module.qvIdle = () => {
      this.waiting = true;
      if (this.onScreen) this.onScreen();
      if (this.onWait) this.onWait();
      this.settle();
    };
    if (font) {
      const error = this.call('qv_load_font', [font]);
      if (error) throw new Error('the console font: ' + error);
    }
    for (const disk of kBuiltIn) {
      const file = '/disks/' + disk + '.img';
      const error = this.call('qv_write_floppy', [disk, file]);
      if (error) throw new Error(error);
      this.call('qv_add_medium', ['$QVPC_MEDIA/' + disk + '.img', file]);
    }
  }

  // Calls an export with strings and byte arrays copied into the module; a string result is
  // read back. Direct calls: ccall would hand back the suspended run's promise.
  call(name, args, returnsString = true, engine = true) {
    const m = this.m;
    const allocated = [];
    const values = engine ? [this.e] : [];
    for (const a of args) {
      if (typeof a === 'string') {
        const size = m.lengthBytesUTF8(a) + 1;
        const p = m._malloc(size);
        m.stringToUTF8(a, p, size);
        allocated.push(p);
        values.push(p);
      } else if (a instanceof Uint8Array) {
        const p = m._malloc(Math.max(1, a.length));
        m.HEAPU8.set(a, p);
        allocated.push(p);
        values.push(p, a.length);
      } else {
        values.push(a);
      }
    }
    const result = m['_' + name](...values);
    for (const p of allocated) m._free(p);
    return returnsString ? m.UTF8ToString(result) : result;
  }

  get running() { return this.m._qv_running(this.e) !== 0; }

  newFile(bytes) {
    const file = '/disks/d' + (this.nextFile++) + '.img';
    // A copy: MEMFS would keep a node Buffer's own memory and write into the caller's bytes.
    this.m.FS.writeFile(file, new Uint8Array(bytes));
    if (this.runFiles) this.runFiles.push(file);
    return file;
  }

  unlink(files) {
    for (const file of files) {
      try {
        this.m.FS.unlink(file);
      } catch (e) { /* already gone */
      }
    }
  }

  media(name) {
    if (!kBuiltIn.includes(name)) throw new Error('no disk ' + name);
    return this.m.FS.readFile('/disks/' + name + '.img');
  }

  // options.autoexec: with the demo's AUTOEXEC.BAT, as the demo's fresh C:.
  blankHardDisk(bytes = kDefaultHardDisk, options = {}) {
    const file = '/disks/blank.img';
    const error = this.call('qv_write_hard_disk', [file, bytes, options.autoexec ? 1 : 0]);
    if (error) throw new Error(error);
    const image = this.m.FS.readFile(file);
    this.m.FS.unlink(file);
    return image;
  }

  check(bytes) {
    const file = '/disks/check.img';
    this.m.FS.writeFile(file, new Uint8Array(bytes));
    const error = this.call('qv_check_image', [file]);
    this.m.FS.unlink(file);
    return error;
  }

  start(options = {}) {
    if (this.running) throw new Error('a run is going on');
    const drives = options.drives || {};
    const names = options.names || {};
    this.call('qv_clear_drives', [], false);
    const previous = this.runFiles || [];
    this.runFiles = [];
    for (const letter of kDrives) {
      if (!(letter in drives) || drives[letter] === undefined) continue;
      const floppy = letter === 'A' || letter === 'B';
      const bytes = drives[letter];
      if (!floppy && !bytes) throw new Error('hard disk ' + letter + ': needs an image');
      const file = bytes ? this.newFile(bytes) : '';
      this.call(
          'qv_set_drive', [letter.charCodeAt(0), floppy ? 1 : 0, file, names[letter] || ''], false);
    }
    const error = this.call('qv_prepare', [
      options.command || 'A:INSTALL', options.adapter || 'vga', options.realTime === false ? 0 : 1,
      options.keys || '', options.record === false ? 0 : 1
    ]);
    if (error) {
      this.unlink(this.runFiles);
      this.runFiles = previous;
      throw new Error(error);
    }
    // The last run's disks are closed now: their files go.
    this.unlink(previous);
    const run = {};
    run.ended = new Promise((resolve) => {
      this.resolveEnd = resolve;
    });
    this.m._qv_run(this.e);  // returns at the program's first wait; the run goes on
    return run;
  }

  ended() {
    this.waiting = false;
    this.settle();
    const summary = JSON.parse(this.call('qv_summary', []));
    const resolve = this.resolveEnd;
    this.resolveEnd = null;
    // After the run's own call has unwound: the promise's callbacks may start the next run.
    setTimeout(() => {
      if (this.onEnd) this.onEnd(summary);
      if (resolve) resolve(summary);
    }, 0);
  }

  // Resolves when the program next waits for a key (at once when it waits now), or when the
  // run ends.
  nextWait() {
    if (this.waiting || !this.running) return Promise.resolve();
    return new Promise((resolve) => this.waiters.push(resolve));
  }

  settle() {
    const waiters = this.waiters;
    this.waiters = [];
    for (const resolve of waiters) resolve();
  }

  wake() {
    this.waiting = false;
    const wake = this.m.qvWake;
    if (wake)
      setTimeout(() => {
        if (this.m.qvWake === wake) wake();
      }, 0);
  }

  key(word) {
    const taken = this.m._qv_key(this.e, word) !== 0;
    if (taken) this.wake();
    return taken;
  }

  keyWord(name) {
    const word = this.call('qv_key_for_name', [name], false, false);
    return word === 0 ? null : word;
  }

  // The key a character types: ASCII as its key, other characters as their code page 437
  // byte with scan code 0 ('é' is 0x0082), as the terminal gives them.
  charWord(ch) {
    const word = this.m._qv_key_for_code_point(typeof ch === 'string' ? ch.codePointAt(0) : ch);
    return word === 0 ? null : word;
  }

  stop() {
    this.m._qv_stop(this.e);
    this.wake();
  }

  render(frame) {
    const p = this.m._qv_render(this.e, frame === undefined ? -1 : frame);
    const width = this.m._qv_picture_width(this.e);
    const height = this.m._qv_picture_height(this.e);
    const rgba = new Uint8ClampedArray(this.m.HEAPU8.buffer, p, width * height * 4);
    return {width, height, rgba};
  }

  screenText() { return this.call('qv_screen_text', []); }
  screenAttrs() { return this.call('qv_screen_attrs', []); }

  insert(letter, bytes, name = '') {
    const file = this.newFile(bytes);
    return this.call('qv_insert', [letter.charCodeAt(0), file, name]);
  }

  eject(letter) { return this.call('qv_eject', [letter.charCodeAt(0)]); }

  // A disk a played key script may put in by name (!insert A: NAME), for this and later runs.
  addDisk(name, bytes) {
    const file = '/disks/named' + (this.nextFile++) + '.img';
    this.m.FS.writeFile(file, new Uint8Array(bytes));
    this.call('qv_add_medium', [name, file], false);
  }

  image(letter) {
    const file = this.call('qv_image_in', [letter.charCodeAt(0)]);
    return file ? this.m.FS.readFile(file) : null;
  }

  recording() { return this.call('qv_recording', []); }
}

if (typeof document !== 'undefined' && document.currentScript) {
  const src = document.currentScript.src;
  QvpcEngine.scriptBase = src.substring(0, src.lastIndexOf('/') + 1);
}
if (typeof module === 'object' && module.exports)
  module.exports = {QvpcEngine};
else
  root.QvpcEngine = QvpcEngine;
})(typeof self !== 'undefined' ? self : this);

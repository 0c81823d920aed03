// Every key the key script can name reaches the program when it is pressed on the keyboard of the
// page: each name `qvpc help keys` lists is pressed as a person presses it (the key with its
// modifiers, as the browser reports them), at QVCOPY's main menu, which takes any key and shows
// its code; then the program must have got exactly those keys, in order, as the page's recording
// tells. The on-screen keys, characters and the keypad are pressed too.
'use strict';

const assert = require('assert');
const fs = require('fs');
const path = require('path');
const h = require('./harness');

// The key names of `qvpc help keys`, with their ranges ("F1-F12", "Alt+A-Alt+Z") spelled out.
function helpKeyNames(config) {
  const help = h.qvpc(config, ['help', 'keys'], h.kSource).out;
  const block = /key names\s+in any case:([\s\S]*?)\n\s*Key\+XXXX/.exec(help);
  assert.ok(block, `no key names in:\n${help}`);
  const names = [];
  for (const token of block[1].split(/\s+/).filter(Boolean)) {
    const range = /^(.*?)([0-9]+|[A-Z])-\1([0-9]+|[A-Z])$/.exec(token);
    if (!range || token.endsWith('-')) {
      names.push(token);
      continue;
    }
    const [, prefix, first, last] = range;
    if (/^\d+$/.test(first)) {
      for (let n = Number(first); n <= Number(last); ++n) names.push(`${prefix}${n}`);
    } else {
      for (let c = first.charCodeAt(0); c <= last.charCodeAt(0); ++c) names.push(prefix + String.fromCharCode(c));
    }
  }
  return names;
}

// The key of a physical keyboard that a name stands for, as puppeteer names keys.
const kPhysical = {
  Esc: 'Escape', Space: 'Space', Up: 'ArrowUp', Down: 'ArrowDown', Left: 'ArrowLeft', Right: 'ArrowRight',
  PgUp: 'PageUp', PgDn: 'PageDown', Ins: 'Insert', Del: 'Delete', '-': 'Minus', '=': 'Equal',
  ']': 'BracketRight', '\\': 'Backslash',
};

function physicalKey(base) {
  if (kPhysical[base]) return kPhysical[base];
  if (/^[A-Z]$/.test(base)) return `Key${base}`;
  if (/^[0-9]$/.test(base)) return `Digit${base}`;
  return base; // Enter, Tab, Backspace, Home, End, F1-F12
}

async function press(page, name) {
  const m = /^(Shift|Ctrl|Alt)\+(.+)$/.exec(name);
  const modifier = m ? { Shift: 'Shift', Ctrl: 'Control', Alt: 'Alt' }[m[1]] : '';
  const key = physicalKey(m ? m[2] : name);
  if (modifier) await page.keyboard.down(modifier);
  await page.keyboard.press(key);
  if (modifier) await page.keyboard.up(modifier);
}

// The keys the program has got so far, as key words, from the page's recording.
function gotWords(page) {
  return page.evaluate(() => window.qvpcPage.engine.recording());
}

async function wordsOf(page, keys) {
  return page.evaluate((list) => list.map((k) => (k.name !== undefined
    ? window.qvpcPage.engine.keyWord(k.name) : window.qvpcPage.engine.charWord(k.text))), keys);
}

h.withPage(async ({ config, scratch, server, browser }) => {
  const names = helpKeyNames(config);
  assert.ok(names.length >= 130 && names.includes('Alt+Z') && names.includes('Ctrl+\\') && names.includes('F12'),
            `key names read from qvpc help keys: ${names.join(' ')}`);
  // At the main menu Enter (and Ctrl+M, its control character) choose, and Esc twice quits: they
  // come last, with the bar on Install, so that Enter goes on to the next screen.
  const acting = ['Enter', 'Ctrl+M'];
  const order = [...names.filter((n) => !acting.includes(n)), 'Up', 'Up', 'Ctrl+M', 'Enter'];

  const downloads = path.join(scratch, 'downloads');
  fs.mkdirSync(downloads);
  const page = await h.openPage(browser, `${server.url}?clock=virtual`, downloads);
  await h.screenWaits(page, 'Install Program on Hard-Drive');
  const expected = [];
  const pressed = async (key, how) => {
    expected.push(key);
    await how();
    // The next key once the program has got this one and waits again, as a person types: none is
    // typed ahead (a screen that empties the keyboard buffer before it waits would drop it).
    const until = Date.now() + 5000;
    const waitingFor = async () => h.scriptKeys(await gotWords(page)).length >= expected.length &&
                                   page.evaluate(() => window.qvpcPage.engine.waiting);
    while (!(await waitingFor()) && Date.now() < until) await h.sleep(5);
  };
  for (const name of order.slice(0, -4)) await pressed({ name }, () => press(page, name));
  // Characters (a capital with Shift, one outside ASCII), and the keypad with Num Lock on.
  for (const ch of ['x', 'Z', 'é', '~']) await pressed({ text: ch }, () => page.keyboard.type(ch));
  // Text that comes without a key event, as a phone keyboard or an input method gives it.
  for (const ch of ['k', 'ü']) await pressed({ text: ch }, () => page.keyboard.sendCharacter(ch));
  // puppeteer's keypad has Num Lock off (Numpad7 is Home); with it on, a keypad key types its
  // character, as the browser reports it then.
  const cdp = await page.createCDPSession();
  const keypad = async (code, key, keyCode) => {
    for (const type of ['keyDown', 'keyUp']) {
      await cdp.send('Input.dispatchKeyEvent', { type, key, code, windowsVirtualKeyCode: keyCode, location: 3,
                                                 text: type === 'keyDown' ? key : undefined });
    }
  };
  await pressed({ name: 'Home' }, () => page.keyboard.press('Numpad7'));
  for (const [code, ch, keyCode] of [['Numpad7', '7', 103], ['NumpadDecimal', '.', 110], ['NumpadAdd', '+', 107],
                                     ['NumpadMultiply', '*', 106], ['NumpadDivide', '/', 111]]) {
    await pressed({ text: ch }, () => keypad(code, ch, keyCode));
  }
  // The on-screen keys: a plain one, and the Alt and Shift latches with the key after them.
  await pressed({ name: 'F11' }, () => page.click('#key-row [data-key="F11"]'));
  await pressed({ name: 'Alt+X' }, async () => {
    await page.click('#key-row [data-modifier="Alt"]');
    await press(page, 'X');
  });
  await pressed({ name: 'Shift+F3' }, async () => {
    await page.click('#key-row [data-modifier="Shift"]');
    await page.click('#key-row [data-key="F3"]');
  });
  for (const name of order.slice(-4, -1)) await pressed({ name }, () => press(page, name));
  await pressed({ name: 'Enter' }, () => page.keyboard.press('NumpadEnter'));
  await h.screenShows(page, 'Ready to install Quorvane');

  const got = await wordsOf(page, h.scriptKeys(await gotWords(page)));
  const want = await wordsOf(page, expected);
  assert.ok(!want.includes(null), `keys without a word: ${JSON.stringify(expected.filter((k, i) => want[i] === null))}`);
  const hex = (w) => (w === null ? 'none' : w.toString(16).padStart(4, '0'));
  for (let i = 0; i < Math.max(got.length, want.length); ++i) {
    assert.strictEqual(hex(got[i] ?? null), hex(want[i] ?? null),
                       `key ${i + 1} (${JSON.stringify(expected[i])}): the program got ${hex(got[i] ?? null)}`);
  }
  console.log(`${want.length} keys reached the program`);
});

// Browser key events as the PC's keys: each event becomes a key script name ("Enter", "Alt+C",
// "Shift+F5", "Ctrl+PgUp") or a character, which the engine turns into the BIOS key word from the
// same tables as qvpc's key scripts and terminal. The rules follow the terminal's: a key that INT
// 16h function 00h never returns on a PC (Ctrl+Up, Alt with a cursor key or punctuation) gives
// nothing, and keypad keys give what they type (a digit with Num Lock, else the cursor key).

// KeyboardEvent.key of the keys with a name, and that name.
const kNamedKeys = new Map([
  ['Enter', 'Enter'], ['Escape', 'Esc'], ['Esc', 'Esc'], ['Tab', 'Tab'], ['Backspace', 'Backspace'],
  ['ArrowUp', 'Up'], ['ArrowDown', 'Down'], ['ArrowLeft', 'Left'], ['ArrowRight', 'Right'],
  ['Up', 'Up'], ['Down', 'Down'], ['Left', 'Left'], ['Right', 'Right'],
  ['Home', 'Home'], ['End', 'End'], ['PageUp', 'PgUp'], ['PageDown', 'PgDn'],
  ['Insert', 'Ins'], ['Delete', 'Del'],
]);

// Keys that keep their plain word when Ctrl or Alt is held and the combination has no name of its
// own (a PC gives Ctrl+Enter and Alt+Esc words that no program here tells apart).
const kKeepPlain = new Set(['Enter', 'Esc', 'Tab', 'Backspace']);

// KeyboardEvent.code of the keys that Ctrl turns into a control character (besides the letters).
const kCtrlCodes = new Map([
  ['Digit2', 'Ctrl+2'], ['Space', 'Ctrl+2'], ['Digit6', 'Ctrl+6'], ['Minus', 'Ctrl+-'],
  ['BracketRight', 'Ctrl+]'], ['Backslash', 'Ctrl+\\'], ['BracketLeft', 'Esc'],
]);

// KeyboardEvent.code of the keys that Alt gives a word to (besides the letters).
const kAltCodes = new Map([['Minus', 'Alt+-'], ['Equal', 'Alt+=']]);

// The letter A-Z of a letter key: the layout's letter when it types one, else the key's place.
function letterOf(event) {
  if (/^[a-z]$/i.test(event.key)) return event.key.toUpperCase();
  const m = /^Key([A-Z])$/.exec(event.code || '');
  return m ? m[1] : '';
}

function digitOf(event) {
  const m = /^Digit([0-9])$/.exec(event.code || '');
  if (m) return m[1];
  return /^[0-9]$/.test(event.key) && !(event.code || '').startsWith('Numpad') ? event.key : '';
}

// The modifiers held, as the key script spells them, the one that counts first (AltGr, which
// browsers report as Ctrl+Alt, is neither: it types characters).
export function heldModifier(event, latched = '') {
  const altGraph = event.getModifierState && event.getModifierState('AltGraph');
  if (latched) return latched;
  if (altGraph) return event.shiftKey ? 'Shift' : '';
  if (event.altKey) return 'Alt';
  if (event.ctrlKey) return 'Ctrl';
  if (event.shiftKey) return 'Shift';
  return '';
}

// What a key event types on the PC: { name } for a key script name, { text } for a character, or
// null for nothing (a modifier alone, a dead key, a key the PC has no word for). `latched` is a
// modifier taken from the on-screen key row for this one key.
// `exists(name)` tells whether a combined name ("Ctrl+Up") has a key word: the engine's table.
export function keyFromEvent(event, exists, latched = '') {
  const key = event.key || '';
  const modifier = heldModifier(event, latched);
  if (event.metaKey) return null;
  const plain = kNamedKeys.get(key) || (/^F([1-9]|1[0-2])$/.test(key) ? key : '');
  if (plain) return combined(plain, modifier, exists);
  if ([...key].length !== 1 || key < ' ' || key === '\x7f') return null; // Shift, Dead, Unidentified, ...
  if (modifier === 'Alt') {
    const letter = letterOf(event);
    if (letter) return { name: `Alt+${letter}` };
    const digit = digitOf(event);
    if (digit) return { name: `Alt+${digit}` };
    const name = kAltCodes.get(event.code);
    return name ? { name } : null;
  }
  if (modifier === 'Ctrl') {
    const letter = letterOf(event);
    if (letter) return { name: `Ctrl+${letter}` };
    const name = kCtrlCodes.get(event.code);
    return name ? { name } : null;
  }
  if (latched === 'Shift' && /^[a-z]$/.test(key)) return { text: key.toUpperCase() };
  return { text: key };
}

// A named key with a modifier: the combination's name when the PC has one ("Shift+Tab",
// "Ctrl+PgUp", "Alt+F4"), the plain key for Shift (Shift+Up is Up on a PC) and for the keys of
// kKeepPlain, else nothing.
export function combined(plain, modifier, exists) {
  if (!modifier) return { name: plain };
  const name = `${modifier}+${plain}`;
  if (exists(name)) return { name };
  if (modifier === 'Shift' || kKeepPlain.has(plain)) {
    return /^F1[12]$/.test(plain) ? null : { name: plain };
  }
  return null;
}

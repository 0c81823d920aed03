// The hard disks kept across visits, in the browser's IndexedDB: one record per drive letter,
// { bytes: Uint8Array, name } for a disk or { none: true } for a drive left without one. Where
// the browser keeps nothing (IndexedDB off, a private window that refuses it) every call fails and
// the page says so; the PC runs the same, with fresh disks at each visit.

const kDatabase = 'qvpc';
const kStore = 'disks';

function request(r) {
  return new Promise((resolve, reject) => {
    r.onsuccess = () => resolve(r.result);
    r.onerror = () => reject(r.error);
  });
}

export class DiskStore {
  constructor() {
    this.db = null;
  }

  async open() {
    if (this.db) return this.db;
    if (!globalThis.indexedDB) throw new Error('this browser keeps no data for pages');
    const r = indexedDB.open(kDatabase, 1);
    r.onupgradeneeded = () => r.result.createObjectStore(kStore);
    this.db = await request(r);
    return this.db;
  }

  async transaction(mode, work) {
    const db = await this.open();
    const tx = db.transaction(kStore, mode);
    const result = work(tx.objectStore(kStore));
    await new Promise((resolve, reject) => {
      tx.oncomplete = resolve;
      tx.onerror = () => reject(tx.error);
      tx.onabort = () => reject(tx.error || new Error('the browser refused to keep the disks'));
    });
    return result instanceof IDBRequest ? result.result : result;
  }

  // { C: record, D: record }, a letter left out when nothing is kept for it.
  async load(letters) {
    const found = {};
    await this.transaction('readonly', (store) => {
      for (const letter of letters) {
        store.get(letter).onsuccess = (e) => {
          if (e.target.result !== undefined) found[letter] = e.target.result;
        };
      }
    });
    return found;
  }

  // Writes the records given ({ C: record, ... }) in one transaction: all of them or none.
  save(records) {
    return this.transaction('readwrite', (store) => {
      for (const [letter, record] of Object.entries(records)) store.put(record, letter);
    });
  }

  forget(letters) {
    return this.transaction('readwrite', (store) => {
      for (const letter of letters) store.delete(letter);
    });
  }
}

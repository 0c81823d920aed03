// The PC speaker through Web Audio: each tone the PC sounded is played as a square wave, one after
// the other, as the speaker played them. Browsers allow sound only after the user has touched the
// page, so the context is made (or woken) on the first key or click.

const kVolume = 0.06;

export class Speaker {
  constructor(muted) {
    this.muted = muted;
    this.context = null;
    this.free_at = 0; // when the last queued tone ends, on the context's clock
  }

  // Called from a user gesture: makes the audio context, or resumes a suspended one.
  wake() {
    if (this.muted) return;
    const Context = globalThis.AudioContext || globalThis.webkitAudioContext;
    if (!Context) return;
    if (!this.context) this.context = new Context();
    if (this.context.state === 'suspended') this.context.resume();
  }

  setMuted(muted) {
    this.muted = muted;
    if (muted && this.context) {
      this.context.close();
      this.context = null;
      this.free_at = 0;
    } else {
      this.wake();
    }
  }

  tone(hz, ms) {
    const ctx = this.context;
    if (this.muted || !ctx || ctx.state !== 'running' || ms <= 0) return;
    const start = Math.max(ctx.currentTime, this.free_at);
    const end = start + ms / 1000;
    this.free_at = end;
    if (hz < 20 || hz > 20000) return; // the speaker moves, nobody hears it
    const oscillator = ctx.createOscillator();
    const gain = ctx.createGain();
    oscillator.type = 'square';
    oscillator.frequency.value = hz;
    gain.gain.value = kVolume;
    oscillator.connect(gain).connect(ctx.destination);
    oscillator.start(start);
    oscillator.stop(end);
  }
}

// Touch-first controls. Each shows one address of the card and sends what
// the person sets; while it is held, news from the card does not move it.

const kDragStart = 8;     // px sideways before a touch drags rather than scrolls
const kHoldMs = 180;      // a pad or a point moves only after a touch rests this long
const kFineFactor = 1 / 8;

export const settings = { fine: false };

export function element(tag, props = {}, ...children) {
  const node = document.createElement(tag);
  for (const [key, value] of Object.entries(props)) {
    if (key === 'class') node.className = value;
    else if (key.startsWith('data-') || key.startsWith('aria-')) node.setAttribute(key, value);
    else node[key] = value;
  }
  node.append(...children);
  return node;
}

// A value as its law shows it ("-6.0 dB", "250 ms"), else the number.
export function shown(law, value, lowest) {
  if (!law) return String(value);
  const v = law.values[value - lowest];
  if (v === undefined) return String(value);
  if (v === null) return '−∞ ' + law.unit;
  const digits = Math.abs(v) >= 100 ? 0 : Math.abs(v) >= 10 ? 1 : 2;
  return `${law.unit === 'dB' && v > 0 ? '+' : ''}${v.toFixed(law.unit === 'dB' ? 1 : digits)} ${law.unit}`.trim();
}

// Sends at most once a frame, the latest value.
function throttled(send) {
  let pending = null;
  return (value) => {
    if (pending === null) requestAnimationFrame(() => { send(pending); pending = null; });
    pending = value;
  };
}

export class Fader {
  constructor({ address, name, lowest, highest, law, send, knob = false }) {
    Object.assign(this, { address, lowest, highest, law });
    this.value = lowest;
    this.send = throttled(send);
    this.fill = element('div', { class: 'fill' });
    this.text = element('span');
    this.node = element('div', {
      class: 'fader ctl' + (knob ? ' knob' : ''), role: 'slider', tabIndex: 0,
      'aria-label': name, 'data-address': address,
    }, this.fill, element('div', { class: 'label' }, element('span', {}, name), this.text));
    this.node.addEventListener('pointerdown', (e) => this.down(e));
    this.node.addEventListener('keydown', (e) => this.key(e));
  }

  show(value) {
    if (this.held) return;
    this.render(value);
  }

  render(value) {
    this.value = value;
    const part = (value - this.lowest) / (this.highest - this.lowest || 1);
    this.fill.style.width = `${part * 100}%`;
    this.text.textContent = shown(this.law, value, this.lowest);
    this.node.setAttribute('aria-valuenow', value);
    this.node.setAttribute('aria-valuetext', this.text.textContent);
  }

  set(value) {
    value = Math.round(Math.min(this.highest, Math.max(this.lowest, value)));
    if (value === this.value) return;
    this.render(value);
    this.send(value);
  }

  down(e) {
    const start = { x: e.clientX, y: e.clientY, value: this.value };
    const width = this.node.clientWidth || 1;
    let dragging = e.pointerType === 'mouse';
    const move = (m) => {
      const dx = m.clientX - start.x;
      if (!dragging) {
        // A touch that goes up or down is the page scrolling, not a move.
        if (Math.abs(m.clientY - start.y) > kDragStart && Math.abs(m.clientY - start.y) > Math.abs(dx)) return end();
        if (Math.abs(dx) < kDragStart) return;
        dragging = true;
        start.x = m.clientX;
        this.node.setPointerCapture(m.pointerId);
        return;
      }
      m.preventDefault();
      this.held = true;
      this.node.classList.add('active');
      const factor = settings.fine ? kFineFactor : 1;
      this.set(start.value + (m.clientX - start.x) / width * (this.highest - this.lowest) * factor);
    };
    const end = () => {
      this.held = false;
      this.node.classList.remove('active');
      this.node.removeEventListener('pointermove', move);
      this.node.removeEventListener('pointerup', end);
      this.node.removeEventListener('pointercancel', end);
    };
    this.node.addEventListener('pointermove', move);
    this.node.addEventListener('pointerup', end);
    this.node.addEventListener('pointercancel', end);
  }

  key(e) {
    const step = { ArrowRight: 1, ArrowUp: 1, ArrowLeft: -1, ArrowDown: -1 }[e.key];
    if (step) { e.preventDefault(); this.set(this.value + step); }
  }
}

export class Toggle {
  constructor({ address, name, send, kind = 'mute' }) {
    this.address = address;
    this.node = element('button', { class: `ctl toggle ${kind}`, 'aria-pressed': 'false', 'data-address': address }, name);
    this.node.addEventListener('click', () => {
      const on = this.node.getAttribute('aria-pressed') !== 'true';
      this.show(on ? 1 : 0);
      send(on ? 1 : 0);
    });
  }
  show(value) { this.node.setAttribute('aria-pressed', value ? 'true' : 'false'); }
}

export class Choice {
  constructor({ address, name, options, send }) {
    this.address = address;
    this.node = element('select', { class: 'ctl', 'aria-label': name, 'data-address': address },
      ...options.map((text, i) => element('option', { value: i }, text)));
    this.node.addEventListener('change', () => send(Number(this.node.value)));
  }
  show(value) { this.node.value = String(value); }
}

// A touch rests a moment before a 2-D control takes it, so a swipe across it
// scrolls the page instead of moving it.
function holdThenDrag(node, { begin, drag, finish }) {
  node.addEventListener('pointerdown', (e) => {
    let taken = false;
    const origin = { x: e.clientX, y: e.clientY };
    const take = () => {
      taken = true;
      node.setPointerCapture(e.pointerId);
      node.classList.add('active');
      begin(e);
    };
    const timer = e.pointerType === 'mouse' ? (take(), null) : setTimeout(take, kHoldMs);
    const move = (m) => {
      if (taken) { m.preventDefault(); drag(m); return; }
      if (Math.hypot(m.clientX - origin.x, m.clientY - origin.y) > kDragStart) stop();
    };
    const stop = () => {
      clearTimeout(timer);
      node.classList.remove('active');
      node.removeEventListener('pointermove', move);
      node.removeEventListener('pointerup', stop);
      node.removeEventListener('pointercancel', stop);
      if (taken) finish();
    };
    node.addEventListener('pointermove', move);
    node.addEventListener('pointerup', stop);
    node.addEventListener('pointercancel', stop);
  });
}

// The quad pad: left/right sideways, front/back up and down; dragged from
// where the dot is.
export class Pad {
  constructor({ name, lr, fb, send }) {
    Object.assign(this, { lr, fb });
    this.values = { lr: 0, fb: 0 };
    this.send = { lr: throttled((v) => send(lr.address, v)), fb: throttled((v) => send(fb.address, v)) };
    this.dot = element('div', { class: 'dot' });
    this.node = element('div', { class: 'pad ctl', 'aria-label': name, 'data-address': lr.address }, this.dot);
    let start = null;
    holdThenDrag(this.node, {
      begin: (e) => { this.held = true; start = { x: e.clientX, y: e.clientY, ...this.values }; },
      drag: (m) => {
        const size = this.node.clientWidth || 1;
        const f = settings.fine ? kFineFactor : 1;
        this.move('lr', start.lr + (m.clientX - start.x) / size * lr.highest * f);
        this.move('fb', start.fb + (m.clientY - start.y) / size * fb.highest * f);
      },
      finish: () => { this.held = false; },
    });
  }
  move(which, value) {
    const field = this[which];
    value = Math.round(Math.min(field.highest, Math.max(0, value)));
    if (value === this.values[which]) return;
    this.values[which] = value;
    this.render();
    this.send[which](value);
  }
  show(which, value) {
    if (this.held) return;
    this.values[which] = value;
    this.render();
  }
  render() {
    this.dot.style.left = `${this.values.lr / this.lr.highest * 100}%`;
    this.dot.style.top = `${this.values.fb / this.fb.highest * 100}%`;
  }
}

// Peak and RMS of both sides in dBFS, with a clip mark held until tapped.
export class Meter {
  constructor(name) {
    this.bars = [0, 1].map(() => {
      const rms = element('div', { class: 'rms' });
      const peak = element('div', { class: 'peak' });
      return { rms, peak, node: element('div', { class: 'bar' }, peak, rms) };
    });
    this.node = element('div', { class: 'meter', 'aria-label': `${name} meter`, title: 'Tap to clear the clip mark' },
      ...this.bars.map((b) => b.node), element('div', { class: 'clip' }));
    this.node.addEventListener('click', () => this.node.classList.remove('clipped'));
  }
  show([peakL, peakR, rmsL, rmsR]) {
    const width = (db) => `${Math.max(0, Math.min(1, (db + 60) / 60)) * 100}%`;
    [[peakL, rmsL], [peakR, rmsR]].forEach(([peak, rms], i) => {
      this.bars[i].peak.style.width = width(peak);
      this.bars[i].rms.style.width = width(rms);
    });
    if (Math.max(peakL, peakR) >= -0.1) this.node.classList.add('clipped');
  }
}

export { holdThenDrag };

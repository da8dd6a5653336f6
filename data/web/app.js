// The remote page: builds the card's strips from its description and keeps
// every control on the card's value, whoever changes it.
import { Connection } from './connection.js';
import { Choice, Fader, Meter, Pad, Toggle, element, holdThenDrag, settings, shown } from './controls.js';

const views = new Map();   // address -> [control showing it]
const meters = new Map();  // meter point -> Meter
let card = null;
let values = {};

const connection = new Connection({
  onCard: build,
  onValues: update,
  onMeters: (points) => {
    for (const [point, levels] of Object.entries(points)) meters.get(point)?.show(levels);
  },
  onStatus: (ok, text) => {
    const status = document.getElementById('status');
    status.textContent = text;
    status.classList.toggle('lost', !ok);
  },
});

const fine = document.getElementById('fine');
fine.addEventListener('click', () => {
  settings.fine = !settings.fine;
  fine.setAttribute('aria-pressed', String(settings.fine));
});

function watch(address, show) {
  if (!views.has(address)) views.set(address, []);
  views.get(address).push(show);
  if (address in values) show(values[address][0]);
}

function update(changed) {
  Object.assign(values, changed);
  for (const [address, value] of Object.entries(changed)) {
    for (const show of views.get(address) ?? []) show(value[0]);
  }
}

function field(address) { return card.fields[address]; }

function fader(address, name, knob = false) {
  const f = field(address);
  const control = new Fader({ address, name, lowest: f.lowest, highest: f.highest, law: lawOf(address),
    send: (v) => connection.set(address, v), knob });
  watch(address, (v) => control.show(v));
  return control.node;
}

// A knob's law can follow its effect's program.
function lawOf(address) {
  const f = field(address);
  if (!f.law) return null;
  return card.laws[f.law] ?? { get unit() { return programLaw(f.law).unit; }, get values() { return programLaw(f.law).values; } };
}
function programLaw(name) {
  const program = name.startsWith('reverb') ? '/vrx/param/dpReverbProgram' : '/vrx/param/dpChorusProgram';
  return card.laws[name + (values[program]?.[0] ?? 0)];
}

function toggle(address, name, kind) {
  const control = new Toggle({ address, name, kind, send: (v) => connection.set(address, v) });
  watch(address, (v) => control.show(v));
  return control.node;
}

function choice(address, name, options) {
  const control = new Choice({ address, name, options, send: (v) => connection.set(address, v) });
  watch(address, (v) => control.show(v));
  return control.node;
}

function pad(base, name) {
  const control = new Pad({ name, lr: { address: `${base}/pan`, ...field(`${base}/pan`) },
    fb: { address: `${base}/fb`, ...field(`${base}/fb`) }, send: (a, v) => connection.set(a, v) });
  watch(`${base}/pan`, (v) => control.show('lr', v));
  watch(`${base}/fb`, (v) => control.show('fb', v));
  return control.node;
}

function meter(point, name) {
  const m = new Meter(name);
  meters.set(point, m);
  return m.node;
}

function strip(base, title, point) {
  const has = (f) => `${base}/${f}` in card.fields;
  const sends = ['reverb', 'chorus', 'echo'].filter(has).map((f) => fader(`${base}/${f}`, f[0].toUpperCase() + f.slice(1), true));
  const head = element('h2', {}, element('span', {}, title), has('mute') ? toggle(`${base}/mute`, 'Mute') : '');
  const extra = has('pitch') ? [fader(`${base}/pitch`, 'Pitch', true)] : [];
  return element('div', { class: 'card' }, head, fader(`${base}/volume`, 'Volume'), meter(point, title),
    element('div', { class: 'row' }, pad(base, `${title} pan`), element('div', { class: 'stack' }, ...sends, ...extra)));
}

// The config word's bits that switch the effects on (the equalizer: on,
// with four bands).
const kEffectBits = { echo: 1 << 2, reverb: 1 << 5, chorus: 1 << 6, space: 1 << 7, eq: (1 << 4) | (1 << 3) };
function effectSwitch(name, mask) {
  const address = '/vrx/param/dpConfig';
  const button = element('button', { class: 'ctl toggle', 'aria-pressed': 'false', 'data-address': address }, name);
  watch(address, (v) => button.setAttribute('aria-pressed', String((v & mask) === mask)));
  button.addEventListener('click', () => {
    const word = values[address]?.[0] ?? 0;
    connection.set(address, (word & mask) === mask ? word & ~mask : word | mask);
  });
  return button;
}

function effect(title, mask, controls) {
  return element('div', { class: 'card' }, element('h2', {}, element('span', {}, title), effectSwitch('On', mask)), ...controls);
}

function buildEq() {
  const bands = ['Low', 'LowMid', 'HighMid', 'High'];
  const svg = document.createElementNS('http://www.w3.org/2000/svg', 'svg');
  svg.id = 'eqcurve';
  svg.setAttribute('viewBox', '0 0 400 180');
  svg.setAttribute('preserveAspectRatio', 'none');
  svg.classList.add('ctl');
  const text = element('div', { class: 'small' });
  const curve = document.createElementNS(svg.namespaceURI, 'path');
  const zero = document.createElementNS(svg.namespaceURI, 'line');
  Object.entries({ x1: 0, x2: 400, y1: 90, y2: 90 }).forEach(([k, v]) => zero.setAttribute(k, v));
  svg.append(zero, curve);
  const x = (hz) => Math.log(hz / 20) / Math.log(22000 / 20) * 400;
  const y = (db) => 90 - db / 12 * 80;
  const points = bands.map((band) => {
    const dot = document.createElementNS(svg.namespaceURI, 'circle');
    dot.setAttribute('r', 9);
    svg.append(dot);
    return { band, dot, gain: `/vrx/param/dpEq4Gain${band}`, freq: `/vrx/param/dpEq4Freq${band}` };
  });
  const at = (p) => {
    const code = (values[p.gain]?.[0] ?? 64 * 257) & 0xff;
    const freqLaw = card.laws[field(p.freq).law];
    return { hz: freqLaw.values[values[p.freq]?.[0] ?? 0], db: card.laws.eqGain.values[code], code };
  };
  const draw = () => {
    const shownPoints = points.map((p) => ({ p, ...at(p) }));
    shownPoints.forEach(({ p, hz, db }) => { p.dot.setAttribute('cx', x(hz)); p.dot.setAttribute('cy', y(db)); });
    const line = [{ hz: 20, db: 0 }, ...[...shownPoints].sort((a, b) => a.hz - b.hz), { hz: 22000, db: 0 }];
    curve.setAttribute('d', line.map((q, i) => `${i ? 'L' : 'M'}${x(q.hz).toFixed(1)},${y(q.db).toFixed(1)}`).join(' '));
    text.textContent = shownPoints.map(({ p, hz, db }) => `${p.band} ${hz >= 1000 ? (hz / 1000).toFixed(1) + ' kHz' : Math.round(hz) + ' Hz'} ${shown(card.laws.eqGain, at(p).code, 0)}`).join(' · ');
  };
  points.forEach((p) => { watch(p.gain, draw); watch(p.freq, draw); });
  // A point is dragged after a touch rests on it: sideways its frequency, up and down its gain.
  let held = null;
  holdThenDrag(svg, {
    begin: (e) => {
      const box = svg.getBoundingClientRect();
      const px = (e.clientX - box.left) / box.width * 400;
      const py = (e.clientY - box.top) / box.height * 180;
      const nearest = points.map((p) => ({ p, d: Math.hypot(Number(p.dot.getAttribute('cx')) - px, Number(p.dot.getAttribute('cy')) - py) }))
        .sort((a, b) => a.d - b.d)[0];
      held = { p: nearest.p, x: e.clientX, y: e.clientY, freq: values[nearest.p.freq]?.[0] ?? 0, code: at(nearest.p).code, box };
      nearest.p.dot.classList.add('active');
    },
    drag: (m) => {
      const f = settings.fine ? 1 / 8 : 1;
      const freq = Math.round(Math.min(127, Math.max(0, held.freq + (m.clientX - held.x) / held.box.width * 127 * f)));
      const code = Math.round(Math.min(127, Math.max(0, held.code - (m.clientY - held.y) / held.box.height * 127 * f)));
      if (freq !== values[held.p.freq]?.[0]) connection.set(held.p.freq, freq);
      if (code !== at(held.p).code) connection.set(held.p.gain, code);
      update({ [held.p.freq]: [freq], [held.p.gain]: [code] });
    },
    finish: () => { held.p.dot.classList.remove('active'); held = null; },
  });
  return element('div', { class: 'card' }, element('h2', {}, element('span', {}, 'Equalizer'), effectSwitch('On', kEffectBits.eq)),
    element('div', { class: 'eqwrap' }, svg), text);
}

function build(description) {
  card = description;
  views.clear();
  meters.clear();
  const strips = document.getElementById('strips');
  strips.replaceChildren(
    strip('/vrx/strip/wave', 'Wave', 'wave'), strip('/vrx/strip/mod', 'MOD', 'mod'),
    strip('/vrx/strip/midi', 'MIDI', 'midi'), strip('/vrx/strip/in2', 'IN2', 'in2'));
  const voices = [];
  for (let n = 1; n <= card.vcCount; ++n) voices.push(strip(`/vrx/vc/${n}`, `VC${n}`, `vc${n}`));
  document.getElementById('voices').replaceChildren(...voices);
  const outputs = [1, 2].map((n) => element('div', { class: 'card' },
    element('h2', {}, element('span', {}, `Out ${n}`), toggle(`/vrx/out/${n}/mute`, 'Mute')),
    fader(`/vrx/out/${n}/level`, 'Level'), fader(`/vrx/out/${n}/pan`, 'Balance', true), meter(`out${n}`, `Out ${n}`)));
  outputs.push(element('div', { class: 'card' }, element('h2', {}, element('span', {}, 'Record')),
    choice('/vrx/param/dpRecordSource', 'Record source', ['Front pair after the EQ', 'IN2 input']), meter('rec', 'Record')));
  document.getElementById('outputs').replaceChildren(...outputs);
  const p = (name) => `/vrx/param/${name}`;
  // A knob's law follows its program: a new program shows its knobs anew.
  const refresh = (program, knobs) => watch(p(program), () => {
    for (const knob of knobs) {
      if (p(knob) in values) for (const show of views.get(p(knob)) ?? []) show(values[p(knob)][0]);
    }
  });
  document.getElementById('effects').replaceChildren(
    effect('Reverb', kEffectBits.reverb, [choice(p('dpReverbProgram'), 'Reverb program', card.programs.reverb),
      fader(p('dpReverbLevel'), 'Level', true), fader(p('dpReverbTime'), 'Time', true), fader(p('dpReverbFeedback'), 'Diffusion', true)]),
    effect('Chorus', kEffectBits.chorus, [choice(p('dpChorusProgram'), 'Chorus program', card.programs.chorus),
      fader(p('dpChorusLevel'), 'Level', true), fader(p('dpChorusDelay'), 'Delay', true), fader(p('dpChorusDepth'), 'Depth', true),
      fader(p('dpChorusRate'), 'Rate', true), fader(p('dpChorusFeedback'), 'Feedback', true)]),
    effect('Echo', kEffectBits.echo, [fader(p('dpEchoDelay'), 'Delay', true), fader(p('dpEchoFeedback'), 'Feedback', true)]),
    effect('VSpace', kEffectBits.space, [fader(p('dpSpaceDelay'), 'Delay', true), fader(p('dpSpaceFeedback'), 'Feedback', true),
      toggle(p('dpSpace24'), '4 speakers', 'on')]));
  refresh('dpReverbProgram', ['dpReverbTime']);
  refresh('dpChorusProgram', ['dpChorusDelay', 'dpChorusDepth', 'dpChorusRate']);
  document.getElementById('eq').replaceChildren(buildEq());
  update(values);
}

// For the browser tests and the curious: the page's state.
window.vrxRemote = { get values() { return values; }, connection };

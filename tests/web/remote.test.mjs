// The browser remote in the system's chromium (headless), against a real
// vrxcardd --http: the page follows the card and moves it, meters move
// while a sine plays on a private dummy JACK server, strangers are refused,
// and the layout holds on a phone and on a desktop.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import dgram from 'node:dgram';
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, existsSync } from 'node:fs';
import http from 'node:http';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';

const build = process.env.FADERON_BUILD_DIR;
const chromiumPath = process.env.CHROMIUM ?? '/usr/bin/chromium';
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Ends a child and waits for it, so that a JACK client leaves its server
// before the server goes.
function ended(child) {
  if (!child || child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  return new Promise((resolve) => {
    const kill = setTimeout(() => child.kill('SIGKILL'), 5000);
    child.once('exit', () => { clearTimeout(kill); resolve(); });
    child.kill('SIGTERM');
  });
}

// Polls `probe` until it answers truthy; its last answer.
async function until(probe, ms = 3000) {
  const end = Date.now() + ms;
  for (;;) {
    const answer = await probe();
    if (answer || Date.now() > end) return answer;
    await sleep(20);
  }
}

// A vrxcardd of its own (socket, state folder), ended by its pid.
class Card {
  constructor(args, env = {}) {
    this.dir = mkdtempSync(path.join(tmpdir(), 'faderon-web-'));
    mkdirSync(path.join(this.dir, 'run'), { mode: 0o700 });
    this.env = { ...process.env, XDG_STATE_HOME: path.join(this.dir, 'state'), ...env };
    this.socket = path.join(this.dir, 'run', 'vrx.sock');
    this.errors = '';
    this.process = spawn(path.join(build, 'vrxcardd'), ['--socket', this.socket, '--http', '0', ...args],
      { env: this.env, stdio: ['ignore', 'ignore', 'pipe'] });
    this.process.stderr.on('data', (d) => { this.errors += d; });
  }
  async started() {
    const served = await until(() => /served at http:\/\/[^:]+:(\d+)\//.exec(this.errors), 10000);
    assert.ok(served, this.errors);
    this.port = Number(served[1]);
    await until(() => existsSync(this.socket), 5000);
    return this;
  }
  url(host = '127.0.0.1') { return `http://${host}:${this.port}/`; }
  token() { return readFileSync(path.join(this.env.XDG_STATE_HOME, 'vrxcardd', 'web-token'), 'utf8').trim(); }
  ctl(...args) {
    return execFileSync(path.join(build, 'vrxctl'), ['--socket', this.socket, ...args], { env: this.env }).toString();
  }
  async stop() {
    await ended(this.process);
    rmSync(this.dir, { recursive: true, force: true });
  }
}

const kWaveVolume = '[data-address="/vrx/strip/wave/volume"]';

async function openPage(browser, url, { width = 390, height = 844, mobile = true } = {}) {
  const context = await browser.newContext({ viewport: { width, height }, isMobile: mobile, hasTouch: mobile });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  page.errors = errors;
  await page.goto(url);
  return page;
}

// One OSC message with one float argument.
function oscFloat(address, value) {
  const padded = (text) => {
    const bytes = Buffer.from(`${text}\0`);
    return Buffer.concat([bytes, Buffer.alloc((4 - (bytes.length % 4)) % 4)]);
  };
  const number = Buffer.alloc(4);
  number.writeFloatBE(value);
  return Buffer.concat([padded(address), padded(',f'), number]);
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const connected = (page) => page.waitForFunction(() => document.getElementById('status').textContent === 'Connected');
const volumeShown = (page) => page.$eval(kWaveVolume, (n) => Number(n.getAttribute('aria-valuenow')));

let browser;
before(async () => {
  browser = await chromium.launch({ executablePath: chromiumPath, args: ['--no-sandbox'] });
});
after(async () => { await browser?.close(); });

describe('a card on loopback', () => {
  let card;
  before(async () => { card = await new Card(['--audio', 'off', '--osc', '0']).started(); });
  after(() => card.stop());

  test('a change sent by OSC shows on the page within 50 ms', async () => {
    const page = await openPage(browser, card.url());
    await connected(page);
    const oscPort = Number(/OSC is served on UDP \S+ port (\d+)/.exec(card.errors)[1]);
    const udp = dgram.createSocket('udp4');
    const delays = [];
    try {
      for (let i = 1; i <= 9; ++i) {
        const value = 20 + i * 10;
        // The page notes (on the shared wall clock) when its fader shows the value.
        const shown = page.evaluate(([selector, wanted]) => new Promise((resolve) => {
          const node = document.querySelector(selector);
          const watch = new MutationObserver(() => {
            if (Number(node.getAttribute('aria-valuenow')) !== wanted) return;
            watch.disconnect();
            resolve(performance.timeOrigin + performance.now());
          });
          watch.observe(node, { attributes: true });
        }), [kWaveVolume, value]);
        await sleep(100);  // the observer is in place; the card is quiet
        const sent = performance.timeOrigin + performance.now();
        udp.send(oscFloat('/vrx/strip/wave/volume', value / 128), oscPort, '127.0.0.1');
        delays.push((await shown) - sent);
      }
    } finally {
      udp.close();
    }
    assert.ok(median(delays) < 50, `from OSC to the page: ${delays.map((d) => d.toFixed(1)).join(', ')} ms`);
  });

  test('the page loads, shows the card and follows vrxctl', async () => {
    const page = await openPage(browser, card.url());
    await connected(page);
    card.ctl('strip', 'wave', 'volume', '20');
    assert.equal(await until(async () => (await volumeShown(page)) === 20), true);
    // The fader says its value by the card's law: 128 is unity, 0.5 dB a step.
    card.ctl('strip', 'wave', 'volume', '108');
    await until(async () => (await volumeShown(page)) === 108);
    assert.match(await page.$eval(kWaveVolume, (n) => n.textContent), /-10\.0 dB/);
    assert.deepEqual(page.errors, []);
  });

  test('a fader dragged by touch changes the card; a vertical swipe does not', async () => {
    const page = await openPage(browser, card.url());
    await connected(page);
    card.ctl('strip', 'wave', 'volume', '64');
    await until(async () => (await volumeShown(page)) === 64);
    const box = await (await page.$(kWaveVolume)).boundingBox();
    const cdp = await page.context().newCDPSession(page);
    const touch = async (type, x, y) => cdp.send('Input.dispatchTouchEvent',
      { type, touchPoints: type === 'touchEnd' ? [] : [{ x, y }] });
    const y = box.y + box.height / 2;
    const swipe = async (dx, dy) => {
      const x = box.x + box.width / 2;
      await touch('touchStart', x, y);
      for (let i = 1; i <= 10; ++i) await touch('touchMove', x + dx * i / 10, y + dy * i / 10);
      await touch('touchEnd');
    };
    await swipe(0, 120);
    await sleep(200);
    assert.match(card.ctl('get', 'dpWaveMix'), new RegExp(`^${(64 << 16) | 0x4040}\\n`), 'a swipe scrolls');
    await swipe(box.width / 4, 0);
    const volume = await until(() => {
      const v = (Number(card.ctl('get', 'dpWaveMix')) >> 16) & 0xff;
      return v > 70 ? v : 0;
    });
    assert.ok(volume > 70 && volume <= 128, `the card's volume ${volume}`);
    assert.equal(await volumeShown(page), volume);
  });

  test('a foreign page and a foreign Host are refused', async () => {
    const page = await openPage(browser, 'about:blank');
    await page.route('http://elsewhere.test/**', (r) => r.fulfill({ contentType: 'text/html', body: '<p>x</p>' }));
    await page.goto('http://elsewhere.test/');
    const opened = await page.evaluate((url) => new Promise((resolve) => {
      const ws = new WebSocket(url);
      ws.onopen = () => resolve(true);
      ws.onclose = () => resolve(false);
    }), `ws://127.0.0.1:${card.port}/ws`);
    assert.equal(opened, false, 'a WebSocket from another origin');
    // DNS rebinding: a name that is not this card's, on the right address.
    const status = await new Promise((resolve) => {
      http.get({ host: '127.0.0.1', port: card.port, path: '/', headers: { Host: `elsewhere.test:${card.port}` } },
        (res) => resolve(res.statusCode)).on('error', () => resolve('closed'));
    });
    assert.notEqual(status, 200);
  });
});

describe('a card served beyond loopback', () => {
  let card;
  before(async () => { card = await new Card(['--audio', 'off', '--http-bind', '0.0.0.0']).started(); });
  after(() => card.stop());

  test('a wrong token is refused with the reason, the right one joins', async () => {
    const page = await openPage(browser, `${card.url()}#token=wrong`);
    await page.waitForFunction(() => /pairing token/.test(document.getElementById('status').textContent));
    await page.goto(`${card.url()}#token=${card.token()}`);
    await page.reload();
    await connected(page);
    // vrxctl web --new-token shuts the paired browsers out at their next join.
    card.ctl('web', '--new-token');
    await page.evaluate(() => window.vrxRemote.connection.ws.close());
    await page.waitForFunction(() => /pairing token/.test(document.getElementById('status').textContent));
  });
});

describe('a card that sounds', () => {
  const server = `faderon-web-${process.pid}`;
  let jackd;
  let sine;
  let card;
  before(async () => {
    jackd = spawn('jackd', ['-n', server, '-d', 'dummy'], { stdio: 'ignore' });
    const env = { JACK_DEFAULT_SERVER: server, JACK_NO_START_SERVER: '1' };
    await until(() => { try { execFileSync('jack_lsp', { env: { ...process.env, ...env }, stdio: 'ignore' }); return true; } catch { return false; } }, 10000);
    card = await new Card(['--audio', 'jack', '--jack-name', 'VRXWEB'], env).started();
    await until(() => { try { return execFileSync('jack_lsp', { env: card.env }).toString().includes('VRXWEB:wave_l'); } catch { return false; } }, 10000);
    sine = spawn('jack_simple_client', [], { env: card.env, stdio: 'ignore' });
    await until(() => { try { execFileSync('jack_connect', ['jack_simple_client:output1', 'VRXWEB:wave_l'], { env: card.env, stdio: 'ignore' }); return true; } catch { return false; } }, 10000);
  });
  after(async () => {
    await ended(sine);
    await card?.stop();
    await ended(jackd);
    // libjack leaves a client's semaphores behind when its server ends first.
    for (const name of readdirSync('/dev/shm')) {
      if (name.includes(`_${server}_`)) rmSync(path.join('/dev/shm', name), { force: true });
    }
  });

  test('the meters move while a sine plays', async () => {
    const page = await openPage(browser, card.url());
    await connected(page);
    const width = () => page.$eval('[aria-label="Wave meter"] .rms', (n) => parseFloat(n.style.width) || 0);
    assert.ok(await until(async () => (await width()) > 10, 5000), 'the Wave meter shows the sine');
  });

  test('the meters come 20 times a second', async () => {
    const page = await openPage(browser, card.url());
    await connected(page);
    await until(() => page.evaluate(() => document.querySelector('[aria-label="Wave meter"] .rms')?.style.width), 5000);
    const seconds = 4;
    const frames = await page.evaluate((ms) => new Promise((resolve) => {
      const ws = window.vrxRemote.connection.ws;
      let count = 0;
      const heard = (e) => { if (JSON.parse(e.data).op === 'meters') ++count; };
      ws.addEventListener('message', heard);
      setTimeout(() => { ws.removeEventListener('message', heard); resolve(count); }, ms);
    }), seconds * 1000);
    const rate = frames / seconds;
    assert.ok(rate >= 18.5 && rate <= 21.5, `${rate} meter frames a second`);
  });
});

describe('the layout', () => {
  let card;
  before(async () => { card = await new Card(['--audio', 'off']).started(); });
  after(() => card.stop());

  for (const [name, size] of [['phone', { width: 390, height: 844, mobile: true }],
    ['phone-landscape', { width: 844, height: 390, mobile: true }],
    ['desktop', { width: 1280, height: 800, mobile: false }]]) {
    test(`${name}: every control inside the width, none over another`, async () => {
      const page = await openPage(browser, card.url(), size);
      await connected(page);
      const problems = await page.evaluate(() => {
        const found = [];
        const width = document.documentElement.clientWidth;
        if (document.documentElement.scrollWidth > width) found.push('the page scrolls sideways');
        const boxes = [...document.querySelectorAll('.ctl')].map((n) => ({ n, r: n.getBoundingClientRect() }));
        const label = (n) => n.getAttribute('aria-label') || n.dataset.address || n.textContent;
        for (const { n, r } of boxes) {
          if (r.left < 0 || r.right > width + 0.5) found.push(`${label(n)} outside the width`);
        }
        for (let i = 0; i < boxes.length; ++i) {
          for (let j = i + 1; j < boxes.length; ++j) {
            const a = boxes[i].r, b = boxes[j].r;
            const w = Math.min(a.right, b.right) - Math.max(a.left, b.left);
            const h = Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top);
            if (w > 1 && h > 1) found.push(`${label(boxes[i].n)} over ${label(boxes[j].n)}`);
          }
        }
        return found;
      });
      assert.deepEqual(problems, []);
      mkdirSync(path.join(build, 'web-screens'), { recursive: true });
      await page.screenshot({ path: path.join(build, 'web-screens', `remote-${name}.png`) });
    });
  }
});

// The browser remote's costs, against a real vrxcardd --http on loopback:
// a change from a browser to the card (sent, then heard back as changed) in
// its median and worst; and the processor time the service spends while one
// browser takes the meters at 20 frames a second, with a sine playing on a
// private dummy JACK server. Budgets: under 10 ms median; at most 1 % of a core.
// bench_web_remote measures the service's part alone, in one process; this
// one the whole service with its sound, as a browser meets it.
import { execFileSync, spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';

const build = process.argv[2] ?? 'build';
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const dir = mkdtempSync(path.join(tmpdir(), 'faderon-web-bench-'));
mkdirSync(path.join(dir, 'run'), { mode: 0o700 });
const server = `faderon-web-bench-${process.pid}`;
const env = { ...process.env, XDG_STATE_HOME: path.join(dir, 'state'), JACK_DEFAULT_SERVER: server, JACK_NO_START_SERVER: '1' };
const jackd = spawn('jackd', ['-n', server, '-d', 'dummy'], { stdio: 'ignore' });
const waitFor = async (probe, ms = 10000) => {
  for (const end = Date.now() + ms; Date.now() < end; await sleep(50)) {
    try { if (probe()) return true; } catch { /* not yet */ }
  }
  return false;
};
let card, sine;
try {
  await waitFor(() => { execFileSync('jack_lsp', { env, stdio: 'ignore' }); return true; });
  card = spawn(path.join(build, 'vrxcardd'), ['--socket', path.join(dir, 'run', 's'), '--audio', 'jack',
    '--jack-name', 'VRXBENCH', '--http', '0'], { env, stdio: ['ignore', 'ignore', 'pipe'] });
  let said = '';
  card.stderr.on('data', (d) => { said += d; });
  await waitFor(() => /served at http:\/\/[^:]+:\d+\//.test(said));
  const port = /served at http:\/\/[^:]+:(\d+)\//.exec(said)[1];
  await waitFor(() => execFileSync('jack_lsp', { env }).toString().includes('VRXBENCH:wave_l'));
  sine = spawn('jack_simple_client', [], { env, stdio: 'ignore' });
  await waitFor(() => { execFileSync('jack_connect', ['jack_simple_client:output1', 'VRXBENCH:wave_l'], { env, stdio: 'ignore' }); return true; });

  const ws = new WebSocket(`ws://127.0.0.1:${port}/ws`);
  const waiting = [];
  let frames = 0;
  ws.onmessage = (e) => {
    const m = JSON.parse(e.data);
    if (m.op === 'meters') ++frames;
    if (m.op === 'values' && m.values['/vrx/strip/wave/volume']) {
      const v = m.values['/vrx/strip/wave/volume'][0];
      while (waiting.length && waiting[0].value === v) waiting.shift().resolve();
    }
  };
  await new Promise((r) => { ws.onopen = r; });
  ws.send(JSON.stringify({ op: 'subscribe' }));
  await sleep(300);
  // Changes spaced beyond the coalescing time, as a finger moves a fader.
  const times = [];
  for (let i = 0; i < 100; ++i) {
    const value = 20 + (i % 100);
    const heard = new Promise((resolve) => waiting.push({ value, resolve }));
    const start = performance.now();
    ws.send(JSON.stringify({ op: 'set', address: '/vrx/strip/wave/volume', value }));
    await heard;
    times.push(performance.now() - start);
    await sleep(25);
  }
  times.sort((a, b) => a - b);
  const median = times[times.length >> 1];
  console.log(`a change from the page to the card and back: median ${median.toFixed(2)} ms, worst ${times.at(-1).toFixed(2)} ms (budget: median under 10 ms)`);

  ws.send(JSON.stringify({ op: 'meters', on: true }));
  const ticks = () => readFileSync(`/proc/${card.pid}/stat`, 'utf8').split(') ')[1].split(' ');
  const cpu = () => { const f = ticks(); return Number(f[11]) + Number(f[12]); };
  await sleep(500);
  const before = cpu(); const framesBefore = frames; const t0 = performance.now();
  await sleep(10000);
  const seconds = (performance.now() - t0) / 1000;
  const share = (cpu() - before) / 100 / seconds * 100;  // clock ticks of 1/100 s
  console.log(`the service with one browser on the meters (${((frames - framesBefore) / seconds).toFixed(1)} frames/s, the sound included): ${share.toFixed(2)} % of a core`);
  ws.send(JSON.stringify({ op: 'meters', on: false }));
  await sleep(500);
  const quietBefore = cpu(); const q0 = performance.now();
  await sleep(5000);
  console.log(`the same without the meters (the sound alone): ${((cpu() - quietBefore) / 100 / ((performance.now() - q0) / 1000) * 100).toFixed(2)} % of a core`);
  ws.close();
} finally {
  sine?.kill('SIGTERM');
  card?.kill('SIGTERM');
  await sleep(300);
  jackd.kill('SIGTERM');
  rmSync(dir, { recursive: true, force: true });
}

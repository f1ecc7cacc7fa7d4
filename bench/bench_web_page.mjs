// The phone page's first load in Debian's chromium with a 4× CPU slowdown: bytes transferred
// and the time until the page is interactive (its form shown after the service answered).
// Usage: node bench/bench_web_page.mjs BIN_DIR [RUNS]   (playwright-core from tests/web/browser)
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createRequire } from 'node:module';

const require = createRequire(new URL('../tests/web/browser/', import.meta.url));
const { chromium, devices } = require('playwright-core');
const [bin, runs = '15'] = process.argv.slice(2);
const base = mkdtempSync(join(tmpdir(), 'qinghe-web-bench-'));
execFileSync(join(bin, 'qinghe-setup'), [base]);
const service = spawn(join(bin, 'qinghe-web'), ['--home', base, '--listen', '127.0.0.1', '--port', '0']);
const port = await new Promise((done) => {
  let out = '';
  service.stdout.on('data', (d) => { out += d; const m = /端口 (\d+)/.exec(out); if (m) done(Number(m[1])); });
});
const args = ['--ignore-certificate-errors'];
if (process.getuid() === 0) args.push('--no-sandbox');
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args });
const times = [];
let bytes = 0;
for (let i = 0; i < Number(runs); ++i) {
  const context = await browser.newContext({ ...devices['Pixel 5'], ignoreHTTPSErrors: true });
  const page = await context.newPage();
  const cdp = await context.newCDPSession(page);
  await cdp.send('Emulation.setCPUThrottlingRate', { rate: 4 });
  await cdp.send('Network.enable');
  let transferred = 0;
  cdp.on('Network.loadingFinished', (e) => { transferred += e.encodedDataLength; });
  await page.goto(`https://127.0.0.1:${port}/`);
  await page.locator('#pairing').waitFor();
  times.push(await page.evaluate(() => performance.now()));
  bytes = transferred;
  await context.close();
}
times.sort((a, b) => a - b);
console.log(`page first load: ${bytes} bytes, interactive median ${times[times.length >> 1].toFixed(0)} ms (4× CPU slowdown, ${runs} runs)`);
await browser.close();
service.kill();

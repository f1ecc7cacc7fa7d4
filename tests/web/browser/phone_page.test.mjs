// The phone page in Debian's chromium on a phone's screen, against a real qinghe-web serving a
// fresh base directory. Usage: node phone_page.test.mjs BIN_DIR SCREENSHOT_DIR
import { spawn, execFileSync } from 'node:child_process';
import { X509Certificate, createHash } from 'node:crypto';
import { mkdtempSync, mkdirSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import assert from 'node:assert/strict';
import { chromium, devices } from 'playwright-core';

const [bin, shots] = process.argv.slice(2);
mkdirSync(shots, { recursive: true });
const base = mkdtempSync(join(tmpdir(), 'qinghe-web-'));
execFileSync(join(bin, 'qinghe-setup'), [base]);
const hostile = '<img src=x onerror=alert(1)>';
execFileSync('sqlite3', [join(base, 'data/支出项.edb'), `INSERT INTO "记录" VALUES ('${hostile.replace(/'/g, "''")}')`]);

const tool = (...args) => execFileSync(join(bin, 'qinghe-web'), ['--home', base, ...args], { encoding: 'utf8' });
function exported(kind) {
  const file = join(base, `export-${kind}.csv`);
  execFileSync(join(bin, 'qinghe-export'), ['--home', base, '--ledger', kind, file]);
  return readFileSync(file, 'utf8').replace(/^\uFEFF/, '').trim().split(/\r?\n/).slice(1);
}
const rowsWith = (kind, text) => exported(kind).filter((row) => row.includes(text));

let service;
let port;
async function startService() {
  service = spawn(join(bin, 'qinghe-web'), ['--home', base, '--listen', '127.0.0.1', '--port', String(port || 0)]);
  port = await new Promise((done, fail) => {
    let out = '';
    service.stdout.on('data', (d) => {
      out += d;
      const m = /端口 (\d+)/.exec(out);
      if (m) done(Number(m[1]));
    });
    service.on('exit', (code) => fail(new Error(`qinghe-web ended with ${code}: ${out}`)));
  });
}
await startService();
const origin = `https://127.0.0.1:${port}`;
// The page's certificate is trusted by its key, as on a phone that installed the family authority.
const pem = readFileSync(join(base, 'web/服务器证书.pem'), 'utf8');
const spki = new X509Certificate(pem).publicKey.export({ type: 'spki', format: 'der' });
const pin = createHash('sha256').update(spki).digest('base64');

const args = [`--ignore-certificate-errors-spki-list=${pin}`, '--lang=zh-CN'];
if (process.getuid() === 0) args.push('--no-sandbox');
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args });
const phone = devices['Pixel 5'];
const failures = [];
async function step(name, body) {
  try {
    await body();
    console.log(`PASS ${name}`);
  } catch (e) {
    failures.push(name);
    console.log(`FAIL ${name}\n${e.stack}`);
  }
}

function pairingCode(name, member) {
  const out = tool('--port', String(port), '--pair', name, '--member', member);
  return { code: /配对码：(\d{8})/.exec(out)[1], link: /打开：(\S+)/.exec(out)[1] };
}

async function pairedPage(context, name, member) {
  const page = await context.newPage();
  page.on('dialog', () => failures.push(`a dialog opened on ${name}`));
  await page.goto(origin + '/');
  const { code } = pairingCode(name, member);
  await page.locator('#code').fill(code);
  await page.locator('#phone-name').fill(name);
  await page.locator('#phone-member').selectOption(member);
  await page.screenshot({ path: join(shots, `web-pairing-${member}.png`) });
  await page.locator('#pair').click();
  await page.locator('#entry').waitFor();
  return page;
}

async function enter(page, { kind = '支出', amount, category, note = '' }) {
  await page.locator(`.kind[data-kind="${kind}"]`).click();
  for (const key of amount) await page.locator('#keypad button', { hasText: key }).first().click();
  await page.locator('#categories button', { hasText: category }).first().click();
  await page.locator('#note').fill(note);
  await page.locator('#book').click();
}
const states = (page) => page.locator('#entries .state').allTextContents();

const context = await browser.newContext({ ...phone, locale: 'zh-CN' });
let page;
await step('pair by the code, then an expense and an income', async () => {
  page = await pairedPage(context, '妈妈的手机', '妈妈');
  assert.equal(await page.locator('#person').inputValue(), '妈妈');
  await page.screenshot({ path: join(shots, 'web-entry.png') });
  await enter(page, { amount: '38.5', category: '餐饮', note: '午饭' });
  await enter(page, { kind: '收入', amount: '3000', category: '工资', note: '十二月' });
  await page.locator('#entries .state', { hasText: '等待发送' }).first().waitFor({ state: 'detached' });
  assert.deepEqual(await states(page), ['已记账', '已记账']);
  await page.screenshot({ path: join(shots, 'web-booked.png'), fullPage: true });
  assert.equal(rowsWith('支出', '午饭').length, 1);
  assert.equal(rowsWith('收入', '十二月').length, 1);
  assert.match(rowsWith('支出', '午饭')[0], /38\.5/);
});

await step('a category of markup is shown as text', async () => {
  await page.locator('.kind[data-kind="支出"]').click();
  const tap = page.locator('#categories button', { hasText: hostile });
  assert.equal(await tap.textContent(), hostile);
  assert.equal(await page.locator('#categories img').count(), 0);
  await enter(page, { amount: '1', category: hostile, note: '标记' });
  await page.locator('#entries li', { hasText: '标记' }).locator('.state', { hasText: '已记账' }).waitFor();
  assert.equal(await page.locator('#entries img').count(), 0);
  assert.equal(rowsWith('支出', '标记').length, 1);
});

await step('offline, three entries wait and go once when back', async () => {
  await context.setOffline(true);
  for (const n of ['1', '2', '3']) await enter(page, { amount: n, category: '交通', note: `地铁${n}` });
  assert.deepEqual((await states(page)).slice(0, 3), ['等待发送', '等待发送', '等待发送']);
  await page.screenshot({ path: join(shots, 'web-offline.png'), fullPage: true });
  assert.equal(rowsWith('支出', '地铁').length, 0);
  await context.setOffline(false);
  await page.locator('#entries .state', { hasText: '等待发送' }).first().waitFor({ state: 'detached', timeout: 20000 });
  for (const n of ['1', '2', '3']) assert.equal(rowsWith('支出', `地铁${n}`).length, 1);
});

await step('the page loads offline from its service worker', async () => {
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: 20000 }).catch(async () => {
    await page.reload();
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: 20000 });
  });
  await context.setOffline(true);
  await page.reload();
  await page.locator('#entry').waitFor();
  await enter(page, { amount: '7', category: '交通', note: '离线打开' });
  await context.setOffline(false);
  await page.locator('#entries li', { hasText: '离线打开' }).locator('.state', { hasText: '已记账' }).waitFor({ timeout: 20000 });
  assert.equal(rowsWith('支出', '离线打开').length, 1);
});

await step('the same request twice and from two tabs is booked once', async () => {
  const second = await context.newPage();
  await second.goto(origin + '/');
  const entry = { id: '9b2f7c1e-4d3a-4b5c-8e6f-7a8b9c0d1e2f', kind: '支出', amount: '12', date: await page.locator('#date').inputValue(),
    person: '妈妈', category: '餐饮', note: '两个标签' };
  const send = (p) => p.evaluate((x) => fetch('/api/entries', { method: 'POST', headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(x) }).then((r) => r.status), entry);
  assert.deepEqual(await Promise.all([send(page), send(page), send(second), send(second)]), [200, 200, 200, 200]);
  assert.equal(rowsWith('支出', '两个标签').length, 1);
  await second.close();
});

await step('a 1 MB body and plain HTTP are refused', async () => {
  const status = await page.evaluate(() => fetch('/api/entries', { method: 'POST', headers: { 'Content-Type': 'application/json' },
    body: ' '.repeat(1 << 20) }).then((r) => r.status));
  assert.equal(status, 413);
  const plain = await context.newPage();
  const answer = await plain.goto(`http://127.0.0.1:${port}/`).catch(() => null);
  assert.ok(answer === null || answer.status() >= 400);
  await plain.close();
});

await step('a revoked phone is refused', async () => {
  tool('--revoke', '妈妈的手机');
  await enter(page, { amount: '5', category: '餐饮', note: '取消之后' });
  await page.locator('#message', { hasText: '没有配对或已被取消' }).waitFor();
  assert.equal((await states(page))[0], '等待发送');
  assert.equal(rowsWith('支出', '取消之后').length, 0);
});

await step('six wrong codes pause pairing', async () => {
  const stranger = await browser.newContext({ ...phone, locale: 'zh-CN' });
  const p = await stranger.newPage();
  await p.goto(origin + '/');
  const { code } = pairingCode('陌生手机', '爸爸');
  const wrong = code === '00000000' ? '00000001' : '00000000';
  for (let i = 0; i < 5; ++i) {
    await p.locator('#code').fill(wrong);
    await p.locator('#pair').click();
    await p.locator('#message', { hasText: '配对码不对' }).waitFor();
    await p.locator('#message').evaluate((m) => { m.textContent = ''; });
  }
  await p.locator('#code').fill(code);
  await p.locator('#pair').click();
  await p.locator('#message', { hasText: '错误次数太多' }).waitFor();
  await p.screenshot({ path: join(shots, 'web-paused.png') });
  assert.equal(await p.locator('#entry').isHidden(), true);
  await stranger.close();
});

await browser.close();
service.kill();
if (failures.length) {
  console.log(`failed: ${failures.join(', ')}`);
  process.exit(1);
}

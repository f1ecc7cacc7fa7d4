'use strict';
// Phone entry: every entry gets its own id before its first try and waits in localStorage
// until the service answers, so a lost answer or a day offline never loses or doubles it.
const $ = (id) => document.getElementById(id);
const STORE = 'qinghe.entries';
const PHONE = 'qinghe.phone';
const SHOWN = 20;
let kind = '支出';
let category = '';
let amount = '0';
let sending = false;

function entries() { try { return JSON.parse(localStorage.getItem(STORE)) || []; } catch (e) { return []; } }
function keep(list) {
  // The waiting ones are kept whatever their number; of the booked, the newest stay.
  let booked = 0;
  localStorage.setItem(STORE, JSON.stringify(list.filter((x) => x.state !== '已记账' || ++booked <= SHOWN)));
}
function say(text) { $('message').textContent = text; }
function today() {
  const d = new Date();
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
}

function showEntries() {
  const list = $('entries');
  list.replaceChildren();
  for (const x of entries().slice(0, SHOWN)) {
    const li = document.createElement('li');
    const what = document.createElement('span');
    what.textContent = `${x.date} ${x.kind} ${x.category} ${x.amount} 元${x.note ? ' · ' + x.note : ''}`;
    const state = document.createElement('span');
    state.className = x.state === '已记账' ? 'state' : 'state waiting';
    state.textContent = x.state;
    li.append(what, state);
    list.append(li);
  }
}

function showCategories(phone) {
  const box = $('categories');
  box.replaceChildren();
  for (const text of [...(phone[kind] || []), '其他']) {
    const b = document.createElement('button');
    b.type = 'button';
    b.textContent = text;
    b.setAttribute('aria-pressed', String(text === category));
    b.addEventListener('click', () => {
      category = text;
      $('new-category').hidden = text !== '其他';
      showCategories(phone);
    });
    box.append(b);
  }
}

function press(key) {
  if (key === '⌫') amount = amount.length > 1 ? amount.slice(0, -1) : '0';
  else if (key === '.') { if (!amount.includes('.')) amount += '.'; }
  else {
    const [whole, part] = amount.split('.');
    if (part !== undefined ? part.length < 2 : whole.length < 12) amount = amount === '0' ? key : amount + key;
  }
  $('amount').textContent = amount;
}

async function post(path, body) {
  return fetch(path, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body), credentials: 'same-origin' });
}

async function sendWaiting() {
  if (sending) return;
  sending = true;
  try {
    for (const x of entries().filter((e) => e.state !== '已记账')) {
      let answer;
      try { answer = await post('/api/entries', x); } catch (e) { break; }
      const reply = await answer.json().catch(() => ({}));
      const list = entries();
      const kept = list.find((e) => e.id === x.id);
      if (answer.ok && kept) {
        kept.state = '已记账';
        if (reply.budget) $('budget').textContent = reply.budget;
      } else if (answer.status === 401) {
        say(reply.error || '这部手机还没有配对');
        break;
      } else if (answer.status === 422 && kept) {
        kept.state = '未记账：' + (reply.error || '');
      } else break;
      keep(list);
      showEntries();
    }
  } finally { sending = false; }
}

function book() {
  const text = category === '其他' ? $('new-category').value.trim() : category;
  if (!/^\d{1,12}(\.\d{1,2})?$/.test(amount) || Number(amount) <= 0) return say('请输入金额');
  if (!text) return say('请选择类别');
  const x = { id: crypto.randomUUID(), kind, amount, date: $('date').value, person: $('person').value,
    category: text, note: $('note').value, state: '等待发送' };
  keep([x, ...entries()]);
  amount = '0';
  $('amount').textContent = amount;
  $('note').value = '';
  $('budget').textContent = '';
  say('');
  showEntries();
  sendWaiting();
}

function startEntry(phone) {
  $('pairing').hidden = true;
  $('entry').hidden = false;
  $('recent').hidden = false;
  $('who').textContent = `${phone.name} · ${phone.member}`;
  $('person').value = phone.member;
  $('date').value = today();
  $('date').max = today();
  for (const b of document.querySelectorAll('.kind')) {
    b.addEventListener('click', () => {
      kind = b.dataset.kind;
      category = '';
      for (const k of document.querySelectorAll('.kind')) k.setAttribute('aria-pressed', String(k === b));
      showCategories(phone);
    });
  }
  for (const b of $('keypad').children) b.addEventListener('click', () => press(b.textContent));
  $('entry').addEventListener('submit', (e) => { e.preventDefault(); book(); });
  showCategories(phone);
  showEntries();
  sendWaiting();
}

function startPairing(why) {
  const given = new URLSearchParams(location.hash.slice(1));
  $('pairing').hidden = false;
  $('code').value = given.get('pair') || '';
  $('phone-name').value = given.get('name') || '';
  if (given.get('member')) $('phone-member').value = given.get('member');
  if (why) say(why);
  $('pairing').addEventListener('submit', async (e) => {
    e.preventDefault();
    try {
      const answer = await post('/api/pair', { code: $('code').value, name: $('phone-name').value, member: $('phone-member').value });
      const reply = await answer.json().catch(() => ({}));
      if (!answer.ok) return say(reply.error || '配对失败');
      history.replaceState(null, '', '/');
      say('配对成功');
      load();
    } catch (err) { say('连不上家里的电脑'); }
  });
}

async function load() {
  try {
    const answer = await fetch('/api/phone', { credentials: 'same-origin' });
    const reply = await answer.json().catch(() => ({}));
    if (answer.status === 401) return startPairing(location.hash ? '' : reply.error);
    if (!answer.ok) throw new Error(reply.error);
    localStorage.setItem(PHONE, JSON.stringify(reply));
    startEntry(reply);
  } catch (e) {
    const kept = JSON.parse(localStorage.getItem(PHONE) || 'null');
    if (!kept) return say('连不上家里的电脑');
    say('离线：记下的每一笔会在连上后发送');
    startEntry(kept);
  }
}

window.addEventListener('online', () => { say(''); sendWaiting(); });
setInterval(sendWaiting, 5000);
if ('serviceWorker' in navigator && window.isSecureContext) navigator.serviceWorker.register('/sw.js').catch(() => {});
load();

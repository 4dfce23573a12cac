// The playground in Chromium (the system's, named by CAB_CHROMIUM, driven by
// playwright-core from CAB_NPM): the page served from the web build folder loads with
// no console error, gives the native program's bytes for an input typed in, follows a
// line drawn and a query dragged or moved by keys, steps through the bisection, shows
// the three completions of a pattern as the programs make them, finds a pattern where a
// completer falls short, and gives the same screen again from its address. Screenshots
// of both views (and of the narrow layout) go to CAB_SCREENSHOTS.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import { createRequire } from 'node:module';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { generateLines, generateQueries, inputText } from '../page/generate.js';

const { CAB_WEB: web, CAB_NATIVE: native, CAB_NPM: npm, CAB_CHROMIUM: chromiumPath, CAB_SCREENSHOTS: shots } = process.env;
const { chromium } = createRequire(path.join(npm, 'package.json'))('playwright-core');

const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.json': 'application/json' };
let server, base, browser;
const problems = [];

before(async () => {
  server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://x');
    const file = path.join(web, path.normalize(decodeURIComponent(url.pathname)).replace(/^(\.\.[/\\])+/, ''));
    const name = url.pathname.endsWith('/') ? path.join(file, 'index.html') : file;
    fs.readFile(name, (err, data) => {
      if (err) {
        res.writeHead(404);
        res.end();
        return;
      }
      res.writeHead(200, { 'content-type': types[path.extname(name)] || 'application/octet-stream' });
      res.end(data);
    });
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  base = `http://127.0.0.1:${server.address().port}/`;
  browser = await chromium.launch({ executablePath: chromiumPath, headless: true });
  fs.mkdirSync(shots, { recursive: true });
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
});

async function open(url = base, viewport = { width: 1280, height: 900 }) {
  const page = await browser.newPage({ viewport });
  page.on('console', (m) => {
    if (m.type() === 'error') problems.push(`console: ${m.text()}`);
  });
  page.on('pageerror', (e) => problems.push(`page: ${e.message}`));
  await page.goto(url);
  await page.waitForFunction(() => /answered/.test(document.getElementById('status').textContent));
  return page;
}

function program(name, input, args = []) {
  const r = spawnSync(path.join(native, name), args, { input });
  return { status: r.status, stdout: r.stdout.toString('latin1'), stderr: r.stderr.toString() };
}

async function answered(page, input) {
  const want = program('nearest_crossing', input, ['--threads', '1']);
  await page.waitForFunction(
    ([out, err]) => document.getElementById('output').textContent === out && document.getElementById('errors').textContent === err,
    [want.stdout, want.stderr.replace(/\n$/, '')],
  );
  return want;
}

async function enter(page, input) {
  await page.fill('#input', input);
  await page.click('#answer');
  return answered(page, input);
}

// Where the query line of the drawn answer is, in page pixels: the view is centred
// between the crossing and its foot on the query line, its half-extent 1.6 times the
// distance, so the foot lies a sixth and a half of the height from the centre.
async function footOfQuery(page, dir) {
  const box = await page.locator('#plot').boundingBox();
  const r = box.height / 6.4;
  return [box.x + box.width / 2 + r * dir[0], box.y + box.height / 2 - r * dir[1]];
}

test('the page answers an input typed in with the program bytes, refusals included', async () => {
  const page = await open();
  await answered(page, await page.inputValue('#input'));
  await page.screenshot({ path: path.join(shots, 'crossings.png') });
  const lines = generateLines('point', 60, 3);
  await enter(page, inputText(lines, generateQueries(lines, 5, 3)));
  await enter(page, '3 3\n1 0 0\n0 1 0\n1 1 -2\n1 1 -2\n0 0 1\n1 0 5\n');
  await enter(page, '2 1\n1 0 0\n0 1 0\n1 1 -2\n');
  assert.equal(await page.textContent('#distance'), '1.41421356237309514547');
  await page.close();
});

test('a line drawn, the query dragged and moved by keys change the answer as the program would', async () => {
  const page = await open();
  await enter(page, '2 1\n1 0 0\n0 1 0\n1 1 -20\n');
  const before = await page.textContent('#distance');
  assert.match(before, /^14\.14213562373095/);
  // A line drawn across the middle crosses y = 0 nearer to the query than (0, 0).
  const box = await page.locator('#plot').boundingBox();
  await page.mouse.move(box.x + box.width * 0.55, box.y + box.height * 0.1);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width * 0.56, box.y + box.height * 0.5, { steps: 5 });
  await page.mouse.move(box.x + box.width * 0.55, box.y + box.height * 0.9, { steps: 5 });
  await page.mouse.up();
  await page.waitForFunction(() => document.getElementById('input').value.startsWith('3 1\n'));
  const drawn = await page.inputValue('#input');
  await answered(page, drawn);
  assert.notEqual(await page.textContent('#distance'), before);

  // The query, dragged from its line towards the crossing.
  await enter(page, '2 1\n1 0 0\n0 1 0\n1 1 -20\n');
  await page.click('#fit');
  const [x, y] = await footOfQuery(page, [Math.SQRT1_2, Math.SQRT1_2]);
  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.mouse.move(x - 20, y + 20, { steps: 4 });
  await page.mouse.up();
  await page.waitForFunction(() => !/^2 1\n1 0 0\n0 1 0\n1 1 -20\n$/.test(document.getElementById('input').value));
  const dragged = await page.inputValue('#input');
  assert.match(dragged, /^2 1\n1 0 0\n0 1 0\n1 1 -1?\d\n$/);
  await answered(page, dragged);

  // The keyboard moves the query by one.
  await page.focus('#plot');
  await page.keyboard.press('ArrowUp');
  const [, w] = dragged.match(/1 1 (-?\d+)\n$/);
  await page.waitForFunction((t) => document.getElementById('input').value.endsWith(t), `1 1 ${Number(w) + 1}\n`);
  await answered(page, await page.inputValue('#input'));
  await page.close();
});

test('the step-through shows each strip test of the bisection, and the strip follows it', async () => {
  const page = await open();
  await enter(page, '2 1\n1 0 0\n0 1 0\n1 1 -2\n');
  assert.equal(await page.locator('#steps tbody tr').count(), 61);
  const final = await page.locator('#plot').screenshot();
  await page.click('#step-first');
  await page.waitForFunction(() => /^Step 1 of 60: half-width 500000050, the edge orders differ/.test(document.getElementById('step-text').textContent));
  assert.match(page.url(), /[#&]s=0(&|$)/);
  const first = await page.locator('#plot').screenshot();
  assert.notDeepEqual(first, final, 'the strip drawn at the first half-width');
  await page.click('#step-next');
  await page.waitForFunction(() => /^Step 2 of 60: half-width 250000025,/.test(document.getElementById('step-text').textContent));
  await page.focus('#step');
  await page.keyboard.press('End');
  await page.waitForFunction(() => /^Final test: half-width 1\.41421356\d*, the edge orders differ; lines 2 and 1 swap order/.test(document.getElementById('step-text').textContent));
  assert.deepEqual(await page.locator('#plot').screenshot(), final);
  await page.close();
});

test('generated inputs of 100,000 lines answer in the worker, with progress', async () => {
  const page = await open();
  await page.evaluate(() => {
    window.seen = [];
    new MutationObserver(() => window.seen.push(document.getElementById('status').textContent)).observe(
      document.getElementById('status'), { childList: true, characterData: true, subtree: true });
  });
  await page.selectOption('#kind', 'uniform');
  await page.fill('#count', '100000');
  await page.fill('#seed', '5');
  await page.click('#generate');
  await page.waitForFunction(() => /^100000 lines, 4 queries answered/.test(document.getElementById('status').textContent), null, {
    timeout: 120000,
  });
  await answered(page, await page.inputValue('#input'));
  assert.ok((await page.evaluate(() => window.seen)).includes('Answering: 4 of 4 queries'));
  await page.close();
});

test('the brackets view shows the three completions as the programs make them, and finds a shortfall', async () => {
  const page = await open();
  // The views change from the keyboard too: the arrow keys move between the tabs.
  await page.focus('#tab-crossings');
  await page.keyboard.press('ArrowRight');
  assert.equal(await page.isVisible('#brackets'), true);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'tab-brackets');
  for (const p of ['(??(?)?)?(', '((?)?)??', ')?(', '?'.repeat(20)]) {
    await page.fill('#pattern', p);
    for (const k of ['brute', 'dp', 'greedy']) {
      const want = program(`brackets_${k}`, p).stdout;
      await page.waitForFunction(
        ([k, want]) => document.querySelector(`#completion-${k} code.text`)?.textContent === want,
        [k, want],
      );
    }
  }
  await page.selectOption('#completer', 'greedy');
  await page.click('#search');
  await page.waitForFunction(() => /^Shortest found/.test(document.getElementById('search-result').textContent), null, {
    timeout: 60000,
  });
  const found = await page.inputValue('#pattern');
  await page.waitForFunction((p) => document.querySelector('#completion-greedy .short') && document.querySelector('#completion-brute code.text')?.textContent.length === p.length, found);
  // A generated pattern on which both dp and greedy fall short, for the screenshot.
  await page.fill('#plength', '26');
  await page.fill('#pwild', '12');
  await page.fill('#pseed', '2');
  await page.click('#pgenerate');
  const generated = await page.inputValue('#pattern');
  for (const k of ['brute', 'dp', 'greedy'])
    await page.waitForFunction(
      ([k, want]) => document.querySelector(`#completion-${k} code.text`)?.textContent === want,
      [k, program(`brackets_${k}`, generated).stdout],
    );
  assert.equal(await page.locator('.completion .short').count(), 2);
  await page.screenshot({ path: path.join(shots, 'brackets.png'), fullPage: true });
  await page.close();
});

test('a link gives the same screen back', async () => {
  const page = await open();
  const input = '3 2\n1 0 0\n0 1 0\n1 -1 4\n1 1 -2\n0 1 -7\n';
  await enter(page, input);
  await page.fill('#query', '2');
  await page.press('#query', 'Enter');
  await page.waitForFunction(() => /[#&]q=2/.test(location.hash));
  await page.click('#tab-brackets');
  await page.fill('#pattern', '((?)?)??');
  await page.waitForFunction(() => /p=%28%28%3F/.test(location.hash));
  const url = page.url();
  const distance = await page.textContent('#distance');
  await page.close();

  const again = await open(url);
  assert.equal(await again.inputValue('#pattern'), '((?)?)??');
  assert.equal(await again.isVisible('#brackets'), true);
  await again.click('#tab-crossings');
  assert.equal(await again.inputValue('#input'), input);
  await answered(again, input);
  assert.equal(await again.textContent('#distance'), distance);
  await again.close();

  const narrow = await open(url.replace('v=brackets', 'v=crossings'), { width: 390, height: 844 });
  await narrow.screenshot({ path: path.join(shots, 'narrow.png'), fullPage: true });
  await narrow.close();
});

test('no console errors on any page', () => {
  assert.deepEqual(problems, []);
});

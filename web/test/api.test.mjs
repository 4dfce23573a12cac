// The JavaScript API against the native programs: on seeded inputs of every kind the
// page generates, each answer, explained answer, refusal and completion must be the
// programs' own bytes. CAB_WEB is the web build folder, CAB_NATIVE the folder of the
// native programs built beside it.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import path from 'node:path';
import { test } from 'node:test';

import { generateLines, generatePattern, generateQueries, inputText, kinds, random } from '../page/generate.js';

const web = process.env.CAB_WEB;
const native = process.env.CAB_NATIVE;
if (!web || !native) throw new Error('CAB_WEB and CAB_NATIVE name the build folders');
// The built package (its module inlined), not the source folder's index.js.
const { load, matchedPairs, CabError, run } = await import(path.join(web, 'cab', 'index.js'));
const api = await load();

function program(name, input, args = []) {
  const r = spawnSync(path.join(native, name), args, { input, maxBuffer: 1 << 30 });
  if (r.error) throw r.error;
  return { status: r.status, stdout: r.stdout.toString('latin1'), stderr: r.stderr.toString() };
}

// What the API makes of an input, in the program's words: the answer lines before a
// failure, and the failure's message.
function apiRun(input, explain) {
  const line = (a) => (explain ? a.text : api.formatDistance(a.distance)) + '\n';
  try {
    return { status: 0, stdout: api.explain(input).map(line).join(''), stderr: '' };
  } catch (e) {
    assert.ok(e instanceof CabError, String(e));
    return {
      status: 1,
      stdout: (e.answered || []).map(line).join(''),
      stderr: `nearest_crossing: ${e.message}\n`,
    };
  }
}

function sameAsProgram(input, what) {
  for (const explain of [false, true]) {
    const want = program('nearest_crossing', input, explain ? ['--explain', '--threads', '1'] : ['--threads', '1']);
    assert.deepEqual(apiRun(input, explain), want, `${what}${explain ? ' --explain' : ''}`);
  }
}

test('answers and explained answers are the program bytes on seeded inputs of every kind', () => {
  for (const kind of kinds)
    for (let seed = 1; seed <= 40; seed++) {
      const r = random(seed);
      const n = r.int(1, seed < 30 ? 40 : 1500);
      const lines = generateLines(kind, n, seed, seed % 3 ? 1000 : 20);
      const queries = generateQueries(lines, r.int(1, 6), seed, seed % 3 ? 1000 : 20);
      sameAsProgram(inputText(lines, queries), `${kind} seed ${seed}`);
    }
});

test('trace gives the answer of explain and the 61 strip tests of the bisection', () => {
  for (let seed = 1; seed <= 30; seed++) {
    const lines = generateLines(kinds[seed % 3], 50 + seed * 10, seed);
    const queries = generateQueries(lines, 3, seed);
    const explained = api.explain(lines, queries);
    api.trace(lines, queries).forEach((t, k) => {
      const { text, ...numbers } = explained[k];
      const { steps, ...answer } = t;
      assert.deepEqual(answer, numbers);
      assert.equal(steps.length, 61);
      // Each step halves the bounds the one before left, and keeps the half where the
      // orders differ; the final test is made at the last upper bound.
      let lo = 0, hi = 1000000100.0;
      steps.slice(0, 60).forEach((s) => {
        assert.equal(s.halfWidth, (lo + hi) / 2);
        if (s.differ) hi = s.halfWidth;
        else lo = s.halfWidth;
        assert.deepEqual([s.lo, s.hi], [lo, hi]);
      });
      assert.deepEqual(steps[60], { halfWidth: hi, differ: answer.source === 'strip' || steps[60].differ, lo, hi });
      if (answer.source === 'strip') assert.ok(steps[60].differ);
    });
  }
  const [t] = api.trace('2 1\n1 0 0\n0 1 0\n1 1 0\n');
  assert.ok(t.steps.every((s) => s.differ), 'a crossing on the query line: every test differs');
});

test('the search rounds at x87 precision in WebAssembly too, whose long double is binary128', () => {
  // 2 / sqrt(2): the root rounded to double, the quotient taken at extended precision and
  // rounded once; a quotient in double arithmetic comes out one unit lower.
  const [d] = api.nearestCrossing([[1, 0, 0], [0, 1, 0]], [[1, 1, -2]]);
  assert.equal(d, Math.SQRT2);
  assert.notEqual(d, 2 / Math.SQRT2);
  assert.equal(api.formatDistance(d), '1.41421356237309514547');
});

test('the array forms give the answers of the text form', () => {
  const lines = generateLines('uniform', 300, 7);
  const queries = generateQueries(lines, 8, 7);
  const byText = api.nearestCrossing(inputText(lines, queries));
  assert.deepEqual(api.nearestCrossing(lines, queries), byText);
  const triples = [];
  for (let i = 0; i < lines.length; i += 3) triples.push([lines[i], lines[i + 1], lines[i + 2]]);
  const objects = triples.map(([a, b, c]) => ({ a, b, c }));
  assert.deepEqual(api.nearestCrossing(triples, queries), byText);
  assert.deepEqual(api.nearestCrossing(objects, [[queries[0], queries[1], queries[2]]]), byText.subarray(0, 1));
  const set = api.lineSet(triples);
  assert.equal(set.size, 300);
  assert.equal(set.distance(queries.subarray(0, 3)), byText[0]);
  set.free();
  assert.throws(() => set.distance([1, 0, 0]), /freed/);
  assert.throws(() => api.nearestCrossing([[1, 2.5, 3]], [[1, 0, 0]]), RangeError);
});

test('refused input and broken contracts are worded as the program words them, after the answers before', () => {
  const cases = [
    '',
    ' \n\t',
    '2 1\n1 0 0\n0 1 0\n1 1 -2\n',
    '1 1\n1 0 0\n0 1 0\n',                     // no line crosses the query: 1e200
    '1 1\n1 0 0\n1 0 5\n',                     // every line parallel to the query
    '2 2\n1 0 0\n0 1 0\n1 1 -2\n0 0 1\n',      // u = v = 0 at query 2
    '3 2\n1 2 3\n3 6 9\n0 1 0\n1 1 1\n0 1 4\n', // proportional lines
    '2 3\n1 0 0\n0 1 0\n1 1 -2\n0 1\n',        // incomplete query
    '2 1\n1 0 0\n0 1\n',                       // incomplete line record
    '2 1\n1 0 0\n0 1 2a\n1 1 1\n',
    '1 1\n1 0 0\n0 1 -2.5\n',
    '1 1\n1 0 0\n0 1 2147483648\n',
    '-1 0\n',
    '1000101 1\n',
    'x',
    '1',
    '2 -3\n1 0 0\n0 1 0\n',
  ];
  for (const input of cases) sameAsProgram(input, JSON.stringify(input));
  assert.throws(() => api.nearestCrossing('x'), CabError);
});

test('the three completers give the programs bytes, strings and bytes alike', () => {
  const programs = { brackets_brute: api.completeBrute, brackets_dp: api.completeDp, brackets_greedy: api.completeGreedy };
  const patterns = ['', '?', '??', '????', ')(', '((?) ()?)'.replace(' ', ''), '?a?b)(', '(((???', '\xff?(?)'];
  for (let seed = 1; seed <= 150; seed++) {
    const r = random(seed);
    patterns.push(generatePattern(r.int(1, seed < 120 ? 60 : 3000), r.int(0, 30), seed));
  }
  for (const p of patterns)
    for (const [name, complete] of Object.entries(programs)) {
      const bytes = Buffer.from(p, 'latin1');
      const want = program(name, bytes);
      assert.equal(want.status, 0, `${name} ${p}`);
      const got = complete(new Uint8Array(bytes));
      assert.ok(got instanceof Uint8Array);
      assert.equal(Buffer.from(got).toString('latin1'), want.stdout, `${name} on ${p}`);
      if (/^[\x00-\x7f]*$/.test(p)) assert.equal(complete(p), want.stdout, `${name} on the string ${p}`);
    }
});

test('a pattern over the dp limit is refused in the program words', () => {
  const p = '?'.repeat(30000);
  const want = program('brackets_dp', p);
  assert.equal(want.status, 1);
  assert.throws(() => api.completeDp(p), (e) => `brackets_dp: ${e.message}\n` === want.stderr);
  assert.equal(api.completeDp(p.slice(1)).length, 29999);
});

test('matched pairs follow the count of the programs', () => {
  for (let seed = 1; seed <= 200; seed++) {
    const r = random(seed);
    const p = generatePattern(r.int(0, 80), 0, seed) + (seed % 5 ? '' : 'x)');
    const { count, pairs, partner } = matchedPairs(p);
    let open = 0, plain = 0;
    for (const ch of p) {
      if (ch === '(') open++;
      else if (ch === ')' && open > 0) {
        open--;
        plain++;
      }
    }
    assert.equal(count, plain, p);
    for (let k = 0; k < pairs.length; k += 2) {
      const [i, j] = [pairs[k], pairs[k + 1]];
      assert.ok(i < j && p[i] === '(' && p[j] === ')' && partner[i] === j && partner[j] === i, p);
    }
    const inPairs = partner.filter((x) => x >= 0).length;
    assert.equal(inPairs, 2 * count);
  }
  assert.deepEqual(api.matchedPairs('(()'), matchedPairs(new TextEncoder().encode('(()')));
});

test('run gives each program\'s status, standard output and standard error, options and messages included', async () => {
  const lines = generateLines('point', 200, 9);
  const crossings = inputText(lines, generateQueries(lines, 6, 9));
  const many = inputText(lines, generateQueries(lines, 60, 10));
  const cases = [
    ['nearest_crossing', crossings, []],
    ['nearest_crossing', crossings, ['--explain']],
    ['nearest_crossing', crossings, ['--queries', '2-4']],
    ['nearest_crossing', crossings, ['--queries=5-', '--explain', '--threads', '1']],
    ['nearest_crossing', '3 2\n1 2 3\n3 6 9\n0 1 0\n1 1 1\n0 1 4\n', []],
    ['nearest_crossing', '2 2\n1 0 0\n0 1 0\n1 1 -2\n0 1 x\n', []],
    ['nearest_crossing', '', []],
    ['nearest_crossing', crossings, ['--threads', '0']],
    // More threads than WebAssembly can start: the run goes on without them.
    ['nearest_crossing', many, ['--threads', '4']],
    ['nearest_crossing', many, ['--threads=3', '--explain', '--queries', '7-40']],
    ['nearest_crossing', many, ['-']],
    ['nearest_crossing', crossings, ['--queries', '3-1']],
    ['nearest_crossing', crossings, ['--bogus']],
    ['nearest_crossing', '', ['--help']],
    ['nearest_crossing', '', ['--version']],
    ['brackets_brute', '((?)??', []],
    ['brackets_brute', '(?? ?)) ((?\n', ['--each']],
    ['brackets_dp', '?'.repeat(30000), []],
    ['brackets_dp', '((?)??\x00?)', []],
    ['brackets_dp', '', ['--help']],
    ['brackets_greedy', generatePattern(5000, 2000, 4), []],
    ['brackets_greedy', '(?\n??)', ['--each']],
    ['brackets_greedy', '', ['-h', '--each']],
    ['brackets_greedy', 'x', ['--each', '--queries', '1']],
  ];
  for (const [name, input, args] of cases) {
    const want = program(name, Buffer.from(input, 'latin1'), args);
    const got = await run(name, Buffer.from(input, 'latin1'), args);
    assert.ok(got.stdout instanceof Uint8Array);
    assert.deepEqual(
      { status: got.status, stdout: Buffer.from(got.stdout).toString('latin1'), stderr: got.stderr },
      want,
      `${name} ${args.join(' ')} on ${JSON.stringify(input.slice(0, 40))}`,
    );
  }
  assert.equal(api.run, run);
  await assert.rejects(run('cat', ''), TypeError);
});

test('load gives one API however often it is called', async () => {
  assert.equal(await load(), api);
});

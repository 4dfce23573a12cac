// The WebAssembly half of web_bench.py: the search of the web build's API on one input
// file, in this Node process on its one thread. Prints one JSON line: the seconds of
// instantiating the module, then per round those of reading the input (parseInput) and
// of answering every query on one line set, and of the whole program run in process
// (run(), a fresh instance of its module included), and the answers as nearest_crossing
// writes them, for the comparison with the program.
// Usage: node web_search.mjs WEB_BUILD INPUT ROUNDS
import fs from 'node:fs';
import path from 'node:path';

const [web, input, rounds] = process.argv.slice(2);
const t0 = performance.now();
const { load, run } = await import(path.resolve(web, 'cab', 'index.js'));
const api = await load();
const instantiate = (performance.now() - t0) / 1000;
const bytes = fs.readFileSync(input);
const read = [], answer = [], whole = [];
let out = '';
for (let r = 0; r < Number(rounds); r++) {
  const a = performance.now();
  const { lines, queries } = api.parseInput(bytes);
  const b = performance.now();
  const set = api.lineSet(lines);
  const d = [];
  for (let k = 0; k < queries.length / 3; k++) d.push(set.distance(queries.subarray(3 * k, 3 * k + 3), k + 1));
  set.free();
  const c = performance.now();
  read.push((b - a) / 1000);
  answer.push((c - b) / 1000);
  out = d.map((x) => api.formatDistance(x) + '\n').join('');
  const e = performance.now();
  const r = await run('nearest_crossing', bytes, ['--threads', '1']);
  whole.push((performance.now() - e) / 1000);
  if (Buffer.from(r.stdout).toString('latin1') !== out) throw new Error('run() gave other bytes');
}
console.log(JSON.stringify({ instantiate, read, answer, whole, out }));

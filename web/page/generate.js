// Seeded random inputs for the page and its tests: line sets of three kinds, queries,
// bracket patterns, and the programs' input text. The same seed gives the same input
// in every browser and in Node (a 32-bit generator, integer arithmetic only).
//
// Every line set keeps the programs' input contract: no two lines are one line written
// with proportional coefficients (each line is reduced by the gcd of its coefficients
// and kept only when that form is new), and with a range of at most 32,767 the a and b
// of the lines and the u and v of the queries stay within it, so the answers are exact
// (c and w take no part in the integer products). Cost: linear in the count, with
// a set of the forms kept.

// mulberry32: a fast 32-bit generator; next() gives an unsigned 32-bit integer.
export function random(seed) {
  let s = seed >>> 0;
  const next = () => {
    s = (s + 0x6d2b79f5) >>> 0;
    let t = s;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return (t ^ (t >>> 14)) >>> 0;
  };
  // An integer in [lo, hi].
  const int = (lo, hi) => lo + (next() % (hi - lo + 1));
  return { next, int };
}

function gcd(a, b) {
  a = Math.abs(a);
  b = Math.abs(b);
  while (b) [a, b] = [b, a % b];
  return a;
}

// The form of a line that proportional lines share: divided by the gcd, the first
// nonzero coefficient positive.
function form(a, b, c) {
  const g = gcd(gcd(a, b), c) || 1;
  let s = a !== 0 ? Math.sign(a) : b !== 0 ? Math.sign(b) : Math.sign(c) || 1;
  return `${(s * a) / g},${(s * b) / g},${(s * c) / g}`;
}

export const kinds = ['uniform', 'point', 'directions'];

// count lines of a kind: uniform (every coefficient in [-range, range]), point (all
// through one integer point), directions (a few directions, parallel lines on each).
export function generateLines(kind, count, seed, range = 1000) {
  const r = random(seed);
  const out = new Int32Array(3 * count);
  const seen = new Set();
  const px = r.int(-range, range), py = r.int(-range, range);
  const dirs = [];
  for (let k = 0; k < 2 + (r.next() % 4); k++) {
    let a, b;
    do {
      a = r.int(-range, range);
      b = r.int(-range, range);
    } while (a === 0 && b === 0);
    dirs.push([a, b]);
  }
  let n = 0;
  for (let tries = 0; n < count && tries < 20 * count + 100; tries++) {
    let a, b, c;
    if (kind === 'point') {
      // c up to 2 range^2: within 2^31 for ranges up to 32,767.
      a = r.int(-range, range);
      b = r.int(-range, range);
      if (a === 0 && b === 0) continue;
      c = -(a * px + b * py);
    } else if (kind === 'directions') {
      [a, b] = dirs[r.next() % dirs.length];
      c = r.int(-range * 50, range * 50);
    } else {
      a = r.int(-range, range);
      b = r.int(-range, range);
      c = r.int(-range, range);
    }
    const f = form(a, b, c);
    if (seen.has(f)) continue;
    seen.add(f);
    out[3 * n] = a;
    out[3 * n + 1] = b;
    out[3 * n + 2] = c;
    n++;
  }
  return out.subarray(0, 3 * n);
}

// count queries, now and then vertical (v = 0) or parallel to a line of the set.
export function generateQueries(lines, count, seed, range = 1000) {
  const r = random(seed ^ 0x5bd1e995);
  const out = new Int32Array(3 * count);
  const n = lines.length / 3;
  for (let k = 0; k < count; k++) {
    let u, v;
    const pick = r.next() % 8;
    if (pick === 0 && n > 0) {
      const j = r.next() % n;
      u = lines[3 * j];
      v = lines[3 * j + 1];
    } else if (pick === 1) {
      u = r.int(1, range);
      v = 0;
    } else {
      u = r.int(-range, range);
      v = r.int(-range, range);
    }
    if (u === 0 && v === 0) u = 1;
    out[3 * k] = u;
    out[3 * k + 1] = v;
    out[3 * k + 2] = r.int(-range, range);
  }
  return out;
}

// The programs' input: "n q", the lines, the queries, one record a line.
export function inputText(lines, queries) {
  const parts = [`${lines.length / 3} ${queries.length / 3}`];
  for (const t of [lines, queries])
    for (let i = 0; i < t.length; i += 3) parts.push(`${t[i]} ${t[i + 1]} ${t[i + 2]}`);
  return parts.join('\n') + '\n';
}

// A bracket pattern of length bytes with at most wildcards '?' (the rest '(' and ')').
export function generatePattern(length, wildcards, seed) {
  const r = random(seed);
  const b = [];
  let q = 0;
  for (let i = 0; i < length; i++) {
    const x = r.next() % 3;
    if (x === 2 && q < wildcards) {
      b.push('?');
      q++;
    } else b.push(x === 0 || x === 2 ? '(' : ')');
  }
  return b.join('');
}

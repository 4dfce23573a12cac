// The page's state in its address, after the '#', as URL parameters: a link gives back
// what was on screen. v: the view (crossings or brackets); for crossings either the
// generator's kind, count and seed (g=kind,count,seed) or the input itself (in), the
// query shown (q, from 1) and the step (s, 0 to 59 for the bisection, 60 for the final test); for brackets
// the pattern (p) and the completer the search is for (c). An input longer than
// maxInput characters is left out of the address (a link then holds the rest).

export const maxInput = 20000;

export const defaults = {
  view: 'crossings',
  input: null,
  gen: { kind: 'uniform', count: 12, seed: 1 },
  query: 1,
  step: null,
  pattern: '(??(?)?)?(',
  completer: 'greedy',
};

export function readState(hash) {
  const p = new URLSearchParams(hash.replace(/^#/, ''));
  const s = structuredClone(defaults);
  if (p.get('v') === 'brackets') s.view = 'brackets';
  if (p.has('in')) {
    s.input = p.get('in');
    s.gen = null;
  } else if (p.has('g')) {
    const [kind, count, seed] = p.get('g').split(',');
    s.gen = { kind: kind || 'uniform', count: clampInt(count, 1, 100000, 12), seed: clampInt(seed, 0, 2 ** 31 - 1, 1) };
  }
  if (p.has('q')) s.query = clampInt(p.get('q'), 1, 2 ** 31 - 1, 1);
  if (p.has('s')) s.step = clampInt(p.get('s'), 0, 60, null);
  if (p.has('p')) s.pattern = p.get('p');
  if (p.get('c') === 'dp') s.completer = 'dp';
  return s;
}

export function writeState(s) {
  const p = new URLSearchParams();
  p.set('v', s.view);
  if (s.gen) p.set('g', `${s.gen.kind},${s.gen.count},${s.gen.seed}`);
  else if (s.input !== null && s.input.length <= maxInput) p.set('in', s.input);
  p.set('q', String(s.query));
  if (s.step !== null) p.set('s', String(s.step));
  p.set('p', s.pattern);
  p.set('c', s.completer);
  return '#' + p.toString();
}

function clampInt(text, lo, hi, otherwise) {
  const x = Number.parseInt(text, 10);
  return Number.isFinite(x) && x >= lo && x <= hi ? x : otherwise;
}

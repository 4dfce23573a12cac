// The page's worker: every call of the library runs here, so that an input of 100,000
// lines or a long search of patterns leaves the page responsive. Messages in are
// {id, type, ...}; out come {id, progress: [done, total]} while a call works and then
// {id, result} or {id, error}. Calls run one after the other in the order they came.
import { load } from './cab/index.js';

const ready = load();

// How often a long call reports progress, in milliseconds.
const every = 100;
// The queries whose bisection steps are kept for the step-through.
const maxTraced = 1000;

function lines(input, api, id) {
  let last = 0;
  const progress = (done, total) => {
    const now = Date.now();
    if (now - last >= every || done === total) {
      last = now;
      postMessage({ id, progress: [done, total] });
    }
  };
  let answers = [], failure = null, problem;
  try {
    problem = api.parseInput(input);
  } catch (e) {
    if (!e.problem) return { failure: e.message, answers, lines: new Int32Array(0), queries: new Int32Array(0) };
    problem = e.problem;
    failure = e.message;
  }
  const set = api.lineSet(problem.lines);
  try {
    const q = problem.queries.length / 3;
    for (let k = 0; k < q; k++) {
      try {
        const query = problem.queries.subarray(3 * k, 3 * k + 3);
        const a = set.explain(query, k + 1);
        // The steps of the first queries only: 61 records each.
        if (k < maxTraced) a.steps = set.trace(query, k + 1).steps;
        answers.push(a);
      } catch (e) {
        failure = e.message;
        break;
      }
      progress(k + 1, q);
    }
  } finally {
    set.free();
  }
  return { failure, answers, lines: problem.lines, queries: problem.queries };
}

function brackets(pattern, api) {
  const out = {};
  for (const [name, f] of [['brute', api.completeBrute], ['dp', api.completeDp], ['greedy', api.completeGreedy]]) {
    try {
      const completion = f(pattern);
      out[name] = { completion, ...api.matchedPairs(completion) };
    } catch (e) {
      out[name] = { error: e.message };
    }
  }
  return out;
}

// The shortest random pattern (lengths 1 to maxLength, tries of each) on which the
// completer gives fewer pairs than brackets_brute: each length is tried in full before
// the next, so the first one found is as short as the search can find; a length with
// no more than tries patterns has all of them tried, so below the length found none
// falls short.
function shortfall({ completer, seed, tries, maxLength }, api, id) {
  const f = completer === 'dp' ? api.completeDp : api.completeGreedy;
  let s = seed >>> 0;
  const next = () => {
    s = (s + 0x6d2b79f5) >>> 0;
    let t = s;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return (t ^ (t >>> 14)) >>> 0;
  };
  const chars = '()?';
  let tried = 0;
  for (let n = 1; n <= maxLength; n++) {
    const all = 3 ** n <= tries;
    for (let k = 0; k < (all ? 3 ** n : tries); k++) {
      let p = '';
      for (let i = 0, x = k; i < n; i++, x = Math.floor(x / 3)) p += chars[all ? x % 3 : next() % 3];
      tried++;
      const best = api.matchedPairs(api.completeBrute(p)).count;
      const got = api.matchedPairs(f(p)).count;
      if (got < best) return { pattern: p, tried, best, got };
    }
    postMessage({ id, progress: [n, maxLength] });
  }
  return { pattern: null, tried };
}

onmessage = async (event) => {
  const { id, type } = event.data;
  try {
    const api = await ready;
    let result;
    if (type === 'lines') result = lines(event.data.input, api, id);
    else if (type === 'brackets') result = brackets(event.data.pattern, api);
    else if (type === 'shortfall') result = shortfall(event.data, api, id);
    else if (type === 'format') result = api.formatDistance(event.data.value);
    else throw new Error(`no call ${type}`);
    postMessage({ id, result });
  } catch (e) {
    postMessage({ id, error: String(e && e.message ? e.message : e) });
  }
};

// The library of crossings-and-brackets in WebAssembly, for web pages, workers and Node:
// load() instantiates the module once and gives the API that index.d.ts describes. The
// answers are those of the programs, bit for bit (the WebAssembly build evaluates the
// search in the library's emulated x87 extended type, its long double being binary128).
//
// Arrays and strings go into the module's memory for each call and the results come
// back as plain JavaScript values; a line set that answers many queries is kept there
// by lineSet() until its free(). Errors are thrown as CabError, whose message is the
// program's own words after "PROGRAM: ". Cost: a copy of the arguments per call on top
// of the library's work. run() runs a whole program in process, its options and
// messages included, on a fresh instance of the program's own module (some
// milliseconds to instantiate).
import cabModule from './cab_wasm.js';

export class CabError extends Error {
  constructor(message, code, answered) {
    super(message);
    this.name = 'CabError';
    this.code = code;
    if (answered) this.answered = answered;
  }
}

const sources = ['none', 'parallel', 'strip'];
// The programs as modules of their own, each loaded at its first run.
const programs = {
  nearest_crossing: () => import('./programs/nearest_crossing.js'),
  brackets_brute: () => import('./programs/brackets_brute.js'),
  brackets_dp: () => import('./programs/brackets_dp.js'),
  brackets_greedy: () => import('./programs/brackets_greedy.js'),
};
const loaded = new Map();
const completers = { brute: 0, dp: 1, greedy: 2 };
const encoder = new TextEncoder();
const decoder = new TextDecoder();

let loading = null;

// The API, once the module is instantiated; every call gives the same one.
export function load() {
  if (!loading) loading = cabModule().then(api);
  return loading;
}

// Bytes collected one at a time, in a buffer that doubles as it fills.
function collector() {
  let buf = new Uint8Array(4096), n = 0;
  return {
    put(c) {
      if (c === null || c === undefined) return;
      if (n === buf.length) {
        const b = new Uint8Array(2 * n);
        b.set(buf);
        buf = b;
      }
      buf[n++] = c;
    },
    bytes: () => buf.slice(0, n),
  };
}

// A program run in process, as a process would run it: input its standard input, args
// its arguments; main() runs on a fresh instance of the program's module, so nothing
// is left from one run to the next. Resolves to the exit status, the bytes of standard
// output and the text of standard error.
export async function run(program, input = '', args = []) {
  if (!Object.hasOwn(programs, program)) throw new TypeError(`no program ${program}`);
  if (!loaded.has(program)) loaded.set(program, programs[program]().then((m) => m.default));
  const factory = await loaded.get(program);
  const bytes = bytesOf(input);
  const out = collector(), err = collector();
  let pos = 0, status = null;
  const m = await factory({
    preRun: [(mod) => mod.FS.init(() => (pos < bytes.length ? bytes[pos++] : null), out.put, err.put)],
    // exit() ends main: the runtime throws, and the status is the one exit() was given.
    quit: (code, toThrow) => {
      status = code;
      throw toThrow;
    },
    print: () => {},
    printErr: () => {},
  });
  try {
    const r = m.callMain(args.map(String));
    if (status === null) status = r;
  } catch (e) {
    if (status === null) throw e;
  }
  return { status, stdout: out.bytes(), stderr: decoder.decode(err.bytes()) };
}

// Lines as a flat Int32Array a0 b0 c0 a1 b1 c1 ...: from one already, from an array of
// [a, b, c] or of {a, b, c}.
function flat(lines, what) {
  if (lines instanceof Int32Array) {
    if (lines.length % 3) throw new TypeError(`${what}: a flat array needs three numbers a line`);
    return lines;
  }
  if (!lines || typeof lines.length !== 'number') throw new TypeError(`${what}: an array of lines`);
  const out = new Int32Array(lines.length * 3);
  for (let i = 0; i < lines.length; i++) {
    const l = lines[i];
    const t = Array.isArray(l) || ArrayBuffer.isView(l) ? l : [l.a, l.b, l.c];
    for (let k = 0; k < 3; k++) {
      const x = t[k];
      if (!Number.isInteger(x) || x < -2147483648 || x > 2147483647)
        throw new RangeError(`${what} ${i + 1}: every coefficient a signed 32-bit integer`);
      out[3 * i + k] = x;
    }
  }
  return out;
}

function bytesOf(input) {
  if (typeof input === 'string') return encoder.encode(input);
  if (input instanceof Uint8Array) return input;
  if (ArrayBuffer.isView(input)) return new Uint8Array(input.buffer, input.byteOffset, input.byteLength);
  if (input instanceof ArrayBuffer) return new Uint8Array(input);
  throw new TypeError('a string or a Uint8Array');
}

function api(m) {
  const msgSize = m._cab_message_size();
  const explainSize = m._cab_explain_size();
  const formatSize = m._cab_format_size();
  // Scratch room of the calls: the message, the explain line, three doubles, four ints.
  const msg = m._malloc(msgSize);
  const text = m._malloc(explainSize);
  const nums = m._malloc(32);
  const info = m._malloc(16);
  const stepCount = m._cab_bisection_steps();
  const steps = m._malloc(stepCount * 32);
  if (!msg || !text || !nums || !info || !steps) throw new CabError('out of memory', 1);

  const u8 = () => m.HEAPU8;
  const cstr = (p, n) => {
    const h = u8();
    let e = p;
    if (n === undefined) while (h[e]) e++;
    else e = p + n;
    return decoder.decode(h.subarray(p, e));
  };
  const fail = (code, answered) => new CabError(cstr(msg), code, answered);
  const copyIn = (bytes) => {
    const p = m._malloc(Math.max(bytes.length, 1));
    if (!p) throw new CabError('out of memory', 1);
    u8().set(bytes, p);
    return p;
  };

  function lineSet(lines) {
    const data = flat(lines, 'line');
    const p = copyIn(new Uint8Array(data.buffer, data.byteOffset, data.byteLength));
    const h = m._cab_lines_new(p, data.length / 3);
    m._free(p);
    if (!h) throw new CabError('out of memory', 1);
    let live = true;
    const use = () => {
      if (!live) throw new Error('the line set was freed');
      return h;
    };
    return {
      size: data.length / 3,
      // The distance of query number k (from 1, for the message).
      distance(query, k = 1) {
        const [u, v, w] = flat([query], 'query');
        const code = m._cab_answer(use(), u, v, w, k, nums, msg);
        if (code) throw fail(code);
        return m.HEAPF64[nums >> 3];
      },
      explain(query, k = 1) {
        const [u, v, w] = flat([query], 'query');
        const code = m._cab_explain(use(), u, v, w, k, nums, info, text, msg);
        if (code) throw fail(code);
        const f = m.HEAPF64, i = m.HEAP32;
        const n = i[(info >> 2) + 3];
        return {
          distance: f[nums >> 3],
          source: sources[i[info >> 2]],
          line1: i[(info >> 2) + 1],
          line2: i[(info >> 2) + 2],
          x: f[(nums >> 3) + 1],
          y: f[(nums >> 3) + 2],
          text: cstr(text, n),
        };
      },
      // The answer's numbers (no text) with the bisection's strip tests: the 60 halvings
      // and the final test at the upper bound, each {halfWidth, differ, lo, hi}.
      trace(query, k = 1) {
        const [u, v, w] = flat([query], 'query');
        const code = m._cab_trace(use(), u, v, w, k, nums, info, steps, msg);
        if (code) throw fail(code);
        const f = m.HEAPF64, i = m.HEAP32;
        const out = [];
        for (let j = 0, p = steps >> 3; j < stepCount; j++, p += 4)
          out.push({ halfWidth: f[p], differ: f[p + 1] === 1, lo: f[p + 2], hi: f[p + 3] });
        return {
          distance: f[nums >> 3],
          source: sources[i[info >> 2]],
          line1: i[(info >> 2) + 1],
          line2: i[(info >> 2) + 2],
          x: f[(nums >> 3) + 1],
          y: f[(nums >> 3) + 2],
          steps: out,
        };
      },
      free() {
        if (live) m._cab_lines_free(h);
        live = false;
      },
    };
  }

  // The program's input read whole: {lines, queries} as flat Int32Arrays. On an error at
  // a query the error holds what was read before it as .problem.
  function parseInput(input) {
    const bytes = bytesOf(input);
    const p = copyIn(bytes);
    const st = m._malloc(4);
    const h = m._cab_problem_read(p, bytes.length, st, msg);
    m._free(p);
    const code = m.HEAP32[st >> 2];
    m._free(st);
    if (!h) throw fail(code);
    const take = (ptr, count) => new Int32Array(m.HEAP32.buffer.slice(ptr, ptr + count * 12));
    const problem = {
      lines: take(m._cab_problem_line_data(h), m._cab_problem_lines(h)),
      queries: take(m._cab_problem_query_data(h), m._cab_problem_queries(h)),
    };
    m._cab_problem_free(h);
    if (code) {
      const e = fail(code);
      e.problem = problem;
      throw e;
    }
    return problem;
  }

  // Every query of a problem, given as the program's input or as lines and queries; each
  // gives one result of answer(set, query, k). A broken contract or a refused record
  // throws, with the results before it in .answered, as the program writes them.
  function each(args, answer, progress) {
    let lines, queries, late = null;
    if (args.length === 1) {
      try {
        ({ lines, queries } = parseInput(args[0]));
      } catch (e) {
        if (!e.problem) throw e;
        ({ lines, queries } = e.problem);
        late = e;
      }
    } else {
      lines = args[0];
      queries = flat(args[1], 'query');
    }
    const set = lineSet(lines);
    const out = [];
    try {
      const q = queries.length / 3;
      for (let k = 0; k < q; k++) {
        try {
          out.push(answer(set, queries.subarray(3 * k, 3 * k + 3), k + 1));
        } catch (e) {
          e.answered = out;
          throw e;
        }
        if (progress) progress(k + 1, q);
      }
    } finally {
      set.free();
    }
    if (late) {
      late.answered = out;
      throw late;
    }
    return out;
  }

  function complete(kind) {
    return (pattern) => {
      const str = typeof pattern === 'string';
      const bytes = bytesOf(pattern);
      const p = copyIn(bytes);
      const code = m._cab_complete(kind, p, bytes.length, msg);
      if (code) {
        m._free(p);
        throw fail(code);
      }
      const out = u8().slice(p, p + bytes.length);
      m._free(p);
      return str ? decoder.decode(out) : out;
    };
  }

  return {
    lineSet,
    parseInput,
    nearestCrossing(...args) {
      return Float64Array.from(each(args, (s, q, k) => s.distance(q, k)));
    },
    explain(...args) {
      return each(args, (s, q, k) => s.explain(q, k));
    },
    // The bisection's strip tests of each query, with its answer (see LineSet.trace).
    trace(...args) {
      return each(args, (s, q, k) => s.trace(q, k));
    },
    // The answers with a progress callback (done, total) after each query.
    explainWithProgress(input, progress) {
      return each([input], (s, q, k) => s.explain(q, k), progress);
    },
    formatDistance(d) {
      const p = m._malloc(formatSize);
      const n = m._cab_format(d, 20, p);
      const s = cstr(p, n);
      m._free(p);
      return s;
    },
    completeBrute: complete(completers.brute),
    completeDp: complete(completers.dp),
    completeGreedy: complete(completers.greedy),
    matchedPairs,
    run,
  };
}

// The matched pairs of a string by the programs' count: scanning from the left, '('
// opens, ')' closes the latest open one when there is one. pairs holds open and close
// positions (byte offsets; for a string, of its UTF-8 bytes), in the order they close;
// partner the other end of each position's pair, or -1 for a bracket left unmatched and
// for every other byte.
export function matchedPairs(s) {
  const b = bytesOf(s);
  const partner = new Int32Array(b.length).fill(-1);
  const open = [];
  const pairs = [];
  for (let i = 0; i < b.length; i++) {
    if (b[i] === 40) open.push(i);
    else if (b[i] === 41 && open.length) {
      const j = open.pop();
      partner[i] = j;
      partner[j] = i;
      pairs.push(j, i);
    }
  }
  return { count: pairs.length / 2, pairs: Int32Array.from(pairs), partner };
}

// The playground: the crossings view (an input typed, pasted, generated or drawn; its
// answers as nearest_crossing writes them; the drawing of one query's answer and the
// bisection's steps) and the brackets view (the three completions of a pattern, their
// matched pairs as arcs, and a search for a pattern where a completer falls short).
// Every call of the library runs in worker.js; the state lives in the address.
import { bracketsSvg, drawCrossings, fitView, transform } from './draw.js';
import { generateLines, generatePattern, generateQueries, inputText } from './generate.js';
import { readState, writeState } from './state.js';

const $ = (id) => document.getElementById(id);
const state = readState(location.hash);

// Queries of a generated input.
const generatedQueries = 4;

// ---- the worker: calls with promises; a newer call of a kind makes older results stale
const worker = new Worker('worker.js', { type: 'module' });
let nextId = 1;
const pending = new Map();
worker.onmessage = (e) => {
  const p = pending.get(e.data.id);
  if (!p) return;
  if (e.data.progress) {
    if (p.progress) p.progress(...e.data.progress);
    return;
  }
  pending.delete(e.data.id);
  if ('error' in e.data) p.reject(new Error(e.data.error));
  else p.resolve(e.data.result);
};
worker.onerror = (e) => setStatus(`The library could not start: ${e.message || 'worker error'}`);
function call(message, progress) {
  const id = nextId++;
  return new Promise((resolve, reject) => {
    pending.set(id, { resolve, reject, progress });
    worker.postMessage({ id, ...message });
  });
}

function setStatus(text) {
  $('status').textContent = text;
}

function saveState() {
  history.replaceState(null, '', writeState(state));
}

// ---- views
function showView(view) {
  state.view = view;
  for (const v of ['crossings', 'brackets']) {
    const on = v === view;
    $(v).hidden = !on;
    $(`tab-${v}`).setAttribute('aria-selected', String(on));
    $(`tab-${v}`).tabIndex = on ? 0 : -1;
  }
  saveState();
  if (view === 'crossings') resizeCanvas();
}
for (const v of ['crossings', 'brackets']) $(`tab-${v}`).addEventListener('click', () => showView(v));
$('tab-crossings').parentElement.addEventListener('keydown', (e) => {
  if (e.key !== 'ArrowLeft' && e.key !== 'ArrowRight') return;
  const to = state.view === 'crossings' ? 'brackets' : 'crossings';
  showView(to);
  $(`tab-${to}`).focus();
});

// ---- crossings
let cur = { lines: new Int32Array(0), queries: new Int32Array(0), answers: [], failure: null };
let view = null; // the drawing's centre and extent, kept while the user drags
let drag = null; // {kind: 'query' | 'line', ...}
let latest = 0; // the number of the newest crossings call
let busy = false, again = false;

function generatedText(gen) {
  const lines = generateLines(gen.kind, gen.count, gen.seed);
  return inputText(lines, generateQueries(lines, generatedQueries, gen.seed));
}

function currentQuery() {
  const k = state.query - 1;
  if (3 * k + 2 >= cur.queries.length) return null;
  return [cur.queries[3 * k], cur.queries[3 * k + 1], cur.queries[3 * k + 2]];
}

function currentAnswer() {
  return cur.answers[state.query - 1] || null;
}

// Sends the input to the worker; while a call runs, only the newest input waits.
async function answerInput(fit) {
  if (busy) {
    again = true;
    return;
  }
  busy = true;
  const n = ++latest;
  const input = $('input').value;
  const started = performance.now();
  const bar = $('progress');
  const timer = setTimeout(() => (bar.hidden = false), 150);
  try {
    const r = await call({ type: 'lines', input }, (done, total) => {
      bar.max = total;
      bar.value = done;
      setStatus(`Answering: ${done} of ${total} queries`);
    });
    if (n === latest) {
      cur = r;
      const q = r.queries.length / 3;
      if (state.query > Math.max(q, 1)) state.query = Math.max(q, 1);
      $('query').max = String(Math.max(q, 1));
      $('query').value = String(state.query);
      const ms = performance.now() - started;
      setStatus(`${r.lines.length / 3} lines, ${q} queries answered in ${ms < 10 ? ms.toFixed(1) : Math.round(ms)} ms`);
      showAnswers(fit);
    }
  } catch (e) {
    setStatus(`Failed: ${e.message}`);
  } finally {
    clearTimeout(timer);
    bar.hidden = true;
    busy = false;
    if (again) {
      again = false;
      answerInput(false);
    }
  }
}

function outputText() {
  return cur.answers.map((a) => a.text.split('\t')[0] + '\n').join('');
}

function showAnswers(fit) {
  $('output').textContent = outputText();
  $('errors').textContent = cur.failure ? `nearest_crossing: ${cur.failure}` : '';
  const a = currentAnswer();
  $('distance').textContent = a ? a.text.split('\t')[0] : '–';
  if (!a) $('explained').textContent = cur.failure ? 'no answer (see the message below)' : '–';
  else if (a.source === 'none') $('explained').textContent = 'no crossing found';
  else
    $('explained').textContent =
      `${a.source === 'strip' ? 'strip' : 'parallel'}: lines ${a.line1 + 1} and ${a.line2 + 1} cross at (${a.x}, ${a.y})`;
  if (fit || !view) fitDrawing();
  showSteps();
  draw();
}

function fitDrawing() {
  const q = currentQuery();
  view = q ? fitView(cur.lines, q, currentAnswer()) : { cx: 0, cy: 0, half: 10 };
}

// The half-width the strip is drawn at: the step's, or the answer's final upper bound.
function stripWidth() {
  const a = currentAnswer();
  if (!a) return null;
  if (a.steps) {
    const k = state.step === null ? a.steps.length - 1 : Math.min(state.step, a.steps.length - 1);
    return a.steps[k].halfWidth;
  }
  const q = currentQuery();
  return a.source === 'strip' && q ? a.distance : null;
}

function draw(draft) {
  if (!view) return;
  drawCrossings($('plot'), view, {
    lines: cur.lines,
    query: currentQuery(),
    answer: currentAnswer(),
    delta: stripWidth(),
    draft,
  });
}

function showSteps() {
  const a = currentAnswer();
  const box = $('steps-box');
  if (!a || !a.steps) {
    box.hidden = true;
    return;
  }
  box.hidden = false;
  const last = a.steps.length - 1;
  $('step').max = String(last);
  const k = state.step === null ? last : Math.min(state.step, last);
  $('step').value = String(k);
  const body = $('steps').tBodies[0];
  if (body.dataset.answer !== a.text) {
    body.dataset.answer = a.text;
    body.innerHTML = '';
    a.steps.forEach((s, i) => {
      const tr = body.insertRow();
      tr.className = s.differ ? 'differ' : '';
      for (const v of [i === last ? 'final' : String(i + 1), String(s.halfWidth), s.differ ? 'differ' : 'agree', String(s.lo), String(s.hi)])
        tr.insertCell().textContent = v;
      tr.addEventListener('click', () => setStep(i));
    });
  }
  for (const [i, tr] of [...body.rows].entries()) tr.classList.toggle('current', i === k);
  const s = a.steps[k];
  const pair = k === last && s.differ && a.source === 'strip' ? `; lines ${a.line1 + 1} and ${a.line2 + 1} swap order` : '';
  $('step-text').textContent =
    `${k === last ? 'Final test' : `Step ${k + 1} of ${last}`}: half-width ${s.halfWidth}, ` +
    `the edge orders ${s.differ ? 'differ' : 'agree'}${pair}; bounds after it [${s.lo}, ${s.hi}]`;
  // The table scrolls to the step in its own box; the page stays where it is.
  const box2 = body.closest('.table-scroll'), row = body.rows[k];
  if (row.offsetTop < box2.scrollTop || row.offsetTop + row.offsetHeight > box2.scrollTop + box2.clientHeight)
    box2.scrollTop = row.offsetTop - box2.clientHeight / 2;
}

function setStep(k) {
  const a = currentAnswer();
  if (!a || !a.steps) return;
  const last = a.steps.length - 1;
  state.step = Math.max(0, Math.min(last, k));
  if (state.step === last) state.step = null;
  saveState();
  showSteps();
  draw();
}
$('step').addEventListener('input', () => setStep(Number($('step').value)));
$('step-first').addEventListener('click', () => setStep(0));
$('step-last').addEventListener('click', () => setStep(Infinity));
$('step-prev').addEventListener('click', () => setStep(Number($('step').value) - 1));
$('step-next').addEventListener('click', () => setStep(Number($('step').value) + 1));

function setInputText(text, fromGenerator) {
  $('input').value = text;
  state.gen = fromGenerator || null;
  state.input = fromGenerator ? null : text;
  saveState();
}

$('answer').addEventListener('click', () => {
  setInputText($('input').value, null);
  state.step = null;
  answerInput(true);
});
$('input').addEventListener('keydown', (e) => {
  if (e.key === 'Enter' && (e.ctrlKey || e.metaKey)) $('answer').click();
});
$('generate').addEventListener('click', () => {
  const gen = {
    kind: $('kind').value,
    count: Math.max(1, Math.min(100000, Number($('count').value) || 1)),
    seed: Math.max(0, Number($('seed').value) || 0),
  };
  setInputText(generatedText(gen), gen);
  state.query = 1;
  state.step = null;
  answerInput(true);
});
$('query').addEventListener('change', () => {
  const q = cur.queries.length / 3;
  state.query = Math.max(1, Math.min(Math.max(q, 1), Number($('query').value) || 1));
  $('query').value = String(state.query);
  state.step = null;
  saveState();
  showAnswers(true);
});

// Rewrites the input from the arrays after a drag, and answers it.
function rewrite(lines, queries) {
  setInputText(inputText(lines, queries), null);
  cur = { ...cur, lines, queries };
  answerInput(false);
}

function pointerWorld(e) {
  const c = $('plot');
  const r = c.getBoundingClientRect();
  const sx = ((e.clientX - r.left) / r.width) * c.width, sy = ((e.clientY - r.top) / r.height) * c.height;
  return { sx, sy, world: transform(c, view).toWorld(sx, sy) };
}

$('plot').addEventListener('pointerdown', (e) => {
  if (!view) return;
  const p = pointerWorld(e);
  const q = currentQuery();
  $('plot').setPointerCapture(e.pointerId);
  if (q) {
    const t = transform($('plot'), view);
    const [x, y] = p.world;
    const px = (Math.abs(q[0] * x + q[1] * y + q[2]) / Math.hypot(q[0], q[1])) * t.scale;
    if (px < 10) {
      drag = { kind: 'query' };
      return;
    }
  }
  drag = { kind: 'line', from: p.world.map(Math.round) };
});
$('plot').addEventListener('pointermove', (e) => {
  if (!drag) return;
  const p = pointerWorld(e);
  const [x, y] = p.world;
  if (drag.kind === 'query') {
    const q = currentQuery();
    const w = -Math.round(q[0] * x + q[1] * y);
    if (w === q[2] || Math.abs(w) > 2147483647) return;
    const queries = Int32Array.from(cur.queries);
    queries[3 * (state.query - 1) + 2] = w;
    state.step = null;
    rewrite(cur.lines, queries);
    draw();
  } else draw([...drag.from, Math.round(x), Math.round(y)]);
});
$('plot').addEventListener('pointerup', (e) => {
  if (!drag) return;
  const d = drag;
  drag = null;
  if (d.kind !== 'line') return;
  const [x1, y1] = pointerWorld(e).world.map(Math.round);
  const [x0, y0] = d.from;
  const a = y1 - y0, b = x0 - x1;
  if (a === 0 && b === 0) return draw();
  const c = -(a * x0 + b * y0);
  const lines = new Int32Array(cur.lines.length + 3);
  lines.set(cur.lines);
  lines.set([a, b, c], cur.lines.length);
  state.step = null;
  rewrite(lines, cur.queries.length ? cur.queries : Int32Array.of(0, 1, 0));
});
$('plot').addEventListener('keydown', (e) => {
  if (!view) return;
  const q = currentQuery();
  if ((e.key === 'ArrowUp' || e.key === 'ArrowDown' || e.key === 'ArrowLeft' || e.key === 'ArrowRight') && q) {
    const by = (e.shiftKey ? 10 : 1) * (e.key === 'ArrowUp' || e.key === 'ArrowRight' ? 1 : -1);
    const queries = Int32Array.from(cur.queries);
    queries[3 * (state.query - 1) + 2] = q[2] + by;
    state.step = null;
    rewrite(cur.lines, queries);
  } else if (e.key === '+' || e.key === '=') zoom(0.7);
  else if (e.key === '-') zoom(1 / 0.7);
  else if (e.key === '0') {
    fitDrawing();
    draw();
  } else return;
  e.preventDefault();
});
function zoom(f) {
  if (!view) return;
  view = { ...view, half: view.half * f };
  draw();
}
$('zoom-in').addEventListener('click', () => zoom(0.7));
$('zoom-out').addEventListener('click', () => zoom(1 / 0.7));
$('fit').addEventListener('click', () => {
  fitDrawing();
  draw();
});

function resizeCanvas() {
  const c = $('plot');
  const w = Math.max(200, Math.round(c.clientWidth * (window.devicePixelRatio || 1)));
  if (c.width !== w) {
    c.width = w;
    c.height = Math.round((w * 3) / 4);
  }
  draw();
}
window.addEventListener('resize', resizeCanvas);

// ---- brackets
let bracketsLatest = 0;
const names = { brute: 'brackets_brute', dp: 'brackets_dp', greedy: 'brackets_greedy' };

async function showBrackets() {
  const pattern = $('pattern').value;
  state.pattern = pattern;
  saveState();
  const n = ++bracketsLatest;
  const r = await call({ type: 'brackets', pattern });
  if (n !== bracketsLatest) return;
  const box = $('completions');
  box.innerHTML = '';
  const most = r.brute.error ? null : r.brute.count;
  for (const k of ['brute', 'dp', 'greedy']) {
    const c = r[k];
    const div = document.createElement('div');
    div.className = 'completion';
    div.id = `completion-${k}`;
    const h = document.createElement('h3');
    h.textContent = names[k];
    div.append(h);
    const p = document.createElement('p');
    if (c.error) p.textContent = `${names[k]}: ${c.error}`;
    else {
      const code = document.createElement('code');
      code.className = 'text';
      code.textContent = c.completion;
      const count = document.createElement('span');
      count.className = 'count';
      count.textContent = `${c.count} ${c.count === 1 ? 'pair' : 'pairs'}`;
      p.append(code, ' · ', count);
      if (most !== null && c.count < most) {
        const s = document.createElement('span');
        s.className = 'short';
        s.textContent = ` · falls short by ${most - c.count} (the most is ${most})`;
        p.append(s);
      } else if (most !== null && k !== 'brute') p.append(' · the most pairs');
    }
    div.append(p);
    if (!c.error) {
      const svg = document.createElement('div');
      svg.className = 'svg';
      svg.innerHTML = bracketsSvg(pattern, c.completion, c.partner, k === 'brute' ? null : r.brute.completion);
      div.append(svg);
    }
    box.append(div);
  }
}
let patternTimer = null;
$('pattern').addEventListener('input', () => {
  clearTimeout(patternTimer);
  patternTimer = setTimeout(showBrackets, 120);
});
$('pgenerate').addEventListener('click', () => {
  const len = Math.max(0, Math.min(29999, Number($('plength').value) || 0));
  const wild = Math.max(0, Math.min(30, Number($('pwild').value) || 0));
  $('pattern').value = generatePattern(len, wild, Number($('pseed').value) || 0);
  showBrackets();
});
$('completer').addEventListener('change', () => {
  state.completer = $('completer').value;
  saveState();
});
$('search').addEventListener('click', async () => {
  const out = $('search-result');
  out.textContent = 'Searching…';
  $('search').disabled = true;
  try {
    const r = await call(
      { type: 'shortfall', completer: $('completer').value, seed: Number($('pseed').value) || 1, tries: 4000, maxLength: 24 },
      (n, total) => (out.textContent = `Searching: no shortfall up to length ${n} of ${total}`),
    );
    if (r.pattern === null) out.textContent = `None found up to length 24 (${r.tried} patterns).`;
    else {
      out.textContent = `Shortest found: ${r.pattern} (length ${r.pattern.length}, ${r.got} ${r.got === 1 ? 'pair' : 'pairs'} where the most is ${r.best}; ${r.tried} patterns tried)`;
      $('pattern').value = r.pattern;
      await showBrackets();
    }
  } catch (e) {
    out.textContent = `Failed: ${e.message}`;
  } finally {
    $('search').disabled = false;
  }
});

// ---- the state from the address, at start and when a link is opened in this page
function applyState() {
  if (state.gen) {
    $('kind').value = state.gen.kind;
    $('count').value = String(state.gen.count);
    $('seed').value = String(state.gen.seed);
    $('input').value = generatedText(state.gen);
  } else if (state.input !== null) $('input').value = state.input;
  $('query').value = String(state.query);
  $('pattern').value = state.pattern;
  $('completer').value = state.completer;
  showView(state.view);
  view = null;
  answerInput(true);
  showBrackets();
}
window.addEventListener('hashchange', () => {
  if (location.hash === writeState(state)) return;
  Object.assign(state, readState(location.hash));
  applyState();
});
applyState();

// Drawing for the page: the crossings view on a canvas (the lines, the query, the strip
// of a half-width around it, the answer's two lines, their crossing and its distance to
// the query) and one completion of the brackets view as SVG (each matched pair an arc,
// unmatched brackets marked). The canvas's world is the plane of the lines, y upwards,
// with a view of a centre and a half-extent along the canvas's shorter side. Cost: one
// path for all lines, so 100,000 lines draw in a few tens of milliseconds.

export function transform(canvas, view) {
  const w = canvas.width, h = canvas.height;
  const scale = Math.min(w, h) / (2 * view.half);
  return {
    scale,
    toScreen: (x, y) => [w / 2 + (x - view.cx) * scale, h / 2 - (y - view.cy) * scale],
    toWorld: (sx, sy) => [view.cx + (sx - w / 2) / scale, view.cy - (sy - h / 2) / scale],
    bounds: {
      x0: view.cx - w / 2 / scale, x1: view.cx + w / 2 / scale,
      y0: view.cy - h / 2 / scale, y1: view.cy + h / 2 / scale,
    },
  };
}

// Two points of a*x + b*y + c = 0 beyond the view's edges, or null for a = b = 0.
function ends(a, b, c, bd) {
  const mx = bd.x1 - bd.x0, my = bd.y1 - bd.y0;
  if (Math.abs(b) >= Math.abs(a) && b !== 0) {
    const x0 = bd.x0 - mx, x1 = bd.x1 + mx;
    return [x0, -(a * x0 + c) / b, x1, -(a * x1 + c) / b];
  }
  if (a === 0) return null;
  const y0 = bd.y0 - my, y1 = bd.y1 + my;
  return [-(b * y0 + c) / a, y0, -(b * y1 + c) / a, y1];
}

const colors = {
  line: 'rgba(90, 100, 120, 0.55)',
  strip: 'rgba(255, 196, 0, 0.22)',
  stripEdge: 'rgba(200, 140, 0, 0.8)',
  query: '#0b62d6',
  line1: '#d1342f',
  line2: '#1b8a3c',
  point: '#111',
};

// data: {lines (flat), query [u, v, w], answer (or null), delta (the strip's
// normalised half-width, or null), draft (a line being drawn: [x0, y0, x1, y1])}.
export function drawCrossings(canvas, view, data) {
  const ctx = canvas.getContext('2d');
  const t = transform(canvas, view);
  ctx.clearRect(0, 0, canvas.width, canvas.height);
  ctx.lineCap = 'butt';
  const seg = (e, style, width) => {
    if (!e) return;
    const [ax, ay] = t.toScreen(e[0], e[1]), [bx, by] = t.toScreen(e[2], e[3]);
    ctx.beginPath();
    ctx.moveTo(ax, ay);
    ctx.lineTo(bx, by);
    ctx.strokeStyle = style;
    ctx.lineWidth = width;
    ctx.stroke();
  };
  const [u, v, w] = data.query || [0, 0, 0];
  const norm = Math.hypot(u, v);
  if (data.query && norm > 0 && data.delta !== null && data.delta !== undefined && Number.isFinite(data.delta)) {
    const d = data.delta * norm;
    const p = ends(u, v, w + d, t.bounds), m = ends(u, v, w - d, t.bounds);
    if (p && m) {
      ctx.beginPath();
      const pts = [[p[0], p[1]], [p[2], p[3]], [m[2], m[3]], [m[0], m[1]]].map(([x, y]) => t.toScreen(x, y));
      ctx.moveTo(...pts[0]);
      for (const q of pts.slice(1)) ctx.lineTo(...q);
      ctx.closePath();
      ctx.fillStyle = colors.strip;
      ctx.fill();
      ctx.setLineDash([6, 4]);
      seg(p, colors.stripEdge, 1);
      seg(m, colors.stripEdge, 1);
      ctx.setLineDash([]);
    }
  }
  const L = data.lines || new Int32Array(0);
  ctx.beginPath();
  for (let i = 0; i < L.length; i += 3) {
    const e = ends(L[i], L[i + 1], L[i + 2], t.bounds);
    if (!e) continue;
    const [ax, ay] = t.toScreen(e[0], e[1]), [bx, by] = t.toScreen(e[2], e[3]);
    ctx.moveTo(ax, ay);
    ctx.lineTo(bx, by);
  }
  ctx.strokeStyle = colors.line;
  ctx.lineWidth = L.length > 3000 ? 0.5 : 1;
  ctx.stroke();
  const a = data.answer;
  if (a && a.source !== 'none') {
    for (const [k, style] of [[a.line1, colors.line1], [a.line2, colors.line2]])
      if (k >= 0 && 3 * k < L.length) seg(ends(L[3 * k], L[3 * k + 1], L[3 * k + 2], t.bounds), style, 2.5);
  }
  if (data.query && norm > 0) seg(ends(u, v, w, t.bounds), colors.query, 3);
  if (a && a.source !== 'none' && data.query && norm > 0) {
    const s = (u * a.x + v * a.y + w) / (norm * norm);
    const [fx, fy] = t.toScreen(a.x - s * u, a.y - s * v), [px, py] = t.toScreen(a.x, a.y);
    ctx.setLineDash([3, 3]);
    ctx.beginPath();
    ctx.moveTo(px, py);
    ctx.lineTo(fx, fy);
    ctx.strokeStyle = colors.point;
    ctx.lineWidth = 1.5;
    ctx.stroke();
    ctx.setLineDash([]);
    ctx.beginPath();
    ctx.arc(px, py, 5, 0, 2 * Math.PI);
    ctx.fillStyle = colors.point;
    ctx.fill();
  }
  if (data.draft) {
    ctx.setLineDash([5, 5]);
    const [x0, y0, x1, y1] = data.draft;
    const dx = x1 - x0, dy = y1 - y0;
    if (dx || dy) seg(ends(dy, -dx, -(dy * x0 - dx * y0), t.bounds), colors.line1, 1.5);
    ctx.setLineDash([]);
  }
  return t;
}

// The view that shows an answer: centred between its crossing and the query line, wide
// enough for both; the origin when there is no crossing.
export function fitView(lines, query, answer) {
  if (answer && answer.source !== 'none' && Number.isFinite(answer.x) && Number.isFinite(answer.y)) {
    const [u, v, w] = query;
    const n2 = u * u + v * v;
    const s = n2 ? (u * answer.x + v * answer.y + w) / n2 : 0;
    const cx = answer.x - (s * u) / 2, cy = answer.y - (s * v) / 2;
    const half = Math.max(Math.abs(s) * Math.sqrt(n2) * 1.6, 4);
    return { cx, cy, half };
  }
  let far = 10;
  for (let i = 0; i < Math.min(lines.length, 300); i += 3) {
    const n = Math.hypot(lines[i], lines[i + 1]);
    if (n) far = Math.max(far, Math.abs(lines[i + 2]) / n);
  }
  return { cx: 0, cy: 0, half: Math.min(far * 1.2, 1e6) };
}

const esc = (c) => ({ '<': '&lt;', '>': '&gt;', '&': '&amp;', '"': '&quot;' })[c] || c;

// One completion as SVG: the bytes in a row, an arc over each matched pair, the
// unmatched brackets marked, the decided wildcards bold and those decided otherwise
// than in other (another completion of the same pattern) underlined.
export function bracketsSvg(pattern, completion, partner, other) {
  const n = completion.length;
  const cw = n > 400 ? 6 : n > 80 ? 12 : 18;
  let maxSpan = 1;
  for (let i = 0; i < n; i++) if (partner[i] > i) maxSpan = Math.max(maxSpan, partner[i] - i);
  const arcH = Math.min(120, Math.max(16, (maxSpan * cw) / 2));
  const base = arcH + 6;
  const h = base + 28;
  const width = Math.max(n * cw + 8, 40);
  const parts = [`<svg xmlns="http://www.w3.org/2000/svg" width="${width}" height="${h}" viewBox="0 0 ${width} ${h}" role="img">`];
  for (let i = 0; i < n; i++) {
    const j = partner[i];
    if (j > i) {
      const x0 = 4 + i * cw + cw / 2, x1 = 4 + j * cw + cw / 2;
      const rx = (x1 - x0) / 2, ry = Math.min(arcH, Math.max(6, rx));
      parts.push(`<path class="arc" d="M${x0} ${base} A${rx} ${ry} 0 0 1 ${x1} ${base}"/>`);
    }
  }
  if (n <= 2000)
    for (let i = 0; i < n; i++) {
      const ch = completion[i];
      const cls = [];
      if ((ch === '(' || ch === ')') && partner[i] < 0) cls.push('unmatched');
      if (pattern[i] === '?') cls.push('decided');
      if (other && pattern[i] === '?' && other[i] !== ch) cls.push('differs');
      const x = 4 + i * cw + cw / 2;
      parts.push(`<text x="${x}" y="${base + 18}" class="${cls.join(' ')}">${esc(ch)}</text>`);
      if (cls.includes('unmatched')) parts.push(`<circle class="unmatched-mark" cx="${x}" cy="${base + 23}" r="2.5"/>`);
    }
  parts.push('</svg>');
  return parts.join('');
}

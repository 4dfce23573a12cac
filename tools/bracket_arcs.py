"""The drawing of compare-brackets --svg: for each pattern, the completions of the three
bracket programs one under another, each matched pair an arc between its two brackets,
unmatched brackets marked, and the pair count at the side, with how far a program falls
short of brackets_brute.

usage: python3 bracket_arcs.py ROWS OUT.svg

ROWS holds four lines per pattern: the pattern, then the completions of brackets_brute,
brackets_dp and brackets_greedy. No drawing is taller than MAX_HEIGHT pixels, the most
that common viewers open: past PER_PAGE patterns the drawing goes on in more files,
named as OUT with -2, -3 ... before its extension (arcs-2.svg after arcs.svg), each
page naming the next. A file that cannot be written ends the run with one line on standard
error, "compare-brackets: cannot write FILE: REASON", and exit status 1. Pairs are matched as compare-brackets counts them: '('
opens, ')' closes the nearest open one, other bytes take no part. A pattern of more than
WINDOW bytes is drawn as the WINDOW bytes around the first position where the
completions differ, with the arcs that leave that stretch cut at its edges. Bytes other
than printable ASCII are drawn as a middle dot. Plain Python, no libraries; cost linear
in the patterns' bytes.
"""
import os
import sys
from xml.sax.saxutils import escape

WINDOW = 64  # bytes drawn per pattern at most
CELL = 12  # width of one byte
LEFT = 70  # room for the program names
RIGHT = 200  # room for the counts
ROW = 54  # height of one completion: arcs above, the bytes below
NAMES = ("brute", "dp", "greedy")
MAX_HEIGHT = 32767  # the tallest SVG that common viewers open
TOP, HEAD, GAP, FOOT = 20, 22, 16, 48  # the page's top margin, a pattern's title, the gap after it, the notes
PER_PAGE = (MAX_HEIGHT - TOP - FOOT) // (HEAD + 3 * ROW + GAP)  # patterns on one page


def pairs(s):
    """The matched pairs (i, j) of s, and the positions of unmatched brackets."""
    open_at, matched = [], []
    unmatched = []
    for i, ch in enumerate(s):
        if ch == 0x28:
            open_at.append(i)
        elif ch == 0x29:
            if open_at:
                matched.append((open_at.pop(), i))
            else:
                unmatched.append(i)
    return matched, unmatched + open_at


def shown(ch):
    return chr(ch) if 0x21 <= ch <= 0x7E else "\u00b7"


def text(x, y, body, **attrs):
    extra = "".join(f' {k.replace("_", "-")}="{v}"' for k, v in attrs.items())
    return f'<text x="{x:g}" y="{y:g}"{extra}>{escape(body)}</text>'


def draw(blocks, first=1, next_page=None):
    """One page: the blocks, numbered from first; next_page names the file that goes on."""
    out, y = [], TOP
    cols = max([8] + [min(WINDOW, len(p)) for p, _ in blocks])  # the page as wide as needed
    width = max(LEFT + cols * CELL + RIGHT, 560)
    for number, (pattern, completions) in enumerate(blocks, first):
        n = len(pattern)
        start = 0
        if n > WINDOW:
            differ = next((i for i in range(n) if len({c[i:i + 1] for c in completions}) > 1), 0)
            start = max(0, min(n - WINDOW, differ - WINDOW // 2))
        end = min(n, start + WINDOW)
        where = f" (bytes {start + 1}-{end} of {n})" if n > WINDOW else ""
        shown_pattern = "".join(shown(ch) for ch in pattern[start:end])
        out.append(text(10, y + 12, f"pattern {number}{where}: {shown_pattern}", font_weight="bold"))
        y += HEAD
        best = None
        for name, completion in zip(NAMES, completions):
            matched, unmatched = pairs(completion)
            count = len(matched)
            best = count if best is None else best
            base = y + ROW - 8  # the bytes' baseline
            clip = f"c{number}{name}"
            out.append(f'<clipPath id="{clip}"><rect x="{LEFT - CELL / 2:g}" y="{y:g}" '
                       f'width="{(end - start) * CELL:g}" height="{ROW:g}"/></clipPath>')
            out.append(text(10, base, name))
            out.append(f'<g clip-path="url(#{clip})">')
            for i, j in matched:
                if j < start or i >= end:
                    continue
                x1, x2 = LEFT + (i - start) * CELL, LEFT + (j - start) * CELL
                # A cubic curve peaks at three quarters of its control points' rise: the
                # highest stays within the row.
                top = base - 12
                rise = min((top - y - 4) / 0.75, 6 + 3 * (j - i) ** 0.5)
                out.append(f'<path class="pair" d="M {x1:g} {top:g} C {x1:g} {top - rise:g} {x2:g} {top - rise:g} '
                           f'{x2:g} {top:g}" fill="none" stroke="#2b6cb0" stroke-width="1.2"/>')
            out.append("</g>")
            marks = set(unmatched)
            for i in range(start, end):
                x = LEFT + (i - start) * CELL
                ch = completion[i] if i < len(completion) else 0x20
                wildcard = pattern[i] == 0x3F
                color = "#c53030" if i in marks else ("#2f855a" if wildcard else "#1a202c")
                out.append(text(x, base, shown(ch), text_anchor="middle", fill=color,
                                font_weight="bold" if wildcard else "normal"))
                if i in marks:
                    out.append(f'<line class="unmatched" x1="{x - 4:g}" y1="{base + 4:g}" x2="{x + 4:g}" '
                               f'y2="{base + 4:g}" stroke="#c53030" stroke-width="2"/>')
            label = f"{count} pair" + ("" if count == 1 else "s")
            if count < best:
                label += f"  short by {best - count}"
            out.append(text(LEFT + cols * CELL + 10, base, label,
                            fill="#c53030" if count < best else "#1a202c"))
            y += ROW
        y += GAP
    out.append(text(10, y + 8, "arcs: matched pairs; red, underlined: unmatched brackets;", font_size="11",
                    fill="#4a5568"))
    out.append(text(10, y + 22, "green: the pattern's wildcards as completed", font_size="11", fill="#4a5568"))
    if next_page:
        out.append(text(10, y + 36, f"patterns {first + len(blocks)} and on: {next_page}", font_size="11",
                        fill="#4a5568"))
    height = y + FOOT
    assert height <= MAX_HEIGHT
    head = (f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
            f'viewBox="0 0 {width} {height}" font-family="monospace" font-size="13">'
            f'<rect width="100%" height="100%" fill="white"/>')
    return head + "\n" + "\n".join(out) + "\n</svg>\n"


def page_name(out, k):
    """The file of page k (from 0): OUT itself, then OUT-2.svg and on."""
    if k == 0:
        return out
    stem, ext = os.path.splitext(out)
    return f"{stem}-{k + 1}{ext}"


def main():
    if len(sys.argv) != 3:
        print("usage: python3 bracket_arcs.py ROWS OUT.svg", file=sys.stderr)
        sys.exit(1)
    with open(sys.argv[1], "rb") as f:
        lines = f.read().split(b"\n")
    blocks = [(lines[k], lines[k + 1:k + 4]) for k in range(0, len(lines) - 3, 4)]
    out = sys.argv[2]
    pages = max(1, -(-len(blocks) // PER_PAGE))
    for k in range(pages):
        name = page_name(out, k)
        following = os.path.basename(page_name(out, k + 1)) if k + 1 < pages else None
        try:
            with open(name, "w", encoding="utf-8") as f:
                f.write(draw(blocks[k * PER_PAGE:(k + 1) * PER_PAGE], k * PER_PAGE + 1, following))
        except OSError as e:
            print(f"compare-brackets: cannot write {name}: {e.strerror}", file=sys.stderr)
            sys.exit(1)


if __name__ == "__main__":
    main()

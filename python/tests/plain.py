"""Plain versions of the three completers and the matched pair count, step by step as
their rules state them, for the module's results to be checked against. Slow (brute is
2^k evaluations), so only for short patterns."""


def matched_pairs(s: bytes) -> int:
    depth = pairs = 0
    for ch in s:
        if ch == 0x28:
            depth += 1
        elif ch == 0x29 and depth > 0:
            depth -= 1
            pairs += 1
    return pairs


def brute(s: bytes) -> bytes:
    holes = [i for i, ch in enumerate(s) if ch == 0x3F]
    best, best_mask = -1, 0
    for mask in range(1 << len(holes)):
        t = bytearray(s)
        for j, i in enumerate(holes):
            t[i] = 0x29 if mask >> j & 1 else 0x28
        count = matched_pairs(bytes(t))
        if count > best:
            best, best_mask = count, mask
    t = bytearray(s)
    for j, i in enumerate(holes):
        t[i] = 0x29 if best_mask >> j & 1 else 0x28
    return bytes(t)


def dp(s: bytes) -> bytes:
    s = s.split(b"\0")[0]
    n = len(s)
    table = [[0] * (n + 1) for _ in range(n + 1)]
    for i in range(1, n + 1):
        c = s[i - 1]
        for d in range(i):
            v = table[i - 1][d]
            if c in b"(?":
                table[i][d + 1] = max(table[i][d + 1], v)
            if c in b")?" and d >= 1:
                table[i][d - 1] = max(table[i][d - 1], v + 1)
            table[i][d] = max(table[i][d], v)
    w = 0
    for d in range(n + 1):
        if table[n][d] > table[n][w]:
            w = d
    out = []
    for k in range(n - 1, -1, -1):
        i, c = k + 1, s[k]
        if c == 0x3F:
            if table[i][w] == table[i - 1][w + 1] + 1:
                out.append(0x29)
                w += 1
            else:
                out.append(0x28)
                w = max(w - 1, 0)
        elif c == 0x28:
            out.append(0x28)
            w = max(w - 1, 0)
        else:
            out.append(c)
            w += 1
    return bytes(reversed(out))


def greedy(s: bytes) -> bytes:
    s = s.split(b"\0")[0]
    n = len(s)
    dec = [None] * n
    opens, forward = [], []
    for i, ch in enumerate(s):
        if ch == 0x28:
            opens.append(i)
        elif ch == 0x3F:
            forward.append(i)
        elif ch == 0x29:
            if forward:
                w = forward.pop()
            elif opens:
                w = opens.pop()
            else:
                continue
            dec[w], dec[i] = 0x28, 0x29
    backward = []
    for i in range(n - 1, -1, -1):
        if dec[i] is not None:
            continue
        if s[i] == 0x3F:
            backward.append(i)
        elif s[i] == 0x28 and backward:
            w = backward.pop()
            dec[w], dec[i] = 0x29, 0x28
    c = len(backward)
    for k, i in enumerate(backward):
        dec[i] = 0x29 if k < c // 2 else 0x28
    return bytes(dec[i] if s[i] == 0x3F else s[i] for i in range(n))

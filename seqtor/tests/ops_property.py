#!/usr/bin/env python3
"""Compares the Seqtor data operations on random widths and values with Python's big integers.

Usage: ops_property.py <seqtor_ops program> [cases per operation] [seed]
"""
import random
import subprocess
import sys


def mask(w):
    return (1 << w) - 1


def bit(x, i):
    return (x >> i) & 1 if i >= 0 else 0


def signed(x, w):
    return x - (1 << w) if w and bit(x, w - 1) else x


def extended(x, w, s, to):
    """x of width w, sign-extended (s) or zero-extended to `to` bits."""
    v = signed(x, w) if s else x
    return v & mask(to)


def add(A, a, sA, B, b, sB, d, sD, c):
    M = min(max(a, b), d)
    s = extended(A, a, sA, M) + extended(B, b, sB, M) + c
    low, c = s & mask(M), s >> M
    topA, topB = bit(A, a - 1), bit(B, b - 1)
    if M < d:
        if c == 0 or (sD and topA != topB):
            fill = bit(low, M - 1) if sD and M else 0
            return low | (mask(d) ^ mask(M) if fill else 0), c
        return low | (1 << M) | ((mask(d) ^ mask(M + 1)) if sD else 0), 0
    return low, c


def sub(A, a, sA, B, b, sB, d):
    M = min(max(a, b), d)
    ea, eb = extended(A, a, sA, M), extended(B, b, sB, M)
    diff = ea - eb
    low, borrow = diff & mask(M), int(diff < 0)
    D = low
    if M < d:
        f = bit(ea, M - 1) | borrow
        topA, topB = bit(A, a - 1), bit(B, b - 1)
        if (borrow and topA == 0 and topB == 1) or (not borrow and topB == 1):
            f = 0
        D |= (mask(d) ^ mask(M)) if f else 0
    return D, bit(D, d - 1)


def rotl(x, w, r):
    r %= w
    return ((x << r) | (x >> (w - r))) & mask(w) if r else x


def single_shift(op, A, a, sA, k, d, cf):
    """Returns (D, CF) of ROL ... SAR with count k."""
    if op in ('ROL', 'ROR'):
        r = k % a
        R = rotl(A, a, r if op == 'ROL' else (a - r) % a)
        return R & mask(d), (R & 1) if op == 'ROL' else bit(A, (r - 1) % a)
    if op in ('RCL', 'RCR'):
        ring, w = A | (cf << a), a + 1
        r = k % w
        R = rotl(ring, w, r if op == 'RCL' else (w - r) % w)
        return R & mask(a) & mask(d), bit(R, a) if r else cf
    if op == 'SHL':
        return (A << k) & mask(d), cf if k == 0 else (0 if k > a else bit(A, a - k))
    if op == 'SAL':
        low = mask(min(k, d)) if A & 1 else 0
        return ((A << k) | low) & mask(d), cf if k == 0 else ((A & 1) if k > a else bit(A, a - k))
    if op == 'SHR':
        v = signed(A, a) if sA else A
        return (v >> k) & mask(d), cf if k == 0 else (0 if k > a else bit(A, k - 1))
    v = signed(A, a)  # SAR
    return (v >> k) & mask(d), cf if k == 0 else (bit(A, a - 1) if k > a else bit(A, k - 1))


def double_shift(op, A, a, B, b, k, cf):
    W = a + b
    C = (A << b) | B
    if op in ('ROLD', 'RORD'):
        r = k % W
        R = rotl(C, W, r if op == 'ROLD' else (W - r) % W)
        cf = (R & 1) if op == 'ROLD' else bit(R, W - 1)
    elif op in ('RCLD', 'RCRD'):
        ring, w = C | (cf << W), W + 1
        r = k % w
        ring = rotl(ring, w, r if op == 'RCLD' else (w - r) % w)
        R, cf = ring & mask(W), bit(ring, W)
    elif k == 0:
        R = C
    elif op in ('SHLD', 'SALD'):
        fill = op == 'SALD' and C & 1
        R = ((C << k) & mask(W)) | (mask(min(k, W)) if fill else 0)
        cf = bit(C, W - k) if k <= W else (1 if fill else 0)
    else:
        fill = op == 'SARD' and bit(C, W - 1)
        R = (C >> k) | ((mask(W) ^ mask(max(W - k, 0))) if fill else 0)
        cf = bit(C, k - 1) if k <= W else (1 if fill else 0)
    return R >> b, R & mask(b), cf


def low64(x, w, s):
    if w < 64 and s:
        return signed(x, w) & mask(64)
    return x & mask(64)


def magnitude(x, w, s):
    neg = s and bit(x, w - 1)
    bits = w - 1 if s else w
    n = min(bits, 32)
    u = x & mask(n)
    return (((1 << n) - u) & mask(32) if neg else u), neg


OPS = {'MOV': 4, 'ADD': 7, 'ADC': 8, 'SUB': 9, 'INC': 10, 'DEC': 11, 'NEG': 12, 'AND': 13, 'OR': 14, 'XOR': 15,
       'NOT': 16, 'ROL': 17, 'ROR': 18, 'RCL': 19, 'RCR': 20, 'SHL': 21, 'SHR': 22, 'SAL': 23, 'SAR': 24,
       'ROLD': 25, 'RORD': 26, 'RCLD': 27, 'RCRD': 28, 'SHLD': 29, 'SHRD': 30, 'SALD': 31, 'SARD': 32,
       'MUL': 72, 'DIV': 73, 'MOD': 74}


DOUBLE = ('ROLD', 'RORD', 'RCLD', 'RCRD', 'SHLD', 'SHRD', 'SALD', 'SARD')


def expect(op, A, a, B, b, D, d, flags, k, cf):
    """(A', B', D', CF') after the instruction, as the tool lays it out."""
    sA, sB, sD = flags & 1, (flags >> 1) & 1, (flags >> 2) & 1
    if op == 'MOV':
        return A, extended(A, a, sA, b), D, cf
    if op in ('ADD', 'ADC'):
        D, cf = add(A, a, sA, B, b, sB, d, sD, cf if op == 'ADC' else 0)
        return A, B, D, cf
    if op == 'SUB':
        D, cf = sub(A, a, sA, B, b, sB, d)
        return A, B, D, cf
    if op == 'INC':
        return (A + 1) & mask(a), B, D, int(A == mask(a))
    if op == 'DEC':
        return (A - 1) & mask(a), B, D, cf
    if op == 'NEG':  # destination is operand 2
        l = min(a, b)
        low = (-(A & mask(l))) & mask(l)
        fill = 0 if A == 0 or l == 1 else 1 - bit(A, l - 1)
        return A, low | ((mask(b) ^ mask(l)) if l < b and fill else 0), D, cf
    if op == 'NOT':
        return A, (~A) & mask(b), D, cf
    if op in ('AND', 'OR', 'XOR'):
        r = A & B if op == 'AND' else A | B if op == 'OR' else A ^ B
        return A, B, r & mask(d), cf
    if op in ('ROL', 'ROR', 'RCL', 'RCR', 'SHL', 'SHR', 'SAL', 'SAR'):
        D, cf = single_shift(op, A, a, sA, k, d, cf)
        return A, B, D, cf
    if op in DOUBLE:
        A, B, cf = double_shift(op, A, a, B, b, k, cf)
        return A, B, D, cf
    if op == 'MUL':
        p = (low64(A, a, sA) * low64(B, b, sB)) & mask(64)
        return A, B, signed(p, 64) & mask(d), cf
    if op == 'DIV':
        x, nA = magnitude(A, a, sA)
        y, nB = magnitude(B, b, sB)
        if y == 0:
            return A, B, D, cf
        q = x // y
        return A, B, (-q if nA != nB else q) & mask(d), cf
    if op == 'MOD':
        x, y = A & mask(32), B & mask(32)
        return A, B, D if y == 0 else (x % y) & mask(d), cf
    raise ValueError(op)


def width(rng):
    return rng.choice([rng.randint(1, 8), rng.randint(1, 70), rng.randint(60, 68), rng.randint(1, 1100),
                       rng.choice([32, 64, 256, 1024])])


def value(rng, w):
    kind = rng.randint(0, 5)
    if kind == 0:
        return 0
    if kind == 1:
        return mask(w)
    if kind == 2:
        return 1 << (w - 1)
    return rng.getrandbits(w)


def main():
    tool = sys.argv[1]
    per_op = int(sys.argv[2]) if len(sys.argv) > 2 else 300
    rng = random.Random(int(sys.argv[3]) if len(sys.argv) > 3 else 2026)
    cases = []
    for op, code in OPS.items():
        for _ in range(per_op):
            a, b, d = width(rng), width(rng), width(rng)
            if op in ('MUL', 'DIV', 'MOD') and rng.random() < 0.5:
                a, b, d = rng.randint(1, 40), rng.randint(1, 40), rng.randint(1, 80)
            A, B, D = value(rng, a), value(rng, b), value(rng, d)
            if op in ('DIV', 'MOD') and rng.random() < 0.1:
                B = 0
            flags, cf = rng.randint(0, 7), rng.randint(0, 1)
            k = rng.choice([0, 1, rng.randint(0, a + b + 2), a, a + 1, a + b, a + b + 1])
            if op in ('INC', 'DEC'):
                n = 1
            elif op in ('MOV', 'NEG', 'NOT') or (op in DOUBLE and rng.random() < 0.2):
                n = 2
            else:
                n = 3
            if op in DOUBLE and n == 2:
                k = 1
            cases.append((op, code, n, flags, k, cf, a, A, b, B, d, D))
    text = ''.join('%d %d %d %d %d %d %x %d %x %d %x\n' % (c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8], c[9],
                                                          c[10], c[11]) for c in cases)
    out = subprocess.run([tool], input=text, capture_output=True, text=True, check=True).stdout.split('\n')
    failures = 0
    for c, line in zip(cases, out):
        op, _, n, flags, k, cf, a, A, b, B, d, D = c
        got = tuple(int(x, 16) for x in line.split()[:3]) + (int(line.split()[3]),)
        want = expect(op, A, a, B, b, D, d, flags, k, cf)
        if got != want:
            failures += 1
            if failures <= 10:
                print('%s n=%d flags=%d k=%d cf=%d a=%d:%x b=%d:%x d=%d:%x\n  got  %s\n  want %s' %
                      (op, n, flags, k, cf, a, A, b, B, d, D, [hex(x) for x in got], [hex(x) for x in want]))
    print('%d cases, %d failures' % (len(cases), failures))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())

#!/usr/bin/env python3
"""Computes the golden values of random_test.cc from the generator's rules,
independently of the C++ code: MTRandom's seeding (multiplier 1664525), the
MT19937 cycle and tempering, and the weak seed's byte mix."""

M32 = 0xFFFFFFFF


def mt_outputs(seed, count):
    state = [0] * 624
    state[0] = seed
    for i in range(1, 624):
        prev = state[i - 1]
        state[i] = (1664525 * (prev ^ (prev >> 30)) + i) & M32
    out = []
    index = 624
    for _ in range(count):
        if index >= 624:
            for k in range(624):
                y = (state[k] & 0x80000000) | (state[(k + 1) % 624] & 0x7FFFFFFF)
                state[k] = state[(k + 397) % 624] ^ (y >> 1) ^ (0x9908B0DF if y & 1 else 0)
            index = 0
        y = state[index]
        index += 1
        y ^= y >> 11
        y ^= (y << 7) & 0x9D2C5680
        y ^= (y << 15) & 0xEFC60000
        y ^= y >> 18
        out.append(y & M32)
    return out


def mix(a, b, c):
    def sub(x, y):
        return (x - y) & M32
    a = sub(sub(a, b), c); a ^= c >> 13
    b = sub(sub(b, c), a); b ^= (a << 8) & M32
    c = sub(sub(c, a), b); c ^= b >> 13
    a = sub(sub(a, b), c); a ^= c >> 12
    b = sub(sub(b, c), a); b ^= (a << 16) & M32
    c = sub(sub(c, a), b); c ^= b >> 5
    a = sub(sub(a, b), c); a ^= c >> 3
    b = sub(sub(b, c), a); b ^= (a << 10) & M32
    c = sub(sub(c, a), b); c ^= b >> 15
    return a, b, c


def seed_mix(data):
    n = len(data)
    buf = bytes(data) + bytes(12)
    word = lambda i: int.from_bytes(buf[i:i + 4], "little")
    a, b, c = word(0), word(4), 0
    i = 0
    while i + 8 < n:
        a, b, c = mix(a, b, c)
        a = (a + word(i + 8)) & M32
        b = (b + word(i + 12)) & M32
        c = (c + word(i + 16)) & M32
        i += 12
    c = (c + n) & M32
    return mix(a, b, c)[2]


if __name__ == "__main__":
    outs = mt_outputs(5489, 1000)
    print("MTRandom(5489) draws 1-5:", outs[:5])
    print("draws 624-626 (after the first cycle):", outs[623:626])
    print("draw 1000:", outs[999])
    print("mt_outputs(0, 3):", mt_outputs(0, 3))
    for name, data in [("empty", b""), ("0..7", bytes(range(8))),
                       ("0..29", bytes(range(30))), ("0..199", bytes(range(200)))]:
        print("seed mix of", name, ":", seed_mix(data))

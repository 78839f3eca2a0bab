#!/usr/bin/env python3
"""Measures a recorded mix: peak level, the largest step between two samples, and loudness.

Usage: mixcheck.py MIX.wav [--from SECONDS] [--to SECONDS]

Reads 16-bit PCM or 32-bit float WAV files (OpenAL Soft's wave output writes the latter) and
prints one line:
  mix: seconds=… peak=… dBFS (…) max_step=… integrated=… LUFS loudest_400ms=… LUFS
Loudness is the K-weighted, gated integrated loudness of broadcast practice, on the channels'
sum of powers. Pure Python, so a minute of stereo takes a few seconds."""
import math
import struct
import sys


def read_wav(path):
    data = open(path, "rb").read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError("not a WAV file")
    pos, fmt, samples = 12, None, None
    while pos + 8 <= len(data):
        cid, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        body = data[pos + 8:pos + 8 + size]
        if cid == b"fmt ":
            tag, channels, rate = struct.unpack("<HHI", body[:8])
            bits = struct.unpack("<H", body[14:16])[0]
            if tag == 0xFFFE:
                tag = struct.unpack("<H", body[24:26])[0]
            fmt = (tag, channels, rate, bits)
        elif cid == b"data":
            samples = body
        pos += 8 + size + (size & 1)
    if not fmt or samples is None:
        raise ValueError("no format or data chunk")
    tag, channels, rate, bits = fmt
    if tag == 3 and bits == 32:
        values = struct.unpack("<%df" % (len(samples) // 4), samples[:len(samples) // 4 * 4])
    elif tag == 1 and bits == 16:
        raw = struct.unpack("<%dh" % (len(samples) // 2), samples[:len(samples) // 2 * 2])
        values = [v / 32768.0 for v in raw]
    else:
        raise ValueError("unsupported sample format %d/%d bits" % (tag, bits))
    chans = [list(values[c::channels]) for c in range(channels)]
    return rate, chans


def biquad(x, b, a):
    y, x1, x2, y1, y2 = [], 0.0, 0.0, 0.0, 0.0
    b0, b1, b2 = b
    a1, a2 = a
    for v in x:
        out = b0 * v + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2
        x2, x1, y2, y1 = x1, v, y1, out
        y.append(out)
    return y


def k_weighting(rate):
    # The two stages of the K filter, derived for any rate (pre-filter shelf, then high-pass).
    f0, g, q = 1681.974450955533, 3.999843853973347, 0.7071752369554196
    k = math.tan(math.pi * f0 / rate)
    vh = 10 ** (g / 20)
    vb = vh ** 0.4996667741545416
    a0 = 1 + k / q + k * k
    shelf = ((vh + vb * k / q + k * k) / a0, 2 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0), \
            (2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0)
    f0, q = 38.13547087602444, 0.5003270373238773
    k = math.tan(math.pi * f0 / rate)
    a0 = 1 + k / q + k * k
    high = (1.0, -2.0, 1.0), (2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0)
    return shelf, high


def loudness(rate, chans):
    shelf, high = k_weighting(rate)
    power = None
    for c in chans:
        z = biquad(biquad(c, *shelf), *high)
        sq = [v * v for v in z]
        power = sq if power is None else [p + s for p, s in zip(power, sq)]
    n = len(power)
    block, hop = int(rate * 0.4), int(rate * 0.1)
    prefix = [0.0]
    for p in power:
        prefix.append(prefix[-1] + p)
    blocks = [(prefix[s + block] - prefix[s]) / block for s in range(0, n - block + 1, hop)]
    lufs = lambda p: -0.691 + 10 * math.log10(max(p, 1e-20))
    if not blocks:
        return -200.0, -200.0
    gated = [p for p in blocks if lufs(p) > -70]
    if not gated:
        return -200.0, lufs(max(blocks))
    rel = lufs(sum(gated) / len(gated)) - 10
    final = [p for p in gated if lufs(p) > rel]
    return lufs(sum(final) / len(final)), lufs(max(blocks))


def measure(path, start=0.0, end=None):
    rate, chans = read_wav(path)
    a = int(start * rate)
    b = len(chans[0]) if end is None else min(len(chans[0]), int(end * rate))
    chans = [c[a:b] for c in chans]
    peak = max((abs(v) for c in chans for v in c), default=0.0)
    step = 0.0
    for c in chans:
        for i in range(1, len(c)):
            d = abs(c[i] - c[i - 1])
            if d > step:
                step = d
    integrated, loudest = loudness(rate, chans)
    return {"seconds": (b - a) / rate, "peak": peak, "max_step": step, "integrated": integrated,
            "loudest": loudest}


def main():
    args = sys.argv[1:]
    if not args:
        print(__doc__)
        return 2
    start, end = 0.0, None
    if "--from" in args:
        i = args.index("--from"); start = float(args[i + 1]); del args[i:i + 2]
    if "--to" in args:
        i = args.index("--to"); end = float(args[i + 1]); del args[i:i + 2]
    m = measure(args[0], start, end)
    peak_db = 20 * math.log10(m["peak"]) if m["peak"] > 0 else -200
    print("mix: seconds=%.1f peak=%.2f dBFS (%.3f) max_step=%.3f integrated=%.1f LUFS loudest_400ms=%.1f LUFS"
          % (m["seconds"], peak_db, m["peak"], m["max_step"], m["integrated"], m["loudest"]))
    return 0


if __name__ == "__main__":
    sys.exit(main())

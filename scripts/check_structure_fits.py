#!/usr/bin/python3
"""Reference values of the trajectory fits, computed with numpy.

Run once by hand (needs Debian's python3-numpy); the printed values are kept in
tests/modules/structure/domain/structure_fitting_test.cpp. The targets are built and
resampled here the same way the application does, then fitted by numpy's own least
squares (power and Chebyshev bases) and its FFT.
"""
import math
import numpy as np
from numpy.polynomial import chebyshev, polynomial


def preset(kind, cx, cy, r, samples=96):
    ry = {"circle": 1, "parabola": 0.6, "figureEight": 0.55, "sine": 0.35}[kind] * r
    pts = []
    for i in range(samples):
        t = i / (samples - 1)
        s = 2 * t - 1
        if kind == "circle":
            pts.append((cx + r * math.cos(2 * math.pi * t), cy + ry * math.sin(2 * math.pi * t)))
        elif kind == "parabola":
            pts.append((cx + r * s, cy + ry * s * s))
        elif kind == "figureEight":
            pts.append((cx + r * math.sin(2 * math.pi * t), cy + ry * math.sin(4 * math.pi * t)))
        elif kind == "sine":
            pts.append((cx - r + 2 * r * t, cy + ry * math.sin(4 * math.pi * t)))
    return np.array(pts)


def resample(p, count, periodic=False):
    seg = np.hypot(*np.diff(p, axis=0).T)
    at = np.concatenate([[0.0], np.cumsum(seg)])
    total = at[-1]
    divisor = count if periodic else max(count - 1, 1)
    out = []
    s = 0
    for j in range(count):
        d = j * total / divisor
        while at[s + 1] < d and s < len(p) - 2:
            s += 1
        length = at[s + 1] - at[s]
        out.append(p[s] if length < 1e-9 else p[s] + (p[s + 1] - p[s]) * ((d - at[s]) / length))
    return np.array(out)


def span(p):
    return min(max(max(np.ptp(p[:, 0]), np.ptp(p[:, 1])), 1.0), 1e9)


def poly_fit(p, cheb, tol=0.005):
    r = resample(p, 256)
    u = np.linspace(-1, 1, len(r))
    sp = span(r)
    for d in range(2, 17):
        if cheb:
            fx = chebyshev.chebval(u, chebyshev.chebfit(u, r[:, 0], d))
            fy = chebyshev.chebval(u, chebyshev.chebfit(u, r[:, 1], d))
        else:
            fx = polynomial.polyval(u, polynomial.polyfit(u, r[:, 0], d))
            fy = polynomial.polyval(u, polynomial.polyfit(u, r[:, 1], d))
        e = np.hypot(fx - r[:, 0], fy - r[:, 1])
        if e.max() / sp <= tol or d == 16:
            return d, math.sqrt(np.mean(e * e)), e.max()


def fourier(p, limit, samples, target=0.005):
    q = resample(p, samples, periodic=True)
    m = len(q)
    sp = span(q)
    n_max = min(max(limit, 1), max(m // 2, 1))
    fx, fy = np.fft.fft(q[:, 0]), np.fft.fft(q[:, 1])
    ax, bx = 2 / m * fx.real, -2 / m * fx.imag
    ay, by = 2 / m * fy.real, -2 / m * fy.imag
    k = np.arange(m)
    sx = np.full(m, q[:, 0].mean())
    sy = np.full(m, q[:, 1].mean())
    for n in range(1, n_max + 1):
        th = 2 * math.pi * n * k / m
        sx = sx + ax[n] * np.cos(th) + bx[n] * np.sin(th)
        sy = sy + ay[n] * np.cos(th) + by[n] * np.sin(th)
        e = np.hypot(sx - q[:, 0], sy - q[:, 1])
        if e.max() / sp <= target or n == n_max:
            return n, math.sqrt(np.mean(e * e)), e.max(), [(ax[h], bx[h], ay[h], by[h]) for h in (1, 2, 3)]


targets = {
    "circle": preset("circle", 0, 0, 120),
    "parabola": preset("parabola", 10, -20, 80),
    "figureEight": preset("figureEight", 5, 5, 100),
    "sine": preset("sine", 0, 0, 120),
    "polyline": np.array([(0, 0), (40, 10), (70, 60), (30, 90), (-10, 50), (-30, 20), (-20, -10), (0, 0)], float),
}
for name, p in targets.items():
    print(name)
    print("  taylor     degree %d rms %.12g max %.12g" % poly_fit(p, False))
    print("  polynomial degree %d rms %.12g max %.12g" % poly_fit(p, True))
    n, rms, mx, _ = fourier(p, 256, 256)
    print("  fourier    N %d rms %.12g max %.12g" % (n, rms, mx))
    n, rms, mx, coeffs = fourier(p, 256, 512)
    print("  expansion  N %d rms %.12g max %.12g" % (n, rms, mx))
    for h, c in zip((1, 2, 3), coeffs):
        print("    harmonic %d: ax %.12g bx %.12g ay %.12g by %.12g" % ((h,) + c))

"""An independent drawing of the view's picture: the introduction, the frequency-response
chart, the coefficient table and the two wave charts, as the list of drawing operations a
recording surface would see, one "Op(args) -> result" line each.

Written from the rules of the charts alone, in Python: labels with Python's own
%-formatting (not the C library's), coordinates truncated with int(), the response from
coeff_oracle, the wave read and filtered by wave_oracle.
"""

import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import coeff_oracle  # noqa: E402
import wave_oracle  # noqa: E402

STOCK_PEN = 1
STOCK_FONT = 1
PS_SOLID, PS_DOT = 0, 2

INTRO = [
    "Kestrin.exe",
    "IIRフィルタの係数を読み込んで描画します。",
    "「IIRフィルタ」→「係数読み込み」を選択してください。",
    "Kestrin 1.0 — the Kestrin developers",
]
WAVE_HINT = "「Waveファイル」→「Waveみ込み」を選択してください。"
NOTE = "Biquad回路（２次IIRフィルタ）の（最長）８段縦続接続です。"


def div(x, y):
    return coeff_oracle._div(x, y)  # IEEE division


def cfmt(form, value):
    """%-formatting as the C library writes a NaN whose sign bit is set: "-nan"."""
    text = form % value
    if isinstance(value, float) and math.isnan(value) and math.copysign(1.0, value) < 0:
        text = text.replace("nan", "-nan")
        if text.startswith(" "):
            text = text[1:]
    return text


class Recorder:
    def __init__(self, first_handle=2):
        self.ops = []
        self.next_handle = first_handle
        self.pen = STOCK_PEN
        self.font = STOCK_FONT

    def create_pen(self, style, rgb):
        h = self.next_handle
        self.next_handle += 1
        self.ops.append(f"CreatePen({style}, 1, RGB({rgb[0]},{rgb[1]},{rgb[2]})) -> {h}")
        return h

    def select_pen(self, h):
        prev, self.pen = self.pen, h
        self.ops.append(f"SelectPen({h}) -> {prev}")
        return prev

    def delete_pen(self, h):
        self.ops.append(f"DeletePen({h})")

    def line(self, x1, y1, x2, y2):
        self.ops.append(f"MoveTo({x1}, {y1})")
        self.ops.append(f"LineTo({x2}, {y2})")

    def text(self, x, y, s):
        self.ops.append(f'TextOut({x}, {y}, "{s}")')


def clamp(v, low, high):
    """v within low .. high; NaN, which fails v >= low, becomes low."""
    if not v >= low:
        v = low
    if v > high:
        v = high
    return v


def response_chart(r, x0, y0, gain, phase, st):
    t = r.text
    t(x0 + 350, y0 - 28, "Phase [rad]")
    for k, label in enumerate(["  pi ", " pi/2", "   0 ", "-pi/2", " -pi "]):
        t(x0 + 370, y0 + 52 + 40 * k, label)
    t(x0 - 50, y0 + 250, cfmt("%10.3f", 0.0))
    t(x0 + 140, y0 + 250, cfmt("%10.3f", st["fmax"] / 2.0))
    t(x0 + 320, y0 + 250, cfmt("%10.3f", st["fmax"]))
    t(x0 + 400, y0 + 250, "[Hz]")

    def grid_h(k):
        r.line(x0, y0 + 20 * k, x0 + 360, y0 + 20 * k)

    def grid_v(k):
        r.line(x0 + 36 * k, y0, x0 + 36 * k, y0 + 240)

    pen = r.create_pen(PS_DOT, (100, 100, 100))
    kept = r.select_pen(pen)
    for k in range(13):
        grid_h(k)
    for k in range(11):
        grid_v(k)
    r.select_pen(kept)
    r.delete_pen(pen)

    pen = r.create_pen(PS_DOT, (50, 50, 50))
    kept = r.select_pen(pen)
    r.line(x0, y0 + 40, x0 + 360, y0 + 40)
    r.line(x0 + 180, y0, x0 + 180, y0 + 240)
    r.select_pen(kept)
    r.delete_pen(pen)

    grid_h(0)
    grid_h(12)
    grid_v(0)
    grid_v(10)

    step = div(st["fs"], st["fmax"])

    def curve(units, zero):
        for s in range(179):
            end = (s + 1) * step
            if not end < 360.0:
                continue
            r.line(x0 + int(s * step), y0 + zero - int(units[s]),
                   x0 + int(end), y0 + zero - int(units[s + 1]))

    pen = r.create_pen(PS_SOLID, (0, 255, 0))
    kept = r.select_pen(pen)
    curve([clamp(25.5 * phase[s], -100.0, 140.0) for s in range(180)], 140)
    t(x0 + 200, y0 - 40, "Phase")
    r.line(x0 + 250, y0 - 30, x0 + 270, y0 - 30)
    r.select_pen(kept)
    r.delete_pen(pen)

    pen = r.create_pen(PS_SOLID, (255, 0, 0))
    kept = r.select_pen(pen)
    scale = div(200.0, st["range"])
    curve([clamp((gain[s] - st["offset"]) * scale, -200.0, 40.0) for s in range(180)], 40)
    t(x0 - 50, y0 - 28, "Gain [dB]")
    t(x0 - 50, y0 - 8, cfmt("%5.1f", st["range"] / 5.0 + st["offset"]))
    if st["offset"] == 0.0:
        t(x0 - 30, y0 + 32, " 0")
    t(x0 - 60, y0 + 132, cfmt("%5.1f", (-st["range"]) / 2.0 + st["offset"]))
    t(x0 - 60, y0 + 225, cfmt("%5.1f", -st["range"] + st["offset"]))
    t(x0 + 100, y0 - 40, "Gain")
    r.line(x0 + 140, y0 - 30, x0 + 160, y0 - 30)
    r.select_pen(kept)
    r.delete_pen(pen)


def coefficient_table(r, x0, y0, stages):
    for i in range(8):
        dx = 160 * i if i < 4 else 160 * i - 640
        dy = 0 if i < 4 else 130
        x, y = x0 + dx, y0 + dy
        r.text(x, y - 20, "IIR %2d" % (i + 1))
        for k, name in enumerate(["a0", "a1", "a2", "b1", "b2"]):
            r.text(x, y + 20 * k, name + " =" + cfmt("%13.9f", stages[i][k]))
    r.text(x0 + 80, y0 + 250, NOTE)


def wave_chart(r, x0, y0, samples, st):
    amp = st["amp"]
    r.text(x0 - 55, y0 - 108, "%7d" % amp)
    r.text(x0 - 55, y0 + 92, "%6d" % -amp)
    r.text(x0 - 20, y0 - 8, "0")
    r.text(x0 + 220, y0 + 108, cfmt("%7.4f", div(500 // 2, st["fs"])))
    r.text(x0 + 470, y0 + 108, cfmt("%7.4f", div(500, st["fs"])))
    pen = r.create_pen(PS_DOT, (0, 255, 0))
    kept = r.select_pen(pen)
    for dy in (0, -100, 100):
        r.line(x0, y0 + dy, x0 + 500, y0 + dy)
    for dx in (0, 125, 250, 375, 500):
        r.line(x0 + dx, y0 - 100, x0 + dx, y0 + 100)
    r.select_pen(kept)
    r.delete_pen(pen)

    def d(i):
        v = samples[i] if i < st["frames"] else 0.0
        q = div(-100.0 * v, amp)
        if math.isnan(q):
            return 0
        return max(-100, min(100, int(max(-1e9, min(1e9, q)))))

    pen = r.create_pen(PS_SOLID, (0, 0, 255))
    kept = r.select_pen(pen)
    for i in range(499):
        r.line(x0 + i, y0 + d(i), x0 + i + 1, y0 + d(i + 1))
    r.select_pen(kept)
    r.delete_pen(pen)


def read_wave(path):
    """Frames, channel-1 samples (at most the first 501), bits, rate, of a canonical file."""
    with open(path, "rb") as f:
        w = wave_oracle.read_wave(f.read(), max_frames=501)
    return w["sample_count"], w["left"], w["bits_per_sample"], w["samples_per_sec"]


def picture(mode, coeff, wave_path, fs, grange, goffset, first_handle=2):
    """The operations of one paint, for a state set as the window's commands set it."""
    st = {"fs": 22050.0, "range": 100.0, "offset": 0.0, "amp": 10000}
    count, stages = 2, [[1.0, 0.0, 0.0, 0.0, 0.0] for _ in range(8)]
    if coeff is not None:
        with open(coeff, "rb") as f:
            _, count, stages = coeff_oracle.read_coefficients(f.read())
    samples = None
    if wave_path is not None:
        frames, samples, bits, rate = read_wave(wave_path)
        st["fs"] = float(rate)
        st["amp"] = 10000 if bits == 16 else 100
        st["frames"] = frames
    if fs is not None:
        st["fs"] = fs
    st["fmax"] = st["fs"] / 2.0
    if grange is not None:
        st["range"] = grange
    if goffset is not None:
        st["offset"] = goffset

    r = Recorder(first_handle)
    if coeff is None:
        for k, line in enumerate(INTRO):
            r.text(50, 50 + 30 * k, line)
        return r.ops
    gain, phase = coeff_oracle.response(count, stages)
    if mode == 0:
        response_chart(r, 100, 60, gain, phase, st)
    elif mode == 1:
        coefficient_table(r, 60, 60, stages)
    elif samples is None:
        r.text(50, 110, WAVE_HINT)
    else:
        # The outputs are causal, so the first len(samples) of the whole run are these.
        out = wave_oracle.filter_channel(samples, count, stages, wave_oracle.full_scale(bits))
        r.text(280, 70, "Input Wave")
        wave_chart(r, 80, 160, samples, st)
        r.text(280, 320, "Output Wave")
        wave_chart(r, 80, 410, out, st)
    return r.ops


def print_page(ops, stock_font):
    """The print page's steps around a picture drawn with a recorder whose handles start at 3
    (the print font takes handle 2)."""
    h, w, face = stock_font
    return ([
        "SetMapMode(8)", "SetWindowOrg(0, 0)", "SetWindowExt(100, 50)", "SetViewportOrg(0, 0)",
        "SetViewportExt(550, 350)", "GetCurrentFont() -> 1",
        f'GetFontDescription(1) -> {{{h}, {w}, "{face}"}}',
        f'CreateFont({{12, 6, "{face}"}}) -> 2', "SelectFont(2) -> 1"
    ] + ops + ["SelectFont(1) -> 2", "DeleteFont(2)"])

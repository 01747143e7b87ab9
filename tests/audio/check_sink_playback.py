"""Listening on a real sound server: what the window's player sends to the device is the
samples of the files, bit for bit.

Usage: check_sink_playback.py PLAY_PROBE KESTRIN_CLI SOURCE_DIR

Starts a PulseAudio of its own (its runtime directory in a temporary folder, no system
daemon, no D-Bus) with a null sink in 32-bit float at the wave's rate and channel count,
records the sink's monitor with parec while kestrin_play_probe plays through Qt
Multimedia's default output, and compares the recording with the expected frames: the
input file's samples, or those of the file `kestrin-cli filter` writes, divided by full
scale. The probe prints the runs it handed out (side, first frame, length); the run list
is checked against what was asked (the start, the switch continuing at the next frame, the
loop wrapping at its end), and the recording must hold exactly those frames in that order,
from its first non-zero frame on, then silence.

Exit 0 when every case passes, 1 on a mismatch, 77 (skipped) only when pulseaudio or parec
is not installed or the server cannot be started at all.
"""

import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import wave

SKIP = 77


def read_wav(path):
    """(rate, channels, frames as lists of floats at full scale 1.0) of an 8- or 16-bit file."""
    with wave.open(path, "rb") as w:
        rate, channels, width = w.getframerate(), w.getnchannels(), w.getsampwidth()
        raw = w.readframes(w.getnframes())
    if width == 1:
        values = [(b - 128) / 128.0 for b in raw]
    elif width == 2:
        values = [v / 32768.0 for v in struct.unpack("<%dh" % (len(raw) // 2), raw)]
    else:
        raise ValueError(f"{path}: {width * 8}-bit samples")
    frames = [tuple(values[i:i + channels]) for i in range(0, len(values), channels)]
    return rate, channels, frames


def as_float32(frames):
    """The frames as the device receives them: each value rounded to float32."""
    return [tuple(struct.unpack("<f", struct.pack("<f", v))[0] for v in f) for f in frames]


class Server:
    def __init__(self, root):
        self.root = root
        self.runtime = os.path.join(root, "pulse")
        os.makedirs(self.runtime)
        self.socket = os.path.join(self.runtime, "native")
        self.env = dict(os.environ)
        self.env.update({
            "XDG_RUNTIME_DIR": root, "PULSE_RUNTIME_PATH": self.runtime, "HOME": root,
            "PULSE_SERVER": "unix:" + self.socket, "PULSE_STATE_PATH": root,
        })
        self.env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        self.log = open(os.path.join(root, "pulseaudio.log"), "wb")
        self.proc = subprocess.Popen(
            ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--system=no",
             "--disallow-exit=no", "--log-target=stderr",
             "-L", "module-native-protocol-unix socket=" + self.socket],
            env=self.env, stdout=self.log, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            if self.proc.poll() is not None:
                break
            if subprocess.run(["pactl", "info"], env=self.env, capture_output=True).returncode == 0:
                return
            time.sleep(0.1)
        self.stop()
        raise RuntimeError("pulseaudio did not start: " + self.log_text())

    def log_text(self):
        with open(os.path.join(self.root, "pulseaudio.log"), "rb") as f:
            return f.read().decode(errors="replace")[-2000:]

    def pactl(self, *args):
        r = subprocess.run(["pactl", *args], env=self.env, capture_output=True, text=True)
        if r.returncode != 0:
            raise RuntimeError(f"pactl {' '.join(args)}: {r.stderr.strip()}")
        return r.stdout.strip()

    def sink(self, name, rate, channels):
        """A null sink in float at the rate and channels, the default one from now on."""
        self.pactl("load-module", "module-null-sink", f"sink_name={name}", f"rate={rate}",
                   f"channels={channels}", "format=float32le",
                   # A rewind would take back frames the monitor has already recorded.
                   "norewinds=1")
        self.pactl("set-default-sink", name)
        # Volumes stay at 100 %: anything else would scale the samples.
        self.pactl("set-sink-volume", name, "100%")

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.log.close()


def record_and_play(server, sink, rate, channels, probe_args, out_path):
    """Runs the probe while parec records the sink's monitor; returns (runs, frames heard)."""
    rec = open(out_path, "wb")
    parec = subprocess.Popen(
        ["parec", f"--device={sink}.monitor", "--raw", "--format=float32le", f"--rate={rate}",
         f"--channels={channels}", "--latency-msec=10"], env=server.env, stdout=rec)
    try:
        # The recording must run before the first frame plays: wait for its stream.
        deadline = time.monotonic() + 10
        while "parec" not in server.pactl("list", "source-outputs") and time.monotonic() < deadline:
            time.sleep(0.05)
        probe = subprocess.run(probe_args, env=server.env, capture_output=True, text=True,
                               timeout=90)
        time.sleep(0.4)  # what the sink still rendered reaches the monitor
    finally:
        parec.send_signal(signal.SIGINT)
        try:
            parec.wait(10)
        except subprocess.TimeoutExpired:
            parec.kill()
            parec.wait()
        rec.close()
    if probe.returncode != 0 or not probe.stdout.endswith("done\n"):
        raise AssertionError(f"probe failed ({probe.returncode}): {probe.stderr}{probe.stdout}")
    runs = []
    for line in probe.stdout.splitlines():
        if line.startswith("run "):
            _, side, first, length = line.split()
            runs.append((side, int(first), int(length)))
    with open(out_path, "rb") as f:
        raw = f.read()
    values = struct.unpack("<%df" % (len(raw) // 4), raw[:len(raw) // 4 * 4])
    heard = [tuple(values[i:i + channels]) for i in range(0, len(values) - channels + 1, channels)]
    return runs, heard


def compare(name, expected, heard):
    """The heard frames hold exactly the expected ones from the first non-zero frame on, in
    order, then silence. A server that ran dry (a busy machine) pauses the stream and plays
    silence meanwhile: runs of silent frames between the expected ones are allowed and
    counted, any other frame is a failure."""
    silent = tuple(0.0 for _ in expected[0])
    lead = next((i for i, f in enumerate(expected) if f != silent), None)
    if lead is None:
        raise AssertionError(f"{name}: the expected frames are all silent")
    start = next((i for i, f in enumerate(heard) if f != silent), None)
    if start is None:
        raise AssertionError(f"{name}: the recording is silent ({len(heard)} frames)")
    offset = start - lead
    if offset < 0:
        raise AssertionError(f"{name}: sound {-offset} frames before the first expected one")
    j = offset
    gaps = 0
    for i, e in enumerate(expected):
        while j < len(heard) and heard[j] != e and heard[j] == silent and i > lead:
            j += 1
            gaps += 1
        if j >= len(heard):
            raise AssertionError(f"{name}: the recording ends {len(expected) - i} frames early")
        if heard[j] != e:
            where = [k for k, f in enumerate(expected) if f == heard[start]][:3]
            raise AssertionError(f"{name}: frame {i} of {len(expected)} is {heard[j]}, expected {e} "
                                 f"(the first frame heard is expected frame {where}, lead {lead})")
        j += 1
    loud = [k for k, f in enumerate(heard[j:]) if f != silent]
    if loud:
        raise AssertionError(f"{name}: sound after the last frame, {loud[0]} frames behind it")
    print(f"ok {name}: {len(expected)} frames exact, {offset} frames of lead silence"
          + (f", {gaps} silent frames of a server that ran dry" if gaps else ""))


def main():
    if len(sys.argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    probe, cli, source_dir = sys.argv[1:]
    for tool in ("pulseaudio", "parec", "pactl", "sox"):
        if shutil.which(tool) is None:
            print(f"skipped: {tool} is not installed (tools/bootstrap.sh test)")
            return SKIP
    coeff = os.path.join(source_dir, "tests", "fixtures", "coeff", "butterworth-lowpass.txt")
    with tempfile.TemporaryDirectory(prefix="kestrin-sink-") as root:
        # Waves of the two described sample formats at the sink's rates, made by SoX: stereo
        # 16-bit at 44.1 kHz and mono 8-bit at 22.05 kHz, and the fixture as it is.
        stereo = os.path.join(root, "s16-stereo.wav")
        mono8 = os.path.join(root, "u8-mono.wav")
        subprocess.run(["sox", "-n", "-r", "44100", "-c", "2", "-b", "16", stereo, "synth",
                        "0.6", "sine", "300-2000", "sine", "5000", "gain", "-1"], check=True)
        subprocess.run(["sox", "-n", "-r", "22050", "-c", "1", "-b", "8", "-e", "unsigned",
                        mono8, "synth", "0.5", "square", "220", "gain", "-2"], check=True)
        fixture = os.path.join(source_dir, "tests", "fixtures", "wav", "generated",
                               "pywave-s16-stereo-44100.wav")
        try:
            server = Server(os.path.join(root, "server"))
        except RuntimeError as e:
            print(f"skipped: {e}")
            return SKIP
        failures = 0
        try:
            cases = [
                # name, wave, side, start, options, expected runs (side, first, length or None)
                ("fixture output from 0", fixture, "output", 0, []),
                ("stereo16 output from the cursor", stereo, "output", 1234, []),
                ("stereo16 input from the cursor", stereo, "input", 777, []),
                ("stereo16 input switched to the output", stereo, "input", 100,
                 ["--switch-after", "6000"]),
                ("stereo16 output looped, then to the end", stereo, "output", 20000,
                 ["--loop", "15000", "19000", "--unloop-after", "12000"]),
                ("mono8 output switched to the input", mono8, "output", 0,
                 ["--switch-after", "3000"]),
            ]
            for n, (name, path, side, start, options) in enumerate(cases):
                try:
                    rate, channels, inputs = read_wav(path)
                    written = os.path.join(root, f"out{n}.wav")
                    subprocess.run([cli, "filter", coeff, path, written], check=True,
                                   capture_output=True)
                    _, _, outputs = read_wav(written)
                    files = {"input": as_float32(inputs), "output": as_float32(outputs)}
                    sink = f"kestrin_{n}"
                    server.sink(sink, rate, channels)
                    runs, heard = record_and_play(
                        server, sink, rate, channels,
                        [probe, coeff, path, side, str(start), *options],
                        os.path.join(root, f"rec{n}.raw"))
                    check_runs(name, runs, side, start, options, len(inputs))
                    expected = []
                    for run_side, first, length in runs:
                        expected += files[run_side][first:first + length]
                    compare(name, expected, heard)
                except (AssertionError, RuntimeError, subprocess.CalledProcessError) as e:
                    failures += 1
                    print(f"FAIL {name}: {e}")
        finally:
            server.stop()
        return 1 if failures else 0


def check_runs(name, runs, side, start, options, frames):
    """The runs handed out are those asked for: from the start to the end, switching sides
    at the next frame, wrapping at the loop's end."""
    if not runs:
        raise AssertionError(f"{name}: nothing was handed out")
    loop = None
    if "--loop" in options:
        loop = tuple(int(v) for v in options[options.index("--loop") + 1:][:2])
        # A start outside the loop begins at the loop's begin.
        if not loop[0] <= start < loop[1]:
            start = loop[0]
    if runs[0][:2] != (side, start):
        raise AssertionError(f"{name}: the first run is {runs[0]}, not from {side} {start}")
    position = None
    for n, r in enumerate(runs):
        if position is not None and r[1] != position:
            wrapped = loop is not None and position == loop[1] and r[1] == loop[0]
            if not wrapped:
                raise AssertionError(f"{name}: run {r} does not continue at frame {position}")
        position = r[1] + r[2]
    if loop is not None:
        if len(runs) < 3 or any(r[1] + r[2] > loop[1] for r in runs[:-1]):
            raise AssertionError(f"{name}: the loop did not wrap twice within itself: {runs}")
    if "--switch-after" in options:
        if len(runs) != 2 or runs[0][0] == runs[1][0]:
            raise AssertionError(f"{name}: not one switch: {runs}")
    if position != frames:
        raise AssertionError(f"{name}: the playing ended at frame {position}, not {frames}")


if __name__ == "__main__":
    sys.exit(main())

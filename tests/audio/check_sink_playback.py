"""Listening on a real sound server: what the window's player sends to the device is the
samples of the files, bit for bit.

Usage: check_sink_playback.py PLAY_PROBE KESTRIN_CLI SOURCE_DIR

Starts a PulseAudio of its own (its runtime directory in a temporary folder, no system
daemon, no D-Bus) with a null sink in 32-bit float at the wave's rate and channel count,
records the sink's monitor with parec while kestrin_play_probe plays through Qt
Multimedia's default output, and compares the recording with the expected frames: the
input file's samples, or those of the file `kestrin-cli filter` writes, divided by full
scale. The probe makes its waves as the window does for the file: 8- and 16-bit PCM WAV
through the state, every other format (24- and 32-bit integer, float, FLAC, AIFF, RF64, up
to six channels here, made by SoX and sndfile-convert) through the model's road; it names the
road it took, and the test checks it is the one the format calls for.

The expected frames of a file of another format are read with Python's soundfile: integers
as int32 (the file's integers shifted to the top, so that one scale 2^31 serves every
width), divided by 2^31 and rounded to float32; floats as float32. For 16- and 24-bit
integers and floats that is the sample itself, exactly. A 32-bit integer is kept as a float
by the window (rounded to nearest to 24 significant bits) and played divided by 2^31, which
is exact on the rounded value: float32(x / 2^31) is float32(x) / 2^31, the file's value
rounded as the window rounds it. The comparison is exact in every case: any difference in a
bit is a failure. A 32-bit case also checks that its file holds values a float cannot hold,
so that the rounding is really exercised.

Six channels: the null sink takes the channel map the player's stream asks for (Qt's for six
channels, 5.1: front-left, front-right, front-center, lfe, rear-left, rear-right), so that
the server passes every channel through as it is, and parec records in that map too (its
default map for six channels is another one, into which the server would remix the
monitor). The test checks the stream's map is the sink's, and the recording of all six
(each a tone of its own) is compared exactly.

The probe prints the runs it handed out (side, first frame, length); the run list
is checked against what was asked (the start, the switch continuing at the next frame, the
loop wrapping at its end), and the recording must hold exactly those frames in that order,
from its first non-zero frame on, then silence.

Exit 0 when every case passes, 1 on a mismatch, 77 (skipped) only when pulseaudio, parec,
sox or sndfile-convert is not installed or the server cannot be started at all.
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

import numpy as np
import soundfile

SKIP = 77

# The channel map Qt's PulseAudio output gives a stream of six channels (its 5.1 layout).
SIX_CHANNEL_MAP = "front-left,front-right,front-center,lfe,rear-left,rear-right"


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


def read_sound(path):
    """(rate, channels, frames as tuples of float32 values) of a file of any format soundfile
    reads, as the window plays it (see the module's words on the scale and on 32 bits)."""
    info = soundfile.info(path)
    if info.subtype in ("FLOAT", "DOUBLE"):
        data, rate = soundfile.read(path, dtype="float64", always_2d=True)
        values = data.astype(np.float32)
    else:
        data, rate = soundfile.read(path, dtype="int32", always_2d=True)
        values = (data.astype(np.float64) / 2.0 ** 31).astype(np.float32)
    return rate, info.channels, [tuple(f) for f in values.tolist()]


def not_float_exact(path):
    """How many of a 32-bit integer file's samples a float cannot hold."""
    data, _ = soundfile.read(path, dtype="int32", always_2d=True)
    return int(np.count_nonzero(data.astype(np.float32).astype(np.int64) != data))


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
        """A null sink in float at the rate and channels, the default one from now on; six
        channels in the map the player's stream asks for, so that nothing is remixed."""
        channel_map = [f"channel_map={SIX_CHANNEL_MAP}"] if channels == 6 else []
        self.pactl("load-module", "module-null-sink", f"sink_name={name}", f"rate={rate}",
                   f"channels={channels}", "format=float32le", *channel_map,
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


def stream_channel_map(server):
    """The channel map of the one stream playing to a sink, or None while there is none."""
    for line in server.pactl("list", "sink-inputs").splitlines():
        if line.strip().startswith("Channel Map:"):
            return line.split(":", 1)[1].strip()
    return None


class Played:
    """What a playing left: the probe's road line and runs, the frames heard, and the
    channel map of its stream as the server saw it."""

    def __init__(self, road, runs, heard, stream_map):
        self.road, self.runs, self.heard, self.stream_map = road, runs, heard, stream_map


def record_and_play(server, sink, rate, channels, probe_args, out_path):
    """Runs the probe while parec records the sink's monitor."""
    rec = open(out_path, "wb")
    # The recording in the sink's own map too: parec's default for six channels is another
    # one, and the server would remix the monitor into it.
    channel_map = [f"--channel-map={SIX_CHANNEL_MAP}"] if channels == 6 else []
    parec = subprocess.Popen(
        ["parec", f"--device={sink}.monitor", "--raw", "--format=float32le", f"--rate={rate}",
         f"--channels={channels}", *channel_map, "--latency-msec=10"], env=server.env,
        stdout=rec)
    stream_map = None
    try:
        # The recording must run before the first frame plays: wait for its stream.
        deadline = time.monotonic() + 10
        while "parec" not in server.pactl("list", "source-outputs") and time.monotonic() < deadline:
            time.sleep(0.05)
        with tempfile.TemporaryFile("w+") as out, tempfile.TemporaryFile("w+") as err:
            probe = subprocess.Popen(probe_args, env=server.env, stdout=out, stderr=err,
                                     text=True)
            deadline = time.monotonic() + 90
            # While it plays, the server's view of its stream: the map the sink receives.
            while probe.poll() is None and time.monotonic() < deadline:
                if stream_map is None:
                    stream_map = stream_channel_map(server)
                time.sleep(0.02)
            if probe.poll() is None:
                probe.kill()
            probe.wait()
            out.seek(0)
            err.seek(0)
            stdout, stderr = out.read(), err.read()
        time.sleep(0.4)  # what the sink still rendered reaches the monitor
    finally:
        parec.send_signal(signal.SIGINT)
        try:
            parec.wait(10)
        except subprocess.TimeoutExpired:
            parec.kill()
            parec.wait()
        rec.close()
    if probe.returncode != 0 or not stdout.endswith("done\n"):
        raise AssertionError(f"probe failed ({probe.returncode}): {stderr}{stdout}")
    runs = []
    road = None
    for line in stdout.splitlines():
        if line.startswith("run "):
            _, side, first, length = line.split()
            runs.append((side, int(first), int(length)))
        elif line.startswith("road "):
            _, name, r, c, n = line.split()
            road = (name, int(r), int(c), int(n))
    with open(out_path, "rb") as f:
        raw = f.read()
    values = struct.unpack("<%df" % (len(raw) // 4), raw[:len(raw) // 4 * 4])
    heard = [tuple(values[i:i + channels]) for i in range(0, len(values) - channels + 1, channels)]
    return Played(road, runs, heard, stream_map)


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
    for tool in ("pulseaudio", "parec", "pactl", "sox", "sndfile-convert"):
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
            # name, wave, side, start, options
            cases = [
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
            # Each wave of another format plays its input from a cursor, switched to its
            # output once a quarter was pulled (the device's first pull takes about a fifth
            # of a second): both sides of the model's road in one short playing. The 32-bit
            # one, whose samples the window rounds, also plays its whole output.
            for name, path, frames in make_other_formats(root):
                cases.append((f"{name} input switched to the output", path, "input", frames // 10,
                              ["--switch-after", str(frames // 4)]))
                if name == "pcm32-stereo.wav":
                    cases.append((f"{name} output from 0", path, "output", 0, []))
            for n, (name, path, side, start, options) in enumerate(cases):
                try:
                    play_case(server, cli, coeff, probe, root, n, name, path, side, start,
                              options)
                except (AssertionError, RuntimeError, subprocess.CalledProcessError) as e:
                    failures += 1
                    print(f"FAIL {name}: {e}")
        finally:
            server.stop()
        return 1 if failures else 0


# The waves of other formats: name, how SoX makes it (None: sndfile-convert from a SoX wave),
# the subtype soundfile must see. A fraction of a second each; every channel a tone of its
# own, loud enough that the filtered output uses the high bits.
OTHER_FORMATS = [
    ("pcm24-stereo.wav", ["-r", "48000", "-c", "2", "-b", "24"],
     ["sine", "440", "sine", "3000", "gain", "-1"], "PCM_24"),
    ("pcm32-stereo.wav", ["-r", "44100", "-c", "2", "-b", "32", "-e", "signed-integer"],
     ["sine", "600", "sine", "97", "gain", "-0.5"], "PCM_32"),
    ("float-mono.wav", ["-r", "44100", "-c", "1", "-b", "32", "-e", "floating-point"],
     ["square", "250", "gain", "-3"], "FLOAT"),
    ("pcm24-mono.flac", ["-r", "32000", "-c", "1", "-b", "24"],
     ["sine", "1000", "gain", "-2"], "PCM_24"),
    ("pcm24-stereo.aiff", ["-r", "22050", "-c", "2", "-b", "24"],
     ["sine", "300", "sine", "5000", "gain", "-1"], "PCM_24"),
    ("pcm24-stereo.rf64", None, None, "PCM_24"),
    ("pcm24-six.wav", ["-r", "48000", "-c", "6", "-b", "24"],
     ["sine", "100", "sine", "200", "sine", "400", "sine", "800", "sine", "1600", "sine", "3200",
      "gain", "-1"], "PCM_24"),
]
OTHER_SECONDS = "0.4"


def make_other_formats(root):
    """Makes the files; yields (name, path, frames)."""
    for name, sox_args, synth, subtype in OTHER_FORMATS:
        path = os.path.join(root, name)
        if sox_args is None:
            # libsndfile's own converter writes the RF64 container (by the name's ending).
            source = os.path.join(root, "for-rf64.wav")
            subprocess.run(["sox", "-n", "-r", "48000", "-c", "2", "-b", "24", source, "synth",
                            OTHER_SECONDS, "sine", "700", "sine", "9000", "gain", "-3"],
                           check=True)
            subprocess.run(["sndfile-convert", "-pcm24", source, path], check=True,
                           capture_output=True)
        else:
            subprocess.run(["sox", "-n", *sox_args, path, "synth", OTHER_SECONDS, *synth],
                           check=True)
        info = soundfile.info(path)
        if info.subtype != subtype:
            raise RuntimeError(f"{name}: made as {info.subtype}, not {subtype}")
        yield name, path, info.frames


def play_case(server, cli, coeff, probe, root, n, name, path, side, start, options):
    """One playing of one file, checked against the file's samples and the CLI's output."""
    described = path.endswith(".wav") and soundfile.info(path).subtype in ("PCM_16", "PCM_U8")
    read = read_wav if described else read_sound
    rate, channels, inputs = read(path)
    written = os.path.join(root, f"out{n}{os.path.splitext(path)[1]}")
    subprocess.run([cli, "filter", coeff, path, written], check=True, capture_output=True)
    _, out_channels, outputs = read(written)
    if out_channels != channels or soundfile.info(written).subtype != soundfile.info(path).subtype:
        raise AssertionError(f"{name}: kestrin-cli filter changed the format")
    if soundfile.info(path).subtype == "PCM_32":
        inexact = not_float_exact(path), not_float_exact(written)
        if min(inexact) == 0:
            raise AssertionError(f"{name}: every sample fits a float ({inexact}): the "
                                 "rounding to float is not exercised")
    files = {"input": as_float32(inputs), "output": as_float32(outputs)}
    sink = f"kestrin_{n}"
    server.sink(sink, rate, channels)
    played = record_and_play(server, sink, rate, channels,
                             [probe, coeff, path, side, str(start), *options],
                             os.path.join(root, f"rec{n}.raw"))
    road = ("state" if described else "model", rate, channels, len(inputs))
    if played.road != road:
        raise AssertionError(f"{name}: the probe took the road {played.road}, not {road}")
    if channels == 6 and played.stream_map != SIX_CHANNEL_MAP:
        raise AssertionError(f"{name}: the stream's channel map is {played.stream_map}, the "
                             f"sink's {SIX_CHANNEL_MAP}: the server would remix")
    check_runs(name, played.runs, side, start, options, len(inputs))
    expected = []
    for run_side, first, length in played.runs:
        expected += files[run_side][first:first + length]
    compare(name, expected, played.heard)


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

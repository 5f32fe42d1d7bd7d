#!/usr/bin/env python3
"""Synthesises every clip the sound table names and writes them as WAV files.

    python3 tools/sounds/make_sounds.py assets/Tables/SoundTemplate.txt assets

For each row of the sound table (records split by "%-%", fields by "%^%":
key, ClipPath, Delay, volume, IsLoop) it writes <root>/<ClipPath>.wav,
mono, 16-bit, 22050 Hz. Rows whose IsLoop is True are music: loops of whole
bars that wrap seamlessly (the tail of the last bar is folded onto the
start). The other rows are short effects drawn from the recipes below by the
clip's file name; a name without a recipe gets a plain blip and a warning.
Noise comes from a seeded generator, so the output is the same every run.
"""
import math
import os
import random
import struct
import sys

RATE = 22050
TAU = 2.0 * math.pi


# ---- building blocks --------------------------------------------------------

def silence(seconds):
    return [0.0] * int(seconds * RATE)


def mix_into(buf, src, at=0.0, gain=1.0):
    start = int(at * RATE)
    need = start + len(src)
    if need > len(buf):
        buf.extend([0.0] * (need - len(buf)))
    for i, v in enumerate(src):
        buf[start + i] += v * gain
    return buf


def envelope(n, attack, release, curve=2.0):
    """Attack-release envelope over n samples (times in seconds)."""
    a = max(1, int(attack * RATE))
    r = max(1, int(release * RATE))
    out = []
    for i in range(n):
        if i < a:
            e = i / a
        else:
            e = max(0.0, 1.0 - (i - a) / max(1, n - a)) ** curve if n - a > 0 else 0.0
        tail = n - i
        if tail < r:
            e *= tail / r
        out.append(e)
    return out


def osc(kind, phase):
    p = phase % 1.0
    if kind == 'sine':
        return math.sin(TAU * p)
    if kind == 'square':
        return 1.0 if p < 0.5 else -1.0
    if kind == 'pulse':
        return 1.0 if p < 0.25 else -1.0
    if kind == 'saw':
        return 2.0 * p - 1.0
    if kind == 'tri':
        return 4.0 * p - 1.0 if p < 0.5 else 3.0 - 4.0 * p
    raise ValueError(kind)


def tone(f0, seconds, kind='sine', f1=None, attack=0.005, release=0.02, curve=2.0, vibrato=0.0, vib_rate=6.0,
         harmonics=None):
    """A tone gliding from f0 to f1 (exponentially) with an envelope."""
    n = int(seconds * RATE)
    f1 = f0 if f1 is None else f1
    env = envelope(n, attack, release, curve)
    out = []
    phase = 0.0
    for i in range(n):
        t = i / max(1, n - 1)
        f = f0 * (f1 / f0) ** t
        if vibrato:
            f *= 1.0 + vibrato * math.sin(TAU * vib_rate * i / RATE)
        phase += f / RATE
        if harmonics:
            v = sum(a * math.sin(TAU * phase * (k + 1)) for k, a in enumerate(harmonics))
        else:
            v = osc(kind, phase)
        out.append(v * env[i])
    return out


class Noise:
    def __init__(self, seed):
        self.r = random.Random(seed)

    def burst(self, seconds, attack=0.002, curve=3.0, lowpass=1.0, lowpass_end=None, highpass=0.0):
        """White noise through a one-pole low-pass (coefficient 0..1, sweeping) and optional high-pass."""
        n = int(seconds * RATE)
        env = envelope(n, attack, 0.01, curve)
        lp_end = lowpass if lowpass_end is None else lowpass_end
        out = []
        y = 0.0
        prev_in = prev_out = 0.0
        for i in range(n):
            t = i / max(1, n - 1)
            a = lowpass + (lp_end - lowpass) * t
            x = self.r.uniform(-1.0, 1.0)
            y += a * (x - y)
            v = y
            if highpass:
                hp = highpass * (prev_out + v - prev_in)
                prev_in, prev_out = v, hp
                v = hp
            out.append(v * env[i])
        return out


def note_freq(name):
    """'A4' -> 440 Hz; sharps as '#'."""
    names = {'C': -9, 'D': -7, 'E': -5, 'F': -4, 'G': -2, 'A': 0, 'B': 2}
    semis = names[name[0]]
    rest = name[1:]
    if rest.startswith('#'):
        semis += 1
        rest = rest[1:]
    elif rest.startswith('b'):
        semis -= 1
        rest = rest[1:]
    octave = int(rest)
    return 440.0 * 2 ** ((semis + (octave - 4) * 12) / 12.0)


def normalise(buf, peak=0.89):
    m = max((abs(v) for v in buf), default=0.0)
    if m <= 0:
        return buf
    g = peak / m
    return [v * g for v in buf]


def soft_clip(buf):
    return [math.tanh(v * 1.2) / math.tanh(1.2) for v in buf]


def write_wav(path, samples):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    data = bytearray()
    for v in samples:
        s = int(round(max(-1.0, min(1.0, v)) * 32767))
        data += struct.pack('<h', s)
    header = b'RIFF' + struct.pack('<I', 36 + len(data)) + b'WAVE'
    fmt = b'fmt ' + struct.pack('<IHHIIHH', 16, 1, 1, RATE, RATE * 2, 2, 16)
    with open(path, 'wb') as f:
        f.write(header + fmt + b'data' + struct.pack('<I', len(data)) + data)


# ---- effects ----------------------------------------------------------------

def arpeggio(notes, step, each, kind='sine', gain=1.0, **kw):
    buf = []
    for i, n in enumerate(notes):
        mix_into(buf, tone(note_freq(n), each, kind, **kw), i * step, gain)
    return buf


def fx_ui_click(nz):
    return mix_into(tone(1400, 0.045, 'sine', f1=900, attack=0.001, curve=3), nz.burst(0.012, lowpass=0.6), 0, 0.25)


def fx_ui_stamina(nz):
    return arpeggio(['E5', 'G#5', 'B5', 'E6'], 0.06, 0.22, 'tri', release=0.08)


def fx_ui_coins(nz):
    buf = []
    for i, f in enumerate([2093, 2637, 2349, 3136, 2794]):
        mix_into(buf, tone(f, 0.16, harmonics=[1, 0, 0.35, 0, 0.15], attack=0.001, curve=3), i * 0.07, 0.8)
    return buf


def fx_ui_cards_open(nz):
    buf = nz.burst(0.35, attack=0.12, curve=1.5, lowpass=0.05, lowpass_end=0.5)
    buf = [v * 0.6 for v in buf]
    return mix_into(buf, arpeggio(['C6', 'G6'], 0.05, 0.3, harmonics=[1, 0.3, 0.1]), 0.25)


def fx_ui_victory(nz):
    buf = arpeggio(['C5', 'E5', 'G5'], 0.12, 0.25, 'square', gain=0.35, release=0.05)
    for n in ['C5', 'E5', 'G5', 'C6']:
        mix_into(buf, tone(note_freq(n), 0.8, 'tri', attack=0.01, curve=1.5, vibrato=0.004), 0.38, 0.35)
    return buf


def fx_ui_defeat(nz):
    buf = arpeggio(['G4', 'F4', 'D#4'], 0.22, 0.3, 'tri', release=0.05)
    return mix_into(buf, tone(note_freq('C4'), 0.8, 'tri', f1=note_freq('C4') * 0.94, curve=1.2, vibrato=0.01), 0.66)


def fx_ui_upgrade(nz):
    buf = tone(300, 0.35, 'saw', f1=1200, attack=0.02, curve=1.0)
    buf = [v * 0.25 for v in buf]
    for n in ['C5', 'E5', 'G5']:
        mix_into(buf, tone(note_freq(n), 0.45, harmonics=[1, 0.4, 0.2], curve=2), 0.3, 0.4)
    return buf


def fx_ui_hero_select(nz):
    return arpeggio(['G5', 'D6'], 0.09, 0.3, harmonics=[1, 0.5, 0.2], curve=2.5)


def fx_ui_reward(nz):
    buf = arpeggio(['C6', 'E6', 'G6', 'C7'], 0.05, 0.35, harmonics=[1, 0.2], curve=2.5, gain=0.7)
    return mix_into(buf, nz.burst(0.4, attack=0.05, curve=2, lowpass=0.9, highpass=0.9), 0, 0.08)


def fx_ui_reroll(nz):
    buf = []
    for i in range(5):
        mix_into(buf, tone(700 + i * 140, 0.035, 'square', attack=0.001, curve=3), i * 0.055, 0.35)
        mix_into(buf, nz.burst(0.02, lowpass=0.5), i * 0.055, 0.3)
    return buf


def fx_sfx_hero_death(nz):
    buf = tone(420, 0.9, 'saw', f1=60, attack=0.005, curve=1.3)
    buf = [v * 0.4 for v in buf]
    return mix_into(buf, nz.burst(0.7, curve=2, lowpass=0.3, lowpass_end=0.02), 0, 0.6)


def fx_sfx_reload(nz):
    buf = mix_into(nz.burst(0.03, lowpass=0.7, highpass=0.8), tone(2200, 0.02, 'square', curve=4), 0, 0.2)
    mix_into(buf, nz.burst(0.04, lowpass=0.5, highpass=0.7), 0.16)
    return mix_into(buf, tone(1600, 0.03, 'square', curve=4), 0.16, 0.2)


def fx_sfx_blaster(nz):
    return mix_into(tone(1800, 0.14, 'square', f1=300, attack=0.001, curve=2), tone(900, 0.14, 'sine', f1=150), 0, 0.5)


def fx_sfx_scattergun(nz):
    buf = nz.burst(0.25, attack=0.001, curve=3.5, lowpass=0.8, lowpass_end=0.1)
    return mix_into(buf, tone(140, 0.18, 'sine', f1=50, attack=0.001, curve=2), 0, 0.9)


def fx_sfx_arcane(nz):
    buf = tone(660, 0.3, harmonics=[1, 0.5, 0.3], f1=1320, attack=0.01, curve=1.5, vibrato=0.03, vib_rate=18)
    return mix_into(buf, tone(990, 0.3, 'sine', f1=1980, curve=2), 0.02, 0.4)


def fx_sfx_hit(nz):
    return mix_into(nz.burst(0.09, curve=3, lowpass=0.5, lowpass_end=0.1), tone(180, 0.08, 'sine', f1=90), 0, 0.8)


def fx_sfx_explosion(nz):
    buf = nz.burst(0.8, attack=0.003, curve=2.2, lowpass=0.6, lowpass_end=0.02)
    return mix_into(buf, tone(90, 0.6, 'sine', f1=35, attack=0.002, curve=1.8), 0, 1.0)


def fx_sfx_slash(nz):
    return nz.burst(0.2, attack=0.03, curve=2, lowpass=0.15, lowpass_end=0.8, highpass=0.95)


def fx_sfx_beam(nz):
    buf = tone(220, 0.4, 'saw', attack=0.02, curve=0.8, vibrato=0.02, vib_rate=30)
    return mix_into(buf, tone(440, 0.4, 'square', attack=0.02, curve=0.8), 0, 0.3)


def fx_sfx_charge(nz):
    return tone(200, 0.6, 'tri', f1=900, attack=0.05, curve=0.6, vibrato=0.02, vib_rate=12)


def fx_sfx_charge_ready(nz):
    return tone(1568, 0.3, harmonics=[1, 0.6, 0.3, 0.15], attack=0.002, curve=2.5)


def fx_sfx_enemy_hit(nz):
    return mix_into(tone(500, 0.08, 'square', f1=200, attack=0.001, curve=2), nz.burst(0.06, lowpass=0.4), 0, 0.5)


def fx_sfx_enemy_swing(nz):
    # A low whoosh: band-passed noise sweeping down under a short growl.
    whoosh = nz.burst(0.22, attack=0.03, curve=2.5, lowpass=0.5, lowpass_end=0.15)
    return mix_into(whoosh, tone(140, 0.18, 'saw', f1=90, attack=0.01, curve=2), 0.02, 0.35)


def fx_sfx_enemy_spit(nz):
    # A wet pop: a falling blip over a burst of bright noise.
    return mix_into(tone(900, 0.09, 'sine', f1=300, attack=0.001, curve=2.5), nz.burst(0.07, lowpass=0.8), 0, 0.4)


def fx_sfx_pickup_coin(nz):
    return arpeggio(['B6', 'E7'], 0.04, 0.09, harmonics=[1, 0.3], attack=0.001, curve=2.5)


def fx_sfx_pickup_gem(nz):
    return tone(1760, 0.07, 'sine', f1=2640, attack=0.001, curve=2)


def fx_sfx_pickup_heal(nz):
    return arpeggio(['C5', 'E5', 'G5', 'C6'], 0.05, 0.25, 'tri', release=0.06)


def fx_sfx_pickup_treasure(nz):
    buf = arpeggio(['G5', 'B5', 'D6', 'G6', 'B6'], 0.06, 0.35, harmonics=[1, 0.4, 0.2], curve=2.2)
    return mix_into(buf, nz.burst(0.6, attack=0.05, curve=2, lowpass=0.9, highpass=0.9), 0, 0.1)


def fx_sfx_alarm(nz):
    buf = []
    for i in range(4):
        f = 880 if i % 2 == 0 else 660
        mix_into(buf, tone(f, 0.3, 'tri', attack=0.01, release=0.03, curve=0.6), i * 0.3, 0.5)
        mix_into(buf, tone(f, 0.3, 'square', attack=0.01, release=0.03, curve=1.5), i * 0.3, 0.12)
    return buf


def fx_sfx_revive(nz):
    buf = []
    for i, n in enumerate(['C4', 'G4', 'C5', 'E5', 'G5']):
        mix_into(buf, tone(note_freq(n), 1.0 - i * 0.1, 'tri', attack=0.15, curve=1.2, vibrato=0.006), i * 0.08, 0.4)
    return mix_into(buf, tone(400, 0.9, 'sine', f1=1600, attack=0.05, curve=1), 0, 0.15)


def fx_default(nz):
    return tone(880, 0.1, 'sine', attack=0.002, curve=2)


# ---- music ------------------------------------------------------------------

CHORDS = {
    'C': ['C', 'E', 'G'], 'Am': ['A', 'C', 'E'], 'F': ['F', 'A', 'C'], 'G': ['G', 'B', 'D'],
    'Dm': ['D', 'F', 'A'], 'Bb': ['Bb', 'D', 'F'], 'Gm': ['G', 'Bb', 'D'], 'A': ['A', 'C#', 'E'],
    'Em': ['E', 'G', 'B'],
}


def chord_notes(chord, octave):
    out, last = [], -1e9
    for n in CHORDS[chord]:
        f = note_freq(n + str(octave))
        while f < last:
            f *= 2
        out.append(f)
        last = f
    return out


def kick(nz):
    return tone(120, 0.18, 'sine', f1=42, attack=0.001, curve=2.5)


def snare(nz):
    return mix_into(nz.burst(0.16, curve=2.5, lowpass=0.7, highpass=0.6), tone(200, 0.08, 'tri', f1=160), 0, 0.4)


def hat(nz):
    return nz.burst(0.04, curve=4, lowpass=1.0, highpass=0.97)


def music(bpm, bars, chords, style, seed):
    nz = Noise(seed)
    beat = 60.0 / bpm
    bar = beat * 4
    length = bar * bars
    buf = silence(length + 2.0)
    per_chord = bars / len(chords)
    for b in range(bars):
        chord = chords[int(b / per_chord)]
        t0 = b * bar
        pad = chord_notes(chord, 4)
        root = note_freq(CHORDS[chord][0] + '2')
        if style == 'home':
            for f in pad:
                mix_into(buf, tone(f, bar, 'tri', attack=0.3, release=0.3, curve=0.5, vibrato=0.003), t0, 0.10)
            for k in range(2):
                mix_into(buf, tone(root, beat * 2, 'sine', attack=0.01, curve=1.2), t0 + k * beat * 2, 0.35)
            arp = pad + [pad[0] * 2]
            for k in range(8):
                f = arp[[0, 1, 2, 3, 2, 1, 2, 3][k]] * 2
                mix_into(buf, tone(f, beat * 0.45, harmonics=[1, 0.3, 0.1], attack=0.003, curve=2.5), t0 + k * beat / 2, 0.10)
            for k in range(4):
                mix_into(buf, hat(nz), t0 + k * beat + beat / 2, 0.06)
            mix_into(buf, kick(nz), t0, 0.35)
            mix_into(buf, kick(nz), t0 + 2 * beat, 0.25)
        else:
            fast = style == 'boss'
            for f in pad:
                mix_into(buf, tone(f, bar, 'saw', attack=0.05, release=0.1, curve=0.7), t0, 0.035)
            steps = 16 if fast else 8
            for k in range(steps):
                f = root * (2 if k % 4 == 3 else 1)
                mix_into(buf, tone(f, bar / steps * 0.8, 'pulse' if fast else 'square', attack=0.002, curve=1.5),
                         t0 + k * bar / steps, 0.16)
            for k in range(4):
                mix_into(buf, kick(nz), t0 + k * beat, 0.5)
                if k % 2 == 1:
                    mix_into(buf, snare(nz), t0 + k * beat, 0.35)
                mix_into(buf, hat(nz), t0 + k * beat + beat / 2, 0.08)
                if fast:
                    mix_into(buf, hat(nz), t0 + k * beat + beat / 4, 0.05)
                    mix_into(buf, hat(nz), t0 + k * beat + 3 * beat / 4, 0.05)
            if b % 2 == 1 or fast:
                lead = [pad[2] * 2, pad[1] * 2, pad[0] * 2, pad[1] * 2]
                for k, f in enumerate(lead):
                    mix_into(buf, tone(f, beat * 0.9, 'square', attack=0.01, curve=1.0, vibrato=0.006), t0 + k * beat, 0.06)
    n = int(length * RATE)
    loop = buf[:n]
    for i, v in enumerate(buf[n:]):  # the tail wraps onto the start
        loop[i % n] += v
    return soft_clip(normalise(loop, 0.8))


MUSIC = {
    'bgm_home': lambda: music(120, 8, ['C', 'Am', 'F', 'G'], 'home', 11),
    'bgm_battle': lambda: music(160, 8, ['Am', 'F', 'C', 'G'], 'battle', 12),
    'bgm_boss': lambda: music(150, 5, ['Dm', 'Bb', 'Gm', 'A', 'Dm'], 'boss', 13),
}


def read_table(path):
    with open(path, encoding='utf-8') as f:
        text = f.read()
    rows = []
    for rec in text.split('%-%'):
        rec = rec.strip('\n')
        if not rec:
            continue
        fields = rec.split('%^%')
        if len(fields) < 5:
            print('skipping a short row: %r' % rec, file=sys.stderr)
            continue
        rows.append((fields[0], fields[1], fields[4].strip() == 'True'))
    return rows


def main(argv):
    if len(argv) != 3:
        print(__doc__)
        return 2
    table, root = argv[1], argv[2]
    done = set()
    total = 0
    for index, (key, clip, loop) in enumerate(read_table(table)):
        if clip in done:
            continue
        done.add(clip)
        name = os.path.basename(clip)
        if loop:
            make = MUSIC.get(name)
            if make is None:
                print('no music recipe for %s; using the home loop' % name, file=sys.stderr)
                make = MUSIC['bgm_home']
            samples = make()
        else:
            recipe = globals().get('fx_' + name)
            if recipe is None:
                print('no recipe for %s (key %s); writing a blip' % (name, key), file=sys.stderr)
                recipe = fx_default
            samples = soft_clip(normalise(recipe(Noise(1000 + index)) + silence(0.01)))
        out = os.path.join(root, clip + '.wav')
        write_wav(out, samples)
        total += os.path.getsize(out)
        print('%-6s %-28s %6.2f s' % (key, clip, len(samples) / RATE))
    print('%d clips, %.1f KB' % (len(done), total / 1024.0))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))

#!/usr/bin/env python3
"""Draws a sprite atlas from simple shapes and writes NAME.png and NAME.atlas.json.

    python3 tools/atlas/make_atlas.py tools/atlas/game.sprites.json assets/UI/game

The input lists sprites; each is drawn from layers of shapes with signed
distance fields (so edges are smooth) and packed into one texture:

    {"padding": 2, "sprites": [
      {"name": "panel", "size": [64, 64], "border": [20, 20, 20, 20],
       "layers": [{"shape": "rect", "radius": 14, "fill": "#3b4a6b", "stroke": "#1f2840", "width": 4}]}]}

Shapes (coordinates in pixels from the sprite's top-left corner; a layer
without "box" covers the whole sprite, "box" is [x, y, w, h]):
  rect     radius                        rounded rectangle
  circle                                 circle in the box
  ring     width                         circle outline
  star     points, inner (0..1)          star
  heart                                  heart
  polygon  points [[x, y], ...]          filled polygon (box-relative, 0..1)
  lines    points [[x, y], ...], width   a polyline with round ends (box-relative, 0..1)
  gear     teeth                         cog wheel with a hole
Each layer has "fill" (a colour) and may have "stroke" and "width" for an
outline; "gradient": [top, bottom] shades the fill from top to bottom.
Colours are "#RRGGBB" or "#RRGGBBAA". The output's rectangles have their
origin at the texture's top-left; "border" is left, bottom, right, top.

"include": ["other.sprites.json", ...] beside "sprites" adds the sprites of
those lists (paths relative to this list's folder) after this list's own.

Beside the list the generator writes a stamp (game.sprites.json gives
game.stamp): the SHA-256 of this script, of every list read and of the two
files written. Drawing takes a minute; checking the stamp takes a moment:

    python3 tools/atlas/make_atlas.py --check tools/atlas/game.sprites.json

exits 0 while the script, the lists and the written files are exactly those
of the last drawing, and 1 (naming what changed) otherwise. --no-stamp draws
without touching the stamp (a drawing somewhere else, to compare).
"""
import hashlib
import json
import math
import os
import struct
import sys
import zlib


def parse_color(c):
    if c is None:
        return None
    c = c.lstrip('#')
    if len(c) not in (6, 8):
        raise ValueError('bad colour ' + c)
    v = [int(c[i:i + 2], 16) / 255.0 for i in range(0, len(c), 2)]
    if len(v) == 3:
        v.append(1.0)
    return v


def sd_round_box(px, py, cx, cy, hw, hh, r):
    r = min(r, hw, hh)
    qx = abs(px - cx) - (hw - r)
    qy = abs(py - cy) - (hh - r)
    ox, oy = max(qx, 0.0), max(qy, 0.0)
    return math.hypot(ox, oy) + min(max(qx, qy), 0.0) - r


def sd_segment(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    l2 = dx * dx + dy * dy
    t = 0.0 if l2 == 0 else max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / l2))
    return math.hypot(px - ax - dx * t, py - ay - dy * t)


def sd_polygon(px, py, pts):
    d = float('inf')
    inside = False
    n = len(pts)
    for i in range(n):
        ax, ay = pts[i]
        bx, by = pts[(i + 1) % n]
        d = min(d, sd_segment(px, py, ax, ay, bx, by))
        if (ay > py) != (by > py) and px < (bx - ax) * (py - ay) / (by - ay) + ax:
            inside = not inside
    return -d if inside else d


def star_points(cx, cy, r, points, inner):
    pts = []
    for i in range(points * 2):
        a = -math.pi / 2 + i * math.pi / points
        rr = r if i % 2 == 0 else r * inner
        pts.append((cx + math.cos(a) * rr, cy + math.sin(a) * rr))
    return pts


def make_sdf(layer, box):
    x, y, w, h = box
    cx, cy = x + w / 2.0, y + h / 2.0
    shape = layer['shape']
    if shape == 'rect':
        r = layer.get('radius', 0)
        return lambda px, py: sd_round_box(px, py, cx, cy, w / 2.0, h / 2.0, r)
    if shape == 'circle':
        rad = min(w, h) / 2.0
        return lambda px, py: math.hypot(px - cx, py - cy) - rad
    if shape == 'ring':
        rad = min(w, h) / 2.0 - layer.get('width', 4) / 2.0
        half = layer.get('width', 4) / 2.0
        return lambda px, py: abs(math.hypot(px - cx, py - cy) - rad) - half
    if shape == 'star':
        pts = star_points(cx, cy + h * 0.04, min(w, h) / 2.0, layer.get('points', 5), layer.get('inner', 0.45))
        return lambda px, py: sd_polygon(px, py, pts)
    if shape == 'heart':
        s = min(w, h)
        lx, rx, ty = cx - s * 0.22, cx + s * 0.22, y + s * 0.36
        rad = s * 0.25
        tri = [(cx - s * 0.46, y + s * 0.42), (cx + s * 0.46, y + s * 0.42), (cx, y + s * 0.92)]

        def heart(px, py):
            return min(math.hypot(px - lx, py - ty) - rad, math.hypot(px - rx, py - ty) - rad, sd_polygon(px, py, tri))
        return heart
    if shape == 'polygon':
        pts = [(x + p[0] * w, y + p[1] * h) for p in layer['points']]
        return lambda px, py: sd_polygon(px, py, pts)
    if shape == 'lines':
        pts = [(x + p[0] * w, y + p[1] * h) for p in layer['points']]
        half = layer.get('width', 4) / 2.0

        def lines(px, py):
            return min(sd_segment(px, py, *pts[i], *pts[i + 1]) for i in range(len(pts) - 1)) - half
        return lines
    if shape == 'gear':
        teeth = layer.get('teeth', 8)
        outer, body, hole = min(w, h) / 2.0, min(w, h) * 0.36, min(w, h) * 0.15

        def gear(px, py):
            dx, dy = px - cx, py - cy
            r = math.hypot(dx, dy)
            a = math.atan2(dy, dx)
            tooth = 0.5 + 0.5 * math.cos(a * teeth)
            edge = body + (outer - body) * (1.0 if tooth > 0.5 else 0.0)
            return max(r - edge, hole - r)
        return gear
    raise ValueError('unknown shape ' + shape)


def draw_sprite(spec):
    w, h = spec['size']
    px = [[0.0, 0.0, 0.0, 0.0] for _ in range(w * h)]
    for layer in spec.get('layers', []):
        box = layer.get('box', [0, 0, w, h])
        sdf = make_sdf(layer, box)
        fill = parse_color(layer.get('fill'))
        stroke = parse_color(layer.get('stroke'))
        width = layer.get('width', 0) if layer['shape'] not in ('ring', 'lines') else 0
        grad = [parse_color(c) for c in layer['gradient']] if 'gradient' in layer else None
        for j in range(h):
            for i in range(w):
                d = sdf(i + 0.5, j + 0.5)
                if d > 1.0:
                    continue
                cov = max(0.0, min(1.0, 0.5 - d))
                if cov <= 0.0:
                    continue
                col = fill
                if grad:
                    t = max(0.0, min(1.0, (j + 0.5 - box[1]) / max(1.0, box[3])))
                    col = [grad[0][k] + (grad[1][k] - grad[0][k]) * t for k in range(4)]
                if stroke and width > 0:
                    inner = max(0.0, min(1.0, 0.5 - (d + width)))
                    if col is None:
                        src = stroke[:3] + [stroke[3] * (cov - inner)]
                    else:
                        mix = inner
                        src = [stroke[k] + (col[k] - stroke[k]) * mix for k in range(3)]
                        src.append((stroke[3] + (col[3] - stroke[3]) * mix) * cov)
                elif col is not None:
                    src = col[:3] + [col[3] * cov]
                else:
                    continue
                dst = px[j * w + i]
                a = src[3] + dst[3] * (1 - src[3])
                if a > 0:
                    for k in range(3):
                        dst[k] = (src[k] * src[3] + dst[k] * dst[3] * (1 - src[3])) / a
                dst[3] = a
    return w, h, px


def pack(sizes, padding):
    """Shelves, tallest first; returns positions and the power-of-two size."""
    order = sorted(range(len(sizes)), key=lambda i: (-sizes[i][1], -sizes[i][0], i))
    width = 64
    total = sum((s[0] + padding) * (s[1] + padding) for s in sizes)
    while width * width < total * 1.3 or width < max(s[0] for s in sizes) + 2 * padding:
        width *= 2
    pos = [None] * len(sizes)
    x = y = padding
    shelf = 0
    for i in order:
        w, h = sizes[i]
        if x + w + padding > width:
            x = padding
            y += shelf + padding
            shelf = 0
        pos[i] = (x, y)
        x += w + padding
        shelf = max(shelf, h)
    height = 64
    while height < y + shelf + padding:
        height *= 2
    return pos, width, height


def write_png(path, w, h, rgba):
    raw = bytearray()
    for y in range(h):
        raw.append(0)
        raw.extend(rgba[y * w * 4:(y + 1) * w * 4])

    def chunk(tag, data):
        c = struct.pack('>I', len(data)) + tag + data
        return c + struct.pack('>I', zlib.crc32(tag + data) & 0xffffffff)
    png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0))
    png += chunk(b'IDAT', zlib.compress(bytes(raw), 9)) + chunk(b'IEND', b'')
    with open(path, 'wb') as f:
        f.write(png)


def read_lists(path):
    """The sprites of the list at `path` and its includes, and the paths of every list read."""
    with open(path, encoding='utf-8') as f:
        spec = json.load(f)
    sprites = list(spec['sprites'])
    paths = [path]
    # ---- sprite lists of their own (the start-up splash keeps its logos in one) ----
    for name in spec.get('include', []):
        inc = os.path.join(os.path.dirname(os.path.abspath(path)), name)
        with open(inc, encoding='utf-8') as f:
            sprites += json.load(f)['sprites']
        paths.append(inc)
    # ---- end of the included lists ----
    return spec, sprites, paths


def stamp_path(list_path):
    base = list_path[:-len('.sprites.json')] if list_path.endswith('.sprites.json') else list_path
    return base + '.stamp'


def sha256(path):
    with open(path, 'rb') as f:
        return hashlib.sha256(f.read()).hexdigest()


def stamp_lines(list_path, outputs):
    """One "<sha256>  <role> <path>" line per file; paths relative to the stamp's folder."""
    folder = os.path.dirname(os.path.abspath(stamp_path(list_path)))
    _, _, lists = read_lists(list_path)
    files = [('generator', os.path.abspath(__file__))] + [('list', p) for p in lists]
    files += [('output', p) for p in outputs]
    return ['%s  %s %s' % (sha256(p), role, os.path.relpath(os.path.abspath(p), folder).replace(os.sep, '/'))
            for role, p in files]


def check(list_path):
    """0 when the stamp beside `list_path` matches the files it names, else 1."""
    stamp = stamp_path(list_path)
    try:
        with open(stamp, encoding='utf-8') as f:
            recorded = [line.rstrip('\n') for line in f if line.strip()]
    except OSError:
        print('no stamp %s: draw the atlas again' % stamp)
        return 1
    folder = os.path.dirname(os.path.abspath(stamp))
    outputs = []
    for line in recorded:
        parts = line.split(None, 2)
        if len(parts) != 3:
            print('%s: a malformed line: %r' % (stamp, line))
            return 1
        if parts[1] == 'output':
            outputs.append(os.path.join(folder, parts[2]))
    try:
        current = stamp_lines(list_path, outputs)
    except (OSError, ValueError, KeyError) as e:
        print('%s: %s' % (list_path, e))
        return 1
    if not outputs or current != recorded:
        changed = sorted(set(line.split(None, 2)[2] for line in set(current) ^ set(recorded)))
        print('changed since the atlas was drawn: ' + (', '.join(changed) or 'the written files'))
        return 1
    return 0


def main(argv):
    args = [a for a in argv[1:] if not a.startswith('--')]
    flags = set(a for a in argv[1:] if a.startswith('--'))
    if flags - {'--check', '--no-stamp'}:
        print(__doc__)
        return 2
    if '--check' in flags:
        if len(args) != 1:
            print(__doc__)
            return 2
        return check(args[0])
    if len(args) != 2:
        print(__doc__)
        return 2
    spec, sprites, _ = read_lists(args[0])
    padding = spec.get('padding', 2)
    names = [s['name'] for s in sprites]
    if len(set(names)) != len(names):
        raise SystemExit('duplicate sprite names')
    drawn = [draw_sprite(s) for s in sprites]
    pos, W, H = pack([(d[0], d[1]) for d in drawn], padding)
    rgba = bytearray(W * H * 4)
    entries = []
    for s, (w, h, px), (ox, oy) in zip(sprites, drawn, pos):
        for j in range(h):
            for i in range(w):
                p = px[j * w + i]
                o = ((oy + j) * W + ox + i) * 4
                rgba[o:o + 4] = bytes(int(round(max(0.0, min(1.0, v)) * 255)) for v in p)
        e = {'name': s['name'], 'rect': [ox, oy, w, h]}
        if 'border' in s:
            e['border'] = s['border']
        entries.append(e)
    out = args[1]
    stem = out.rsplit('/', 1)[-1]
    write_png(out + '.png', W, H, rgba)
    with open(out + '.atlas.json', 'w', encoding='utf-8') as f:
        json.dump({'texture': stem + '.png', 'width': W, 'height': H, 'sprites': entries}, f, indent=1)
        f.write('\n')
    if '--no-stamp' not in flags:
        with open(stamp_path(args[0]), 'w', encoding='utf-8') as f:
            f.write('\n'.join(stamp_lines(args[0], [out + '.png', out + '.atlas.json'])) + '\n')
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))

#!/usr/bin/env python3
"""Regenerates Quillmoor's artwork and sample photos.

Writes, relative to the repository root:
  resources/icons/quillmoor.svg and quillmoor-{16,22,24,32,48,64,128,256,512}.png
  resources/quillmoor.ico            (32 px 24-bit + AND mask; 48/128 px 32-bit; 256 px PNG)
  dist/HAND-M.CUR                    (32 px pointing hand, 32-bit BGRA, hotspot on the fingertip)
  dist/drag.ico                      (32 px "drag to reorder" picture, 32-bit BGRA)
  dist/Samples/*.heic                (three rendered example photos)

Needs python3 (standard library only), ImageMagick 6 at /usr/bin/convert with
HEIC write support, and rsvg-convert (librsvg2-bin), through which ImageMagick
reads the SVG. Everything is drawn here; random parts use fixed seeds, so
running it again gives the same pictures.

Usage: tools/make-assets.py [icon] [cursor] [drag] [samples]   (default: all)

The window's style sheet, dist/x/o.cjs, is kept by hand.
"""
import math
import os
import random
import struct
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CONVERT = '/usr/bin/convert'


def run(args, **kw):
    subprocess.run(args, check=True, **kw)


def rgba_pixels(png_path):
    """Returns (width, height, bytes) of an image as 8-bit RGBA, top row first."""
    size = subprocess.run(['/usr/bin/identify', '-format', '%w %h', png_path],
                          check=True, capture_output=True, text=True).stdout.split()
    w, h = int(size[0]), int(size[1])
    raw = subprocess.run([CONVERT, png_path, '-alpha', 'on', '-depth', '8', 'rgba:-'],
                         check=True, capture_output=True).stdout
    assert len(raw) == w * h * 4, png_path
    return w, h, raw


def out_path(*parts):
    path = os.path.join(ROOT, *parts)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    return path


# --------------------------------------------------------------------------
# ICO / CUR container
# --------------------------------------------------------------------------

def and_mask(w, h, rgba, threshold):
    """1-bit transparency mask, bottom row first, rows padded to 32 bits."""
    stride = ((w + 31) // 32) * 4
    out = bytearray()
    for y in range(h - 1, -1, -1):
        row = bytearray(stride)
        for x in range(w):
            if rgba[(y * w + x) * 4 + 3] < threshold:
                row[x // 8] |= 0x80 >> (x % 8)
        out += row
    return bytes(out)


def bmp_payload(w, h, rgba, bits):
    """DIB as stored inside an ICO/CUR: header (height doubled), XOR pixels, AND mask."""
    header = struct.pack('<IiiHHIIiiII', 40, w, h * 2, 1, bits, 0, 0, 0, 0, 0, 0)
    pixels = bytearray()
    for y in range(h - 1, -1, -1):
        row = bytearray()
        for x in range(w):
            r, g, b, a = rgba[(y * w + x) * 4:(y * w + x) * 4 + 4]
            if bits == 32:
                row += bytes((b, g, r, a))
            elif a < 128:
                row += b'\0\0\0'           # masked out by the AND mask
            else:
                row += bytes((b, g, r))
        row += bytes((-len(row)) % 4)
        pixels += row
    return header + bytes(pixels) + and_mask(w, h, rgba, 128 if bits == 24 else 1)


def write_icon_file(path, images, kind=1, hotspot=(0, 0)):
    """images: list of (w, h, payload bytes, bitcount). kind 1 = icon, 2 = cursor."""
    data = struct.pack('<HHH', 0, kind, len(images))
    offset = 6 + 16 * len(images)
    blobs = b''
    for w, h, payload, bits in images:
        if kind == 2:
            planes, count = hotspot
        else:
            planes, count = 1, bits
        data += struct.pack('<BBBBHHII', w % 256, h % 256, 0, 0, planes, count,
                            len(payload), offset)
        offset += len(payload)
        blobs += payload
    with open(path, 'wb') as f:
        f.write(data + blobs)


# --------------------------------------------------------------------------
# Application icon: a photo tile (sky, sun, moor hills) with a quill across it
# --------------------------------------------------------------------------
# ImageMagick's built-in SVG renderer ignores transforms, opacity and gradients,
# so the SVG uses plain solid fills and absolute coordinates only.

def _f(v):
    s = '%.1f' % v
    return s[:-2] if s.endswith('.0') else s


def _pts(points):
    return ' '.join(_f(x) + ',' + _f(y) for x, y in points)


def _quill(nib, tip):
    """Polygons of a feather lying from nib to tip, in absolute coordinates."""
    dx, dy = tip[0] - nib[0], tip[1] - nib[1]
    length = math.hypot(dx, dy)
    ux, uy = dx / length, dy / length
    px, py = uy, -ux                       # across the axis, towards the upper left

    def at(u, v):
        return (nib[0] + ux * u + px * v, nib[1] + uy * u + py * v)

    u0 = 0.27 * length                     # where the vane starts
    upper, lower = [], []
    steps = 30
    for i in range(steps + 1):
        t = i / steps
        u = u0 + (length - u0) * t
        w = (t ** 0.5) * ((1 - t) ** 0.8) / 0.5
        upper.append(at(u, 33 * w))
        lower.append(at(u, -19 * w))
    # two slits in the upper vane give it a feather's ragged edge
    for i, depth in ((18, 11), (10, 13)):
        t = i / steps
        u = u0 + (length - u0) * t
        w = 33 * (t ** 0.5) * ((1 - t) ** 0.8) / 0.5
        upper.insert(i + 1, at(u - 7, w - depth))
    vane = upper + lower[::-1]
    barrel = [at(10, 3.2), at(u0 + 6, 5.0), at(u0 + 6, -5.0), at(10, -3.2)]
    nib_poly = [at(0, 0), at(14, 4.2), at(14, -4.2)]
    shaft = [at(u0 - 4, 2.2), at(length - 6, 0.6), at(length - 6, -0.6), at(u0 - 4, -2.2)]
    return vane, barrel, nib_poly, shaft


def icon_svg(a=16, r=44):
    """a: inset of the rounded tile from the 256 px canvas edge, r: corner radius."""
    navy, sky, sun = '#163a5f', '#3b8fe0', '#ffc93c'
    haze, hill_back, hill_front = '#8cc4f2', '#7cc36b', '#2f9a58'
    b = 256 - a
    tile = (f'M{a + r},{a} H{b - r} A{r},{r} 0 0 1 {b},{a + r} V{b - r} '
            f'A{r},{r} 0 0 1 {b - r},{b} H{a + r} A{r},{r} 0 0 1 {a},{b - r} '
            f'V{a + r} A{r},{r} 0 0 1 {a + r},{a} Z')
    # lower edge of the tile, shared by the shapes that reach the bottom corners
    bottom = f'V{b - r} A{r},{r} 0 0 1 {b - r},{b} H{a + r} A{r},{r} 0 0 1 {a},{b - r} Z'
    haze_p = f'M{a},150 C70,132 120,128 170,134 C200,138 224,142 {b},146 {bottom}'
    back_p = f'M{a},178 C60,150 104,140 150,156 C186,168 214,160 {b},150 {bottom}'
    front_p = f'M{a},212 C70,182 140,178 {b},206 {bottom}'
    vane, barrel, nib, shaft = _quill((64, 214), (220, 40))
    parts = [
        f'<path d="{tile}" fill="{sky}" stroke="{navy}" stroke-width="8"/>',
        f'<path d="{haze_p}" fill="{haze}" stroke="none"/>',
        f'<circle cx="86" cy="84" r="27" fill="{sun}" stroke="none"/>',
        f'<path d="{back_p}" fill="{hill_back}" stroke="none"/>',
        f'<path d="{front_p}" fill="{hill_front}" stroke="none"/>',
        f'<path d="{tile}" fill="none" stroke="{navy}" stroke-width="8"/>',
        f'<polygon points="{_pts(vane)}" fill="#ffffff" stroke="{navy}" '
        f'stroke-width="7" stroke-linejoin="round"/>',
        f'<polygon points="{_pts(barrel)}" fill="#dfe8f2" stroke="{navy}" '
        f'stroke-width="5" stroke-linejoin="round"/>',
        f'<polygon points="{_pts(nib)}" fill="{navy}" stroke="{navy}" '
        f'stroke-width="3" stroke-linejoin="round"/>',
        f'<polygon points="{_pts(shaft)}" fill="#9fb6cf" stroke="none"/>',
    ]
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<!-- Quillmoor application icon: a moorland photo with a quill. '
            'Generated by tools/make-assets.py -->\n'
            '<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" '
            'viewBox="0 0 256 256">\n  ' + '\n  '.join(parts) + '\n</svg>\n')


def render_svg(svg_path, size, png_path):
    # Render large and scale down: smoother edges than rendering small directly.
    big = 1024
    density = 72 * big / 256
    args = [CONVERT, '-background', 'none', '-density', _f(density), svg_path,
            '-resize', f'{big}x{big}!', '-filter', 'Lanczos', '-resize', f'{size}x{size}!']
    if size <= 32:
        args += ['-unsharp', '0x0.6+0.6+0']
    run(args + ['-define', 'png:exclude-chunks=date,time', '-strip', 'PNG32:' + png_path])


def make_icon():
    svg_path = out_path('resources', 'icons', 'quillmoor.svg')
    with open(svg_path, 'w') as f:
        f.write(icon_svg())
    pngs = {}
    # The sizes of the desktop's hicolor icon theme; the program itself shows 16 to 256.
    for size in (16, 22, 24, 32, 48, 64, 128, 256, 512):
        pngs[size] = out_path('resources', 'icons', f'quillmoor-{size}.png')
        render_svg(svg_path, size, pngs[size])
    with tempfile.TemporaryDirectory() as tmp:
        # The 24-bit entry has only a 1-bit mask, and Qt's ICO reader ignores the
        # mask of 24-bit entries altogether; a tile that fills the square leaves
        # only a few corner pixels to the mask, so it looks right either way.
        full_svg = os.path.join(tmp, 'full.svg')
        with open(full_svg, 'w') as f:
            f.write(icon_svg(a=2, r=36))
        full32 = os.path.join(tmp, 'full32.png')
        render_svg(full_svg, 32, full32)
        w, h, rgba = rgba_pixels(full32)
    images = [(w, h, bmp_payload(w, h, rgba, 24), 24)]
    for size in (48, 128):
        w, h, rgba = rgba_pixels(pngs[size])
        images.append((w, h, bmp_payload(w, h, rgba, 32), 32))
    with open(pngs[256], 'rb') as f:
        images.append((256, 256, f.read(), 32))
    write_icon_file(out_path('resources', 'quillmoor.ico'), images)

# --------------------------------------------------------------------------
# Hand cursor (pixel art): K outline, W fill, S soft shadow, . transparent
# --------------------------------------------------------------------------

HAND = """
......KKKK......................
.....KWWWWK.....................
.....KWWWWK.....................
.....KWWWWK.....................
.....KWWWWK.....................
.....KWWWWK.....................
.....KWWWWKKKK..................
.....KWWWWKWWWKKK...............
.....KWWWWKWWWKWWWKK............
.....KWWWWKWWWKWWWKWWK..........
.KKK.KWWWWKWWWKWWWKWWWK.........
KWWWKKWWWWKWWWKWWWKWWWK.........
KWWWWKWWWWWWWWWWWWWWWWK.........
.KWWWKWWWWWWWWWWWWWWWWK.........
.KWWWWWWWWWWWWWWWWWWWWK.........
..KWWWWWWWWWWWWWWWWWWWK.........
..KWWWWWWWWWWWWWWWWWWWK.........
...KWWWWWWWWWWWWWWWWWWK.........
...KWWWWWWWWWWWWWWWWWK..........
....KWWWWWWWWWWWWWWWWK..........
....KWWWWWWWWWWWWWWWK...........
.....KWWWWWWWWWWWWWWK...........
.....KWWWWWWWWWWWWWWK...........
.....KKKKKKKKKKKKKKKK...........
"""
HAND_HOTSPOT = (7, 0)      # the index fingertip


def pixel_art_rgba(art, palette, size=32, shadow=(1, 1, 0x55)):
    rows = [r for r in art.strip('\n').split('\n')]
    rows += ['.' * size] * (size - len(rows))
    px = [[(0, 0, 0, 0)] * size for _ in range(size)]
    sx, sy, sa = shadow
    for y, row in enumerate(rows):                      # shadow first, offset down-right
        for x, ch in enumerate(row.ljust(size, '.')):
            if ch != '.' and 0 <= x + sx < size and 0 <= y + sy < size:
                px[y + sy][x + sx] = (0, 0, 0, sa)
    for y, row in enumerate(rows):
        for x, ch in enumerate(row.ljust(size, '.')):
            if ch != '.':
                px[y][x] = palette[ch]
    return bytes(v for row in px for p in row for v in p)


def make_cursor():
    palette = {'K': (0, 0, 0, 255), 'W': (255, 255, 255, 255)}
    rgba = pixel_art_rgba(HAND, palette)
    write_icon_file(out_path('dist', 'HAND-M.CUR'),
                    [(32, 32, bmp_payload(32, 32, rgba, 32), 32)],
                    kind=2, hotspot=HAND_HOTSPOT)
    return rgba


# --------------------------------------------------------------------------
# "Drag to reorder" icon: a grip between an up and a down arrow head
# --------------------------------------------------------------------------

def make_drag_icon():
    heads = 'polygon 15.5,1 23.5,9 7.5,9 polygon 15.5,30 23.5,22 7.5,22'
    grip = 'rectangle 8,12 23,13 rectangle 8,15 23,16 rectangle 8,18 23,19'
    with tempfile.TemporaryDirectory() as tmp:
        png = os.path.join(tmp, 'drag.png')
        run([CONVERT, '-size', '32x32', 'xc:none',
             '-fill', '#ffffff', '-stroke', '#ffffff', '-strokewidth', '2.5',
             '-draw', heads + ' ' + grip,                 # white halo for dark backgrounds
             '-stroke', 'none', '-fill', '#1f6fd1', '-draw', heads,
             '-fill', '#2b3a55', '-draw', grip, 'PNG32:' + png])
        w, h, rgba = rgba_pixels(png)
    write_icon_file(out_path('dist', 'drag.ico'), [(w, h, bmp_payload(w, h, rgba, 32), 32)])


# --------------------------------------------------------------------------
# Sample photos: little scenes painted with ImageMagick, saved as HEIC
# --------------------------------------------------------------------------

def ridge(width, base, amplitude, seed, step=8, rough=0.55):
    """A mountain or hill silhouette by midpoint displacement: [(x, y), ...]."""
    rnd = random.Random(seed)
    n = 1
    while n * step < width:
        n *= 2
    ys = [0.0] * (n + 1)
    ys[0], ys[n] = rnd.uniform(-1, 1), rnd.uniform(-1, 1)
    span, scale = n, 1.0
    while span > 1:
        half = span // 2
        for i in range(half, n, span):
            ys[i] = (ys[i - half] + ys[i + half]) / 2 + rnd.uniform(-scale, scale)
        span, scale = half, scale * rough
    top = max(abs(y) for y in ys) or 1
    return [(i * width / n, base + amplitude * ys[i] / top) for i in range(n + 1)]


def wave_line(width, base, terms, step=10):
    """A smooth rolling line: base + sum of a*sin(2*pi*x/period + phase)."""
    pts = []
    for x in range(0, width + step, step):
        y = base + sum(a * math.sin(2 * math.pi * x / period + ph) for a, period, ph in terms)
        pts.append((min(x, width), y))
    return pts


def polygon_below(points, bottom):
    pts = [(points[0][0], bottom)] + list(points) + [(points[-1][0], bottom)]
    return 'polygon ' + ' '.join('%.1f,%.1f' % p for p in pts)


def layer(tmp, name, w, h, lines):
    """Renders drawing primitives (MVG) onto a transparent w x h layer; returns its path.
    (Debian's ImageMagick policy forbids '-draw @file', and the lists are too long
    for one command-line argument, so they go through the MVG reader instead.)"""
    src = os.path.join(tmp, name + '.mvg')
    with open(src, 'w') as f:
        f.write('\n'.join([f'viewbox 0 0 {w} {h}'] + lines) + '\n')
    out = os.path.join(tmp, name + '.png')
    run([CONVERT, '-background', 'none', '-size', f'{w}x{h}', 'mvg:' + src, 'PNG32:' + out])
    return out


def clouds(tmp, name, w, h, seed, low, high, blur=6):
    """A white cloud layer with soft alpha from a seeded plasma."""
    out = os.path.join(tmp, name)
    run([CONVERT, '-seed', str(seed), '-size', f'{w // 4}x{h // 4}', 'plasma:fractal',
         '-colorspace', 'gray', '-blur', f'0x{blur}', '-auto-level', '-level', f'{low}%,{high}%',
         '-resize', f'{w}x{h}!', '-blur', '0x3',
         '(', '-size', f'{w}x{h}', 'xc:#ffffff', ')', '+swap',
         '-alpha', 'off', '-compose', 'CopyOpacity', '-composite', 'PNG32:' + out])
    return out


def texture(tmp, name, w, h, seed, color, strength):
    """A grey plasma texture tinted towards a colour, for grass, rock or water."""
    out = os.path.join(tmp, name)
    run([CONVERT, '-seed', str(seed), '-size', f'{w // 2}x{h // 2}', 'plasma:fractal',
         '-colorspace', 'gray', '-auto-level', '-resize', f'{w}x{h}!',
         '(', '-size', f'{w}x{h}', f'xc:{color}', ')', '+swap',
         '-compose', 'SoftLight', '-define', f'compose:args={strength}', '-composite', out])
    return out


def finish(tmp, png, name, width, height):
    """Film grain and a light vignette, then HEIC at quality 60."""
    final = os.path.join(tmp, name + '-final.png')
    run([CONVERT, png, '-seed', '11', '-attenuate', '0.25', '+noise', 'Gaussian',
         '(', '-size', f'{width}x{height}', 'radial-gradient:#ffffff-#b8b8b8', ')',
         '-compose', 'Multiply', '-composite', '-strip', final])
    heic = out_path('dist', 'Samples', name + '.heic')
    run([CONVERT, final, '-quality', '60', heic])
    return final


def sample_lakeside(tmp):
    W, H, horizon = 1600, 1200, 620
    sky = os.path.join(tmp, 'lake-sky.png')
    run([CONVERT, '-size', f'{W}x{horizon}', 'gradient:#4f86c9-#f4d9b0', sky])
    cl = clouds(tmp, 'lake-clouds.png', W, horizon, 21, 55, 95)
    far = ridge(W, 470, 90, seed=5, rough=0.58)
    mid = ridge(W, 540, 45, seed=9, rough=0.62)
    # a shore of conifers: jagged tops over a low line
    rnd = random.Random(31)
    trees = []
    x = -10
    while x < W + 20:
        hgt = rnd.uniform(40, 110) * (0.6 if 500 < x < 900 else 1.0)
        wid = hgt * rnd.uniform(0.32, 0.42)
        trees.append(f'polygon {x - wid:.1f},{horizon} {x:.1f},{horizon - hgt:.1f} {x + wid:.1f},{horizon}')
        x += rnd.uniform(12, 30)
    land = layer(tmp, 'lake-land', W, horizon, [
        'fill #fff4d8', 'circle 1120,455 1120,418',
        'fill #9aaac4', polygon_below(far, horizon),
        'fill #6f8aa8', polygon_below(mid, horizon),
        'fill #2f4a3c', polygon_below(wave_line(W, horizon - 18, [(8, 300, 0.5), (4, 90, 1.0)]), horizon),
        'fill #27402f'] + trees)
    top = os.path.join(tmp, 'lake-top.png')
    run([CONVERT, sky, '(', '-size', f'{W}x{horizon}', 'xc:none', '-fill', '#fff4d8',
         '-draw', 'circle 1120,455 1120,395', '-blur', '0x40', ')', '-composite',
         cl, '-composite', land, '-composite', top])
    # the lake mirrors the scene, darker and bluer, smeared by ripples
    refl = os.path.join(tmp, 'lake-refl.png')
    ripples = ['stroke #ffffff', 'stroke-width 2', 'fill none']
    rnd = random.Random(44)
    for _ in range(260):
        y = rnd.uniform(0, H - horizon) ** 1.4 / (H - horizon) ** 0.4
        x0 = rnd.uniform(-100, W)
        ln = rnd.uniform(40, 260) * (0.4 + y / (H - horizon))
        ripples.append(f'line {x0:.0f},{y:.0f} {x0 + ln:.0f},{y:.0f}')
    run([CONVERT, top, '-flip', '-crop', f'{W}x{H - horizon}+0+0', '+repage',
         '-motion-blur', '0x6+0', '-fill', '#1c4666', '-colorize', '38%',
         '(', layer(tmp, 'lake-ripples', W, H - horizon, ripples),
         '-channel', 'A', '-evaluate', 'multiply', '0.18', '+channel', ')', '-composite',
         '(', '-size', f'{W}x{H - horizon}', 'gradient:none-#0d2a40', ')', '-composite', refl])
    # foreground: a grassy bank with reeds and a small jetty
    rnd = random.Random(57)
    bank = wave_line(W, 1090, [(26, 900, 0.3), (10, 230, 2.0)])
    fg = ['fill #243a22', polygon_below(bank, H),
          'fill #5a4330', 'polygon 980,1200 1035,1008 1415,1008 1500,1200',
          'fill #7a5c41', 'polygon 1020,1200 1060,1020 1390,1020 1450,1200',
          'stroke #4d3826', 'stroke-width 3']
    for i in range(1, 9):
        t = i / 9
        fg.append(f'line {1060 + 330 * t - 40 * t:.0f},1020 {1020 + 430 * t:.0f},1200')
    fg += ['stroke-width 10', 'line 1075,1020 1070,1160', 'line 1380,1020 1392,1160']
    for _ in range(150):
        x = rnd.uniform(0, 900)
        y0 = 1200 + rnd.uniform(0, 30)
        ht = rnd.uniform(60, 190)
        lean = rnd.uniform(-25, 25)
        fg.append(f'stroke #{rnd.choice(["3d5a2e", "4f6e36", "2c4423", "6b7f3a"])}')
        fg.append(f'stroke-width {rnd.uniform(2, 4.5):.1f}')
        fg.append(f'bezier {x:.0f},{y0:.0f} {x + lean * 0.3:.0f},{y0 - ht * 0.6:.0f} '
                  f'{x + lean:.0f},{y0 - ht:.0f}')
    scene = os.path.join(tmp, 'lake.png')
    run([CONVERT, top, refl, '-append', layer(tmp, 'lake-fg', W, H, fg), '-composite', scene])
    return finish(tmp, scene, 'Sample-Lakeside', W, H)


def lighthouse_bands(cx, y_top, y_bottom, w_top, w_bottom, bands):
    """Polygons of a tapered tower cut into horizontal bands (bottom first)."""
    def half(y):
        t = (y - y_top) / (y_bottom - y_top)
        return (w_top + (w_bottom - w_top) * t) / 2
    out = []
    step = (y_bottom - y_top) / bands
    for i in range(bands):
        y1 = y_bottom - i * step
        y0 = y1 - step
        out.append(('#c8322b' if i % 2 else '#f4f1ea',
                    f'polygon {cx - half(y1):.1f},{y1:.1f} {cx + half(y1):.1f},{y1:.1f} '
                    f'{cx + half(y0):.1f},{y0:.1f} {cx - half(y0):.1f},{y0:.1f}'))
    return out


def sample_lighthouse(tmp):
    W, H, horizon = 1200, 1600, 1010
    sky = os.path.join(tmp, 'lh-sky.png')
    run([CONVERT, '-size', f'{W}x{horizon // 2}', 'gradient:#203766-#8a6fa0',
         '(', '-size', f'{W}x{horizon - horizon // 2}', 'gradient:#8a6fa0-#f5b27a', ')',
         '-append', sky])
    sun = os.path.join(tmp, 'lh-sun.png')
    run([CONVERT, '-size', f'{W}x{horizon}', 'xc:none',
         '-fill', '#ffd9a0', '-draw', f'circle 330,{horizon - 10} 330,{horizon - 150}', '-blur', '0x60',
         '-fill', '#fff1d2', '-draw', f'circle 330,{horizon - 10} 330,{horizon - 58}', sun])
    run([CONVERT, sky, sun, '-composite', sky])
    cl = clouds(tmp, 'lh-clouds.png', W, horizon, 63, 60, 98)
    sea = os.path.join(tmp, 'lh-sea.png')
    glints = ['fill #f7c892']
    rnd = random.Random(71)
    for _ in range(340):
        y = rnd.uniform(0, H - horizon) ** 1.6 / (H - horizon) ** 0.6
        cx = 330 + rnd.gauss(0, 40 + y * 0.5)
        ln = rnd.uniform(10, 60) * (0.3 + y / 300)
        th = 1 + y / 160
        glints.append(f'rectangle {cx - ln:.0f},{y:.0f} {cx + ln:.0f},{y + th:.1f}')
    run([CONVERT, '-size', f'{W}x{H - horizon}', 'gradient:#5c5f86-#16243c',
         '(', layer(tmp, 'lh-glints', W, H - horizon, glints), '-blur', '0x1.2',
         '-channel', 'A', '-evaluate', 'multiply', '0.7', '+channel', ')', '-composite', sea])
    # cliff on the right with the tower on top
    cliff_top = ridge(760, 930, 26, seed=14, rough=0.6)
    cliff = [(440 + x, y) for x, y in cliff_top]
    rnd = random.Random(15)
    edge = []                                     # the sunlit, broken seaward face
    for i in range(26):
        y = 1600 - i * (1600 - 975) / 25
        x = 470 - (y - 975) * 0.15 + (rnd.uniform(-22, 22) if 0 < i < 25 else 0)
        edge.append((x, y))
    cliff = edge + cliff + [(1200, 1600)]
    cliff_mvg = 'polygon ' + ' '.join('%.1f,%.1f' % p for p in cliff)
    rock = texture(tmp, 'lh-rock.png', W, H, 88, '#4a3f3a', '60')
    facets = ['stroke none']
    for _ in range(70):
        fx, fy = rnd.uniform(380, 1200), rnd.uniform(990, 1600)
        size = rnd.uniform(40, 150)
        shade = rnd.choice(['#2a2420', '#2a2420', '#6b5849', '#7d6552'])
        facets += [f'fill {shade}', f'fill-opacity {rnd.uniform(0.25, 0.55):.2f}',
                   'polygon ' + ' '.join(
                       '%.0f,%.0f' % (fx + size * math.cos(a) * rnd.uniform(0.5, 1.0),
                                      fy + size * 0.6 * math.sin(a) * rnd.uniform(0.5, 1.0))
                       for a in (0.3, 1.9, 3.3, 4.6, 5.6))]
    facets += ['fill-opacity 1', 'fill none', 'stroke #a07a5c', 'stroke-width 7',
               'polyline ' + ' '.join('%.1f,%.1f' % (x + 3, y) for x, y in edge)]
    rock_lit = os.path.join(tmp, 'lh-rock-lit.png')
    run([CONVERT, rock, layer(tmp, 'lh-facets', W, H, facets), '-composite',
         '(', '-size', f'{W}x{H}', 'gradient:none-#14100d', ')', '-composite', rock_lit])
    rock = rock_lit
    mask = os.path.join(tmp, 'lh-cliffmask.png')
    run([CONVERT, '-size', f'{W}x{H}', 'xc:black', '-fill', 'white', '-draw', cliff_mvg, mask])
    grass = wave_line(760, 938, [(10, 260, 0.4), (5, 70, 1.1)], step=8)
    cx, tower_bottom, tower_top = 820, 960, 560
    fg = ['fill #4e6b3a', 'polygon ' + ' '.join('%.1f,%.1f' % (440 + x, y - 6) for x, y in grass)
          + ' 1200,1000 470,1000',
          # keeper's cottage
          'fill #e9e2d2', 'rectangle 930,880 1090,960',
          'fill #8b2f2a', 'polygon 915,884 1010,832 1105,884',
          'fill #f5d98c', 'rectangle 955,905 980,930', 'rectangle 1040,905 1065,930',
          'fill #5a3a2c', 'rectangle 1000,915 1022,960']
    for color, poly in lighthouse_bands(cx, tower_top, tower_bottom, 96, 150, 6):
        fg += [f'fill {color}', poly]
    fg += ['fill #27303a', f'rectangle {cx - 66},{tower_top - 14} {cx + 66},{tower_top}',
           'stroke #27303a', 'stroke-width 3', 'fill none',
           f'line {cx - 64},{tower_top - 14} {cx - 64},{tower_top - 40}',
           f'line {cx + 64},{tower_top - 14} {cx + 64},{tower_top - 40}',
           f'line {cx - 64},{tower_top - 40} {cx + 64},{tower_top - 40}', 'stroke none',
           'fill #fff1b8', f'rectangle {cx - 38},{tower_top - 92} {cx + 38},{tower_top - 14}',
           'fill #27303a', f'rectangle {cx - 40},{tower_top - 94} {cx + 40},{tower_top - 86}',
           f'rectangle {cx - 3},{tower_top - 92} {cx + 3},{tower_top - 14}',
           'fill #c8322b', f'polygon {cx - 48},{tower_top - 92} {cx},{tower_top - 140} {cx + 48},{tower_top - 92}',
           'fill #27303a', f'rectangle {cx - 3},{tower_top - 162} {cx + 3},{tower_top - 138}',
           'fill #1e2630', f'rectangle {cx - 12},{tower_bottom - 56} {cx + 12},{tower_bottom}',
           'fill #f5d98c', f'rectangle {cx - 9},{tower_top + 120} {cx + 9},{tower_top + 146}']
    beam_y = tower_top - 54
    beams = ['fill #fff3c4',
             f'polygon {cx - 30},{beam_y - 12} -200,{beam_y - 170} -200,{beam_y + 90} {cx - 30},{beam_y + 12}']
    glow = os.path.join(tmp, 'lh-glow.png')
    run([CONVERT, layer(tmp, 'lh-beam', W, H, beams), '-blur', '0x18',
         '-channel', 'A', '-evaluate', 'multiply', '0.45', '+channel',
         '-fill', '#fff3c4', '-draw', f'circle {cx},{beam_y} {cx + 70},{beam_y}', '-blur', '0x10', glow])
    # foam where the sea meets the rock, and a few birds
    rnd = random.Random(90)
    foam = ['stroke none', 'fill #f2f5f7']
    for _ in range(90):
        y = rnd.uniform(1015, 1600)
        x = 470 - (y - 975) * 0.15 + rnd.uniform(-40, 12)
        rx, ry = rnd.uniform(8, 38) * (0.5 + (y - 1000) / 600), rnd.uniform(1.5, 4)
        foam.append(f'ellipse {x:.0f},{y:.0f} {rx:.0f},{ry:.1f} 0,360')
    for bx, by, s in ((260, 300, 16), (330, 270, 12), (300, 360, 10), (980, 250, 9)):
        foam += ['stroke #1c2233', 'stroke-width 3',
                 f'polyline {bx - s},{by - s * 0.4:.0f} {bx - s * 0.45:.0f},{by - s * 0.1:.0f} {bx},{by + s * 0.25:.0f} '
                 f'{bx + s * 0.45:.0f},{by - s * 0.1:.0f} {bx + s},{by - s * 0.4:.0f}']
    scene = os.path.join(tmp, 'lh.png')
    cliff_png = os.path.join(tmp, 'lh-cliff.png')
    run([CONVERT, rock, mask, '-alpha', 'off', '-compose', 'CopyOpacity', '-composite',
         'PNG32:' + cliff_png])
    run([CONVERT, sky, cl, '-composite', sea, '-append',
         glow, '-composite', cliff_png, '-composite',
         layer(tmp, 'lh-fg', W, H, fg + foam), '-composite', scene])
    return finish(tmp, scene, 'Sample-Lighthouse', W, H)


def sample_meadow(tmp):
    W, H = 1600, 1200
    sky = os.path.join(tmp, 'md-sky.png')
    run([CONVERT, '-size', f'{W}x{H}', 'gradient:#3d7fd0-#d5ebfa', sky])
    cl = clouds(tmp, 'md-clouds.png', W, 700, 102, 58, 92)
    hills = []
    layers = [(560, [(30, 700, 0.2), (14, 260, 1.3)], '#9cc48a'),
              (650, [(40, 900, 2.1), (12, 330, 0.4)], '#74ad5c'),
              (760, [(50, 1200, 4.0), (10, 380, 2.6)], '#4f9440'),
              (900, [(36, 1500, 1.0), (8, 300, 0.9)], '#3b7d31')]
    for base, terms, color in layers:
        hills += [f'fill {color}', polygon_below(wave_line(W, base, terms), H)]
    # a lone oak on the middle hill, with its shadow
    tx, ty = 1130, 720
    tree = ['fill #1f4a1b', 'fill-opacity 0.45', f'ellipse {tx + 50},{ty + 8} 115,15 0,360',
            'fill-opacity 1',
            'fill #4a3526', f'polygon {tx - 16},{ty + 6} {tx - 8},{ty - 120} {tx + 10},{ty - 120} {tx + 18},{ty + 6}',
            'stroke #4a3526', 'stroke-width 10', f'line {tx},{ty - 90} {tx - 60},{ty - 170}',
            f'line {tx + 4},{ty - 100} {tx + 70},{ty - 160}', 'stroke none']
    rnd = random.Random(123)
    for shade in ('#24521f', '#2f6a28', '#3e8033', '#52963f'):
        for _ in range(9):
            ang = rnd.uniform(0, 2 * math.pi)
            rr = rnd.uniform(0, 95)
            x = tx + rr * math.cos(ang) * 1.3
            y = ty - 205 + rr * math.sin(ang) * 0.75 - (18 if shade >= '#3e' else 0)
            rad = rnd.uniform(38, 62)
            tree += [f'fill {shade}', f'circle {x:.0f},{y:.0f} {x + rad:.0f},{y:.0f}']
    # wild flowers in loose patches, larger towards the viewer
    flowers = []
    for _ in range(46):
        px, py = rnd.uniform(-50, W + 50), 790 + (rnd.random() ** 0.8) * 420
        colors = rnd.choice([('#ffffff', '#f7e15a'), ('#f7e15a',), ('#c792e8', '#ffffff'),
                             ('#f08aa6', '#ffffff'), ('#ffffff',)])
        for _ in range(rnd.randint(8, 30)):
            x = px + rnd.gauss(0, 60 + (py - 790) * 0.25)
            y = py + rnd.gauss(0, 14 + (py - 790) * 0.05)
            if y < 780:
                continue
            r = 1.2 + max(0.0, y - 790) / 420 * 6.5 * rnd.uniform(0.7, 1.15)
            c = rnd.choice(colors)
            if r > 3:
                flowers += ['fill none', 'stroke #2f6a28', f'stroke-width {r * 0.35:.1f}',
                            f'line {x:.1f},{y:.1f} {x + rnd.uniform(-2, 2):.1f},{y + r * 3:.1f}',
                            'stroke none']
            flowers += [f'fill {c}', f'circle {x:.1f},{y:.1f} {x + r:.1f},{y:.1f}']
            if r > 4:
                flowers += ['fill #f2b632', f'circle {x:.1f},{y:.1f} {x + r * 0.35:.1f},{y:.1f}']
    grass = texture(tmp, 'md-grass.png', W, H, 131, '#808080', '100')
    hills_png = layer(tmp, 'md-hills', W, H, hills)
    textured = os.path.join(tmp, 'md-hills-textured.png')
    run([CONVERT, hills_png, grass, '-compose', 'Overlay', '-composite',
         '(', hills_png, '-alpha', 'extract', ')', '-alpha', 'off',
         '-compose', 'CopyOpacity', '-composite', 'PNG32:' + textured])
    scene = os.path.join(tmp, 'md.png')
    run([CONVERT, sky, '(', cl, '-background', 'none', '-extent', f'{W}x{H}', ')', '-composite',
         textured, '-composite', layer(tmp, 'md-tree', W, H, tree + flowers), '-composite', scene])
    return finish(tmp, scene, 'Sample-Meadow', W, H)


def make_samples():
    with tempfile.TemporaryDirectory() as tmp:
        previews = [sample_lakeside(tmp), sample_lighthouse(tmp), sample_meadow(tmp)]
        if os.environ.get('QUILLMOOR_PREVIEW'):
            for p in previews:
                run([CONVERT, p, '-resize', '800x800', os.path.join(
                    os.environ['QUILLMOOR_PREVIEW'], os.path.basename(p))])


STEPS = {'icon': make_icon, 'cursor': make_cursor, 'drag': make_drag_icon,
         'samples': make_samples}

if __name__ == '__main__':
    wanted = sys.argv[1:] or list(STEPS)
    for name in wanted:
        STEPS[name]()

#!/usr/bin/env python3
"""Writes the level files of Track 2-20 and VizuRivoz 2-4 from the course descriptions at the bottom.

Track 1 and VizuRivoz 1 are drawn by hand and left alone. Run it from anywhere:
    python3 content/levels/make_levels.py
and commit the JSON it writes: the game reads only the JSON.

A course is a list of sections laid end to end by a cursor (position and heading; the car starts facing +X,
the right of a +X heading is -Z). Each section adds its track pieces, the hazards on it, pillars under it, its
checkpoint (always on a stretch heading +X, because a car put back at a checkpoint faces +X) and, for stunts,
an entry of the intro flight. Speeds given to the autopilot come from the section's geometry: a turn from its
radius and bank, a loop from its radius, a jump from the range its gap needs.
"""
import json
import math
import os

G = 9.81
HERE = os.path.dirname(os.path.abspath(__file__))
ZONE_CLEARANCE = 6.0  # metres from the lowest road down to the top of the out-of-range zone

# Cash bases by level (Track 1 to 15, then 0) and diamonds 5 per level (VizuRivoz: 5 L + 25).
CASH_POOL = [270, 360, 360, 420, 450, 520, 600, 680, 680, 720, 750, 810, 900, 1200, 0]


def smooth(t):
    return t * t * (3 - 2 * t)


def r2(v):
    return round(v, 2)


def vec(v):
    return [r2(c) for c in v]


class Course:
    def __init__(self, name, mode, sky, y=20.0):
        self.name, self.mode, self.sky = name, mode, sky
        self.pos = [0.0, y, 0.0]
        self.yaw = 90.0
        self.pieces, self.hazards, self.checkpoints, self.intro = [], [], [], []
        self.since_pillar = 40.0
        self.lo = [-40.0, -40.0]
        self.hi = [40.0, 40.0]
        self.min_y = y
        self.pieces.append({"kind": "platform", "points": [[-30, y, 0], [0, y, 0]], "width": 16, "thickness": 1.5,
                            "drive": False})
        self.pillar([-15, y, 0], 1.5)
        self.spawn = [5, y + 0.6, 0]
        self.zoom = [-12, y + 10, 0]
        self.water = False  # an ocean instead of the ground
        self.turbines = 0   # wind turbines beside the course
        self.springs = None  # ("buoy" | "balloon", how many): floats on springs beside the course
        self.trails = None   # ("boat" | "plane", how many): craft running round a circle, laying a trail
        self.embank_next = True  # the first road stands on an embankment

    # --- frame ---------------------------------------------------------------------------------------------
    def dir(self, yaw=None):
        a = math.radians(self.yaw if yaw is None else yaw)
        return [math.sin(a), 0.0, math.cos(a)]

    def right(self, yaw=None):
        a = math.radians(self.yaw if yaw is None else yaw)
        return [math.cos(a), 0.0, -math.sin(a)]

    def at(self, along=0.0, side=0.0, up=0.0, base=None):
        b = self.pos if base is None else base
        d, r = self.dir(), self.right()
        return [b[0] + d[0] * along + r[0] * side, b[1] + up, b[2] + d[2] * along + r[2] * side]

    def heading_x(self):
        return abs(((self.yaw - 90.0) + 180.0) % 360.0 - 180.0) < 1e-6

    def grow(self, p):
        self.lo = [min(self.lo[0], p[0]), min(self.lo[1], p[2])]
        self.hi = [max(self.hi[0], p[0]), max(self.hi[1], p[2])]
        self.min_y = min(self.min_y, p[1])

    def add_piece(self, piece, pts, pillars=True, thickness=0.5):
        for p in pts:
            self.grow(p)
        self.pieces.append(piece)
        if pillars:
            for i in range(1, len(pts)):
                seg = math.dist(pts[i - 1], pts[i])
                self.since_pillar += seg
                if self.since_pillar >= 90:
                    self.since_pillar = 0
                    self.pillar(pts[i], thickness)

    def pillar(self, top, thickness):
        h = top[1] - thickness
        if h > 2:
            self.hazards.append({"kind": "block", "position": vec([top[0], h / 2, top[2]]), "size": [1.6, r2(h), 1.6]})

    def set_last_speed(self, kmh):
        for p in reversed(self.pieces):
            if p.get("drive", True):
                p["speedKmh"] = r2(kmh)
                return

    # --- sections ------------------------------------------------------------------------------------------
    def road(self, length, width=12, kmh=100, wall=1.0, dy=0.0, look=None, hazards=None):
        p0 = list(self.pos)
        if dy == 0:
            pts = [self.at(0), self.at(length / 2), self.at(length)]
        else:  # a smooth climb or drop, with points close enough that hazards can stand on them
            n = max(6, int(math.ceil(length / 8.0)))
            pts = [self.at(length * i / n, 0, dy * smooth(i / n)) for i in range(n + 1)]
        piece = {"kind": "road", "points": [vec(p) for p in pts], "width": width, "wallHeight": wall,
                 "speedKmh": r2(kmh)}
        if look:
            piece["look"] = look
        if self.embank_next and self.mode == "Track" and min(p[1] for p in pts) > 4 and length >= 40:
            piece["embankment"] = 0  # a wall down to the ground (or the water) under the road
        self.embank_next = False
        self.add_piece(piece, pts)
        if hazards:
            hazards(self, pts, length, width)
        self.pos = pts[-1]
        return p0

    def descent(self, length, drop, width=14, kmh=90, hazards=None):
        """A straight, evenly sloping road (its spline is the straight line, so hazards stand exactly on it)."""
        pts = [self.at(length * i / 4, 0, -drop * i / 4) for i in range(5)]
        self.add_piece({"kind": "road", "points": [vec(p) for p in pts], "width": width, "wallHeight": 1.5,
                        "speedKmh": r2(kmh)}, pts)
        if hazards:
            hazards(self, pts, length, width)
        self.pos = pts[-1]

    def turn(self, angle, radius, width=12, bank=None, wall=1.2, kmh=None, dy=0.0):
        """Arc of `angle` degrees (positive right), banked into the turn, points every 10 degrees."""
        if bank is None:
            bank = min(15.0, 4.0 + 300.0 / radius)
        side = 1.0 if angle > 0 else -1.0
        centre = self.at(0, side * radius)
        n = max(4, int(math.ceil(abs(angle) / 10.0)))
        pts, roll = [], []
        y0 = self.pos[1]
        for i in range(n + 1):
            t = i / n
            yaw = self.yaw + angle * t
            r = self.right(yaw)
            p = [centre[0] - side * r[0] * radius, y0 + dy * (3 * t * t - 2 * t * t * t), centre[2] - side * r[2] * radius]
            pts.append(p)
            ease = min(1.0, min(t, 1 - t) * 4.0)
            roll.append(r2(-side * bank * ease))
        if kmh is None:
            kmh = min(110.0, 3.6 * math.sqrt((6.5 + G * math.sin(math.radians(bank)) * 0.8) * radius))
        piece = {"kind": "road", "points": [vec(p) for p in pts], "roll": roll, "width": width, "wallHeight": wall,
                 "speedKmh": r2(kmh)}
        self.add_piece(piece, pts)
        self.pos = pts[-1]
        self.yaw = (self.yaw + angle) % 360.0

    def hairpin(self, side, radius=14, width=12, **kw):
        for p in reversed(self.pieces):  # arrive slowly: braking for a hairpin starts on the stretch before it
            if p.get("drive", True):
                p["speedKmh"] = min(p.get("speedKmh", 100), 60)
                break
        self.turn(180 * side, radius, width=width, bank=kw.get("bank", 8), wall=1.5, kmh=kw.get("kmh"))

    def jump(self, gap, height=3.5, ramp=30, drop=0.0, land=60, land_width=12, platform=False, lead=10, kmh=None,
             intro=True, carry=True):
        """Ramp, an open gap, and a landing (road or a platform deck) `drop` metres below the ramp's foot."""
        theta = math.atan(2 * height / ramp)
        fall = height + drop
        want = gap + min(16.0, 0.2 * land + 6)  # touch down this far past the gap's far edge
        if kmh is None:
            v = 10.0
            while v < 70:
                t = (v * math.sin(theta) + math.sqrt((v * math.sin(theta)) ** 2 + 2 * G * fall)) / G
                if v * math.cos(theta) * t >= want:
                    break
                v += 0.25
            kmh = v * 3.6 * 1.03  # a little over: the car loses some speed up the ramp
        if carry:
            self.set_last_speed(kmh)
        start = list(self.pos)
        lip = self.at(lead + ramp, 0, height)
        self.pieces.append({"kind": "ramp", "start": vec(start), "yaw": r2(self.yaw), "leadIn": lead, "length": ramp,
                            "height": height, "width": 10, "wallHeight": 1, "speedKmh": r2(kmh)})
        self.grow(lip)
        self.pillar(self.at(lead + ramp * 0.5), 0.5)
        self.pillar(self.at(lead + ramp, 0, height - 0.5), 0.5)
        self.pos = self.at(lead + ramp + gap, 0, -drop)
        self.pos[1] = start[1] - drop
        if intro:
            self.shot(self.at(-gap * 0.5), 45 + gap * 0.4)
        if platform:
            self.platform(land, land_width, kmh=min(kmh, 90))
        else:
            self.embank_next = True
            self.road(land, width=land_width, kmh=min(kmh, 100))

    def ledge(self, drop, gap=3.0):
        """The road stops and carries on `drop` metres lower: the car flies off the edge and lands hard."""
        self.pos = self.at(gap, 0, -drop)

    def platform(self, length, width, kmh=80):
        pts = [self.at(0), self.at(length)]
        self.add_piece({"kind": "platform", "points": [vec(p) for p in pts], "width": width, "thickness": 1,
                        "speedKmh": r2(kmh)}, pts, pillars=False)
        for f in (0.25, 0.75):
            for s in (-0.35, 0.35):
                self.pillar(self.at(length * f, width * s), 1)
        self.pos = pts[-1]

    def loop(self, radius, width=8, entry=14, exit_=14, intro=True):
        kmh = 3.6 * math.sqrt(5 * G * radius) * 1.28
        self.set_last_speed(kmh)
        start = self.at(entry)
        offset = width + 3
        self.pieces.append({"kind": "loop", "start": vec(start), "yaw": r2(self.yaw), "radius": radius,
                            "offset": offset, "entryLength": entry, "exitLength": exit_, "width": width,
                            "wallHeight": 0.8, "speedKmh": r2(kmh)})
        self.grow(self.at(entry, 0, 2 * radius))
        self.pillar(self.at(0), 0.5)
        if intro:
            self.shot(self.at(entry, offset / 2, radius), 30 + 2.2 * radius)
        self.pos = self.at(entry + exit_, offset)
        self.pillar(self.pos, 0.5)

    def corkscrew(self, radius=7.0, length=60.0, right=True, width=10, entry=16, exit_=16, n=24, intro=True):
        """A barrel roll: the road winds once round an axis `radius` above it at a steady rate, its face always
        toward the axis, so the helix's own bend presses the car onto the road and nothing asks it to swerve. The
        straights run along the helix where it starts and ends: the axis heads atan(2 pi radius / length) to the
        side it rolls to, and the road comes out heading the way it went in, that far to the side (as
        splines/track_shapes.h MakeCorkscrewPoints). The speed keeps the car pressed to the road over the top
        (where it bends by 1 / (radius + c^2 / radius), c = length / 2 pi) after the climb, with the loop's margin."""
        side = 1.0 if right else -1.0
        rate = 2 * math.pi / length
        theta = math.atan(radius * rate)
        c = 1 / rate
        kmh = 3.6 * math.sqrt(G * (radius + c * c / radius) + 4 * G * radius) * 1.28
        self.set_last_speed(kmh)
        cs, sn = math.cos(side * theta), math.sin(side * theta)

        def helix(a):  # (across, up, along) in the piece's frame, the axis turned toward the roll's side
            x, y, z = -side * radius * math.sin(a), radius * (1 - math.cos(a)), a / rate
            return x * cs + z * sn, y, -x * sn + z * cs

        pts, roll = [self.at(0), self.at(entry * 0.5)], [0.0, 0.0]
        for i in range(n + 1):
            a = 2 * math.pi * i / n
            x, y, z = helix(a)
            pts.append(self.at(entry + z, x, 0.0 if i == n else y))
            roll.append(r2(-side * math.degrees(a)))
        ex, _, ez = helix(2 * math.pi)
        pts += [self.at(entry + ez + exit_ * 0.5, ex), self.at(entry + ez + exit_, ex)]
        roll += [r2(-side * 360.0)] * 2
        self.add_piece({"kind": "road", "points": [vec(p) for p in pts], "roll": roll, "width": width,
                        "wallHeight": 1.0, "speedKmh": r2(kmh)}, pts, pillars=False)
        self.pillar(pts[0], 0.5)  # none under the roll itself: a pillar there would stand in the road's way
        self.pillar(pts[-1], 0.5)
        if intro:
            mx, my, mz = helix(math.pi)
            self.shot(self.at(entry + mz, mx, radius), 30 + 2.5 * radius)
        self.pos = pts[-1]
        self.since_pillar = 0.0

    def tube(self, length, radius=4.5, arc=180, kmh=85, dy=0.0, bend=0.0, bend_radius=60, intro=False):
        """A half pipe (arc 180) or a closed tube (arc 360), straight or bending `bend` degrees."""
        if bend == 0:
            if dy == 0:
                pts = [self.at(0), self.at(length / 2), self.at(length)]
            else:
                n = max(6, int(math.ceil(length / 8.0)))
                pts = [self.at(length * i / n, 0, dy * smooth(i / n)) for i in range(n + 1)]
            yaw_end = self.yaw
        else:
            side = 1.0 if bend > 0 else -1.0
            centre = self.at(0, side * bend_radius)
            n = max(4, int(math.ceil(abs(bend) / 10.0)))
            pts = []
            for i in range(n + 1):
                t = i / n
                r = self.right(self.yaw + bend * t)
                pts.append([centre[0] - side * r[0] * bend_radius, self.pos[1] + dy * (3 * t * t - 2 * t ** 3),
                            centre[2] - side * r[2] * bend_radius])
            yaw_end = self.yaw + bend
        self.add_piece({"kind": "tube", "points": [vec(p) for p in pts], "radius": radius, "arc": arc,
                        "speedKmh": r2(kmh)}, pts)
        if intro:
            mid = pts[len(pts) // 2]
            self.shot(mid, 40)
        self.pos = pts[-1]
        self.yaw = yaw_end % 360.0

    def checkpoint(self, width=12):
        assert self.heading_x(), f"{self.name}: checkpoint on a stretch not heading +X"
        self.checkpoints.append({"position": vec(self.at(0, 0, 1)), "size": [3, 4, width + 1]})

    def shot(self, target, dist):
        """An intro entry: from the left of the track at `dist` metres, gliding along past `target`."""
        d, r = self.dir(), self.right()
        s = -1
        eye = [target[0] + r[0] * s * dist, target[1] + 8 + dist * 0.15, target[2] + r[2] * s * dist]
        frm = [eye[0] - d[0] * 25, eye[1], eye[2] - d[2] * 25]
        to = [eye[0] + d[0] * 25, eye[1] + 2, eye[2] + d[2] * 25]
        self.intro.append({"from": vec(frm), "to": vec(to), "lookFrom": vec([target[0] - d[0] * 6, target[1], target[2] - d[2] * 6]),
                           "lookTo": vec([target[0] + d[0] * 6, target[1], target[2] + d[2] * 6]),
                           "translateDuration": 2.5, "rotateDuration": 2.5, "endDelayTime": 0.2})

    # --- hazards on a stretch ------------------------------------------------------------------------------
    def on(self, pts, along, side=0.0, up=0.0):
        """A point of a straight stretch through `pts`, `along` metres from its start (height from the points)."""
        along = max(0.0, min(along, sum(math.dist(pts[i - 1], pts[i]) for i in range(1, len(pts))) - 0.01))
        for i in range(1, len(pts)):
            seg = math.hypot(pts[i][0] - pts[i - 1][0], pts[i][2] - pts[i - 1][2])
            if along <= seg or i == len(pts) - 1:
                t = along / seg if seg > 0 else 0
                y = pts[i - 1][1] + (pts[i][1] - pts[i - 1][1]) * t
                base = [pts[i - 1][0] + (pts[i][0] - pts[i - 1][0]) * t, y, pts[i - 1][2] + (pts[i][2] - pts[i - 1][2]) * t]
                return self.at(0, side, up, base=base)
            along -= seg
        return list(pts[-1])

    def block_on_road(self, pts, along, side, size, kind="block", lift=0.0, **extra):
        p = self.on(pts, along, side, size[1] / 2 + lift)
        h = {"kind": kind, "position": vec(p), "size": vec(size), "yaw": r2(self.yaw - 90)}
        h.update(extra)
        self.hazards.append(h)

    # --- the end -------------------------------------------------------------------------------------------
    def finish(self, length=60, width=26, approach=30, road_width=12):
        assert self.heading_x(), f"{self.name}: the landing deck is reached heading +X"
        length = max(length, 60)  # room to roll to a stop: the car coasts for 2 s after the win contact
        self.road(approach, width=road_width, kmh=60)
        x0, y, z = self.pos
        self.landing = {
            "platform": {"position": vec([x0 + length / 2, y - 0.5, z]), "size": [length, 1, width]},
            "win": {"position": vec([x0 + 10 + length * 0.17, y + 1.5, z]), "size": [r2(length / 3), 3, width - 2]},
            "finish": {"position": vec([x0 + 10 + length * 0.25, y + 1, z]), "size": [r2(length / 2), 2, width - 2]},
        }
        for dx in (0.2, 0.8):
            for dz in (-0.35, 0.35):
                self.pillar([x0 + length * dx, y, z + width * dz], 1)
        self.grow([x0 + length, y, z])
        self.shot([x0 + length * 0.5, y, z], 50)

    def place_turbines(self, count):
        """Turbines beside the course: every so often along the driving pieces, 70 m to one side or the other,
        wherever none of the track (nor another turbine) is within 50 m of the tower."""
        out = []
        for spot, heading, side in self.spots(count, 180, 70, 50, first=180.0):
            out.append({"position": vec([spot[0], 0.0, spot[2]]), "yaw": r2(heading + 90 * side), "height": 45,
                        "speed": 30 + 8 * (len(out) % 3)})
        return out

    def line(self):
        out = []
        for p in self.pieces:
            if p.get("drive", True) and "points" in p:
                out += p["points"]
        return out

    def spots(self, count, every, off, clear, avoid=(), first=None):
        """Up to `count` places beside the course, one every `every` metres along it or so (the first after
        `first`, default half of that), `off` metres to alternate sides, wherever none of the track (nor anything
        in `avoid`, nor another spot) is within `clear`. Each comes with the course's heading there (degrees) and
        its side (1 right, -1 left)."""
        line = self.line()
        out, since = [], every - (every * 0.5 if first is None else first)
        for i in range(1, len(line)):
            since += math.dist(line[i - 1], line[i])
            if since < every or len(out) >= count:
                continue
            a, b = line[i - 1], line[i]
            dx, dz = b[0] - a[0], b[2] - a[2]
            n = math.hypot(dx, dz)
            if n < 1e-6:
                continue
            side = 1 if len(out) % 2 == 0 else -1
            spot = [b[0] - dz / n * off * side, b[1], b[2] + dx / n * off * side]
            if all(math.hypot(q[0] - spot[0], q[2] - spot[2]) > clear for q in line + list(avoid) + [o[0] for o in out]):
                out.append((spot, math.degrees(math.atan2(dx, dz)), side))
                since = 0.0
        return out

    def place_springs(self, turbines):
        """Buoys on the sea 25 m beside the course, or balloons 60 m off it, hanging 25-40 m above the road."""
        kind, count = self.springs
        avoid = [t["position"] for t in turbines]
        if kind == "buoy":
            return [{"kind": "buoy", "position": vec([p[0], 0.0, p[2]]), "swell": 0.4, "period": 3.5}
                    for p, _, _ in self.spots(count, 150, 25, 18, avoid)]
        return [{"kind": "balloon", "position": vec([p[0], p[1] + 25 + 5 * (i % 4), p[2]]), "swell": 1.5,
                 "period": 9 + i % 3} for i, (p, _, _) in enumerate(self.spots(count, 260, 60, 40, avoid))]

    def place_trails(self, turbines):
        """A boat round a circle of open sea beside the course, or a plane circling high over the middle of it."""
        kind, count = self.trails
        if kind == "plane":
            mid = [(self.lo[0] + self.hi[0]) / 2, (self.lo[1] + self.hi[1]) / 2]
            return [{"kind": "plane", "centre": vec([mid[0], 60 + 12 * i, mid[1]]), "radius": 220 + 60 * i,
                     "speed": 38 * (1 if i % 2 == 0 else -1), "start": 90 * i} for i in range(count)]
        radius = 45
        avoid = [t["position"] for t in turbines]
        return [{"kind": "boat", "centre": vec([p[0], 0.0, p[2]]), "radius": radius, "speed": 11, "start": 60 * i}
                for i, (p, _, _) in enumerate(self.spots(count, 400, radius + 40, radius + 30, avoid))]

    def write(self, file, level, extra_intro_first=None, score=None):
        lo, hi = self.lo, self.hi
        margin = 250
        ground_w = (hi[1] - lo[1]) + 2 * margin
        gz = (hi[1] + lo[1]) / 2
        if not self.water:
            self.pieces.append({"kind": "platform", "points": [[r2(lo[0] - margin), 0, r2(gz)], [r2(hi[0] + margin), 0, r2(gz)]],
                                "width": r2(ground_w), "thickness": 2, "drive": False, "look": "ground"})
        # The out-of-range zone: from under the ground's top (or the sea's surface), so a car that reaches the
        # ground is lost wherever it lies, up to 7 m, or lower where the road comes down: its top stays a clear
        # fall (ZONE_CLEARANCE) below the lowest road, so no car on the course is lost while it can still drive.
        floor, top = -1.0, min(7.0, math.floor(self.min_y - ZONE_CLEARANCE))
        whole = lambda v: int(v) if float(v).is_integer() else r2(v)
        zone = {"position": [r2((lo[0] + hi[0]) / 2), whole((floor + top) / 2), r2(gz)],
                "size": [r2(hi[0] - lo[0] + 2 * margin + 400), whole(top - floor), r2(ground_w + 400)]}
        intro = self.intro
        if len(intro) > 4:  # keep the flight short: the first stunts and the landing
            intro = intro[:3] + intro[-1:]
        doc = {"name": self.name, "mode": self.mode, "sky": self.sky, "spawn": self.spawn}
        if self.mode == "VizuRivoz":
            doc["scoreRequire"] = score
        doc["rewardCash"] = CASH_POOL[min(level, 15) - 1]
        doc["rewardDiamond"] = 5 * level if self.mode == "Track" else 5 * level + 25
        gold, silver = medal_times(self.name)
        doc["timeGold"], doc["timeSilver"] = gold, silver
        doc.update({"pieces": self.pieces, "checkpoints": self.checkpoints, "landing": self.landing,
                    "outZones": [zone], "hazards": self.hazards, "intro": intro, "zoomPoint": vec(self.zoom)})
        if self.water:
            doc["water"] = {"height": 0}
        turbines = self.place_turbines(self.turbines) if self.turbines else []
        if turbines:
            doc["turbines"] = turbines
        if self.springs:
            doc["springs"] = self.place_springs(turbines)
        if self.trails:
            doc["trails"] = self.place_trails(turbines)
        with open(os.path.join(HERE, file), "w") as f:
            f.write(dump(doc))
            f.write("\n")


# Lap times (keyboard autopilot, autopilot) in seconds, measured by tests/levels/level_wins_test.cpp (see
# README.md). Gold asks for the slower of the two and 5 % more, silver a quarter more than gold. A VizuRivoz
# level has no keyboard run: its autopilot lap stands for both.
MEASURED = {
    "Track 1": (51.4, 47.6),
    "Track 2": (49.3, 47.8),
    "Track 3": (48.3, 48.3),
    "Track 4": (65.6, 61.8),
    "Track 5": (69.4, 67.8),
    "Track 6": (72.6, 70.6),
    "Track 7": (83.8, 81.4),
    "Track 8": (84.9, 82.9),
    "Track 9": (93.1, 90.8),
    "Track 10": (89.9, 87.2),
    "Track 11": (108.7, 107.6),
    "Track 12": (105.0, 101.5),
    "Track 13": (101.4, 97.6),
    "Track 14": (114.3, 111.4),
    "Track 15": (109.2, 106.1),
    "Track 16": (116.3, 112.1),
    "Track 17": (131.1, 127.3),
    "Track 18": (126.1, 121.4),
    "Track 19": (136.2, 132.5),
    "Track 20": (163.1, 158.0),
    "VizuRivoz 1": (22.9, 22.9),
    "VizuRivoz 2": (59.0, 59.0),
    "VizuRivoz 3": (78.7, 78.7),
    "VizuRivoz 4": (94.1, 94.1),
}


def medal_times(name):
    keyboard, autopilot = MEASURED.get(name, (60.0, 60.0))
    gold = math.ceil(max(keyboard, autopilot) * 1.05)
    return float(gold), float(math.ceil(gold * 1.25))


def dump(doc):
    """JSON with one piece, hazard, checkpoint or intro entry per line."""
    out = ["{"]
    keys = list(doc.keys())
    for i, k in enumerate(keys):
        v = doc[k]
        comma = "," if i + 1 < len(keys) else ""
        if isinstance(v, list) and v and isinstance(v[0], dict):
            out.append(f'  "{k}": [')
            for j, e in enumerate(v):
                out.append("    " + json.dumps(e) + ("," if j + 1 < len(v) else ""))
            out.append("  ]" + comma)
        else:
            out.append(f'  "{k}": {json.dumps(v)}{comma}')
    out.append("}")
    return "\n".join(out)


# ---------------------------------------------------------------------------------------------------------------
# Hazard patterns for a straight stretch (called with the course, the stretch's start, length and width).

def chicane(n, size=(2.5, 1.2, 2.6)):
    def put(c, pts, length, width):
        for i in range(n):
            along = 25 + (length - 40) * i / max(1, n - 1)
            side = (width / 2 - size[2] / 2 - 0.1) * (1 if i % 2 == 0 else -1)
            c.block_on_road(pts, along, side, [size[0], size[1], size[2]])
    return put


def pushers(n):
    def put(c, pts, length, width):
        for i in range(n):
            along = length * (i + 1) / (n + 1)
            side = (width / 2 - 1.2) * (1 if i % 2 else -1)
            c.block_on_road(pts, along, side, [2, 1.5, 2], kind="pusher", radius=6, power=2000)
    return put


def cones(n):
    def put(c, pts, length, width):
        for i in range(n):
            along = length * (i + 1) / (n + 1)
            for s in (-1, 1):
                c.block_on_road(pts, along, s * (width / 2 - 0.6), [0.5, 0.9, 0.5], kind="obstacle", lift=0.05, mass=8)
    return put


def walkers(n, off=1.5):
    """n walkers along the road, off metres left and right of its middle in turn."""
    def put(c, pts, length, width):
        for i in range(n):
            along = length * (i + 1) / (n + 1)
            p = c.on(pts, along, (i % 2 - 0.5) * 2 * off)
            c.hazards.append({"kind": "pedestrian", "position": vec(p), "yaw": r2(c.yaw)})
    return put


def both(*fs):
    def put(c, pts, length, width):
        for f in fs:
            f(c, pts, length, width)
    return put


# VizuRivoz: heavy breakable bars across the road on posts at its edges, evenly spaced, hung from just above
# the bonnet to well above the roof, so the car on its line smashes every one at speed and each smash is a
# scoring crash: the cabin meets the bar's face square on (the bar is taller than the car moves in one physics
# step at full speed, so the contact pushes along the road, never down onto the roof), and a 500 kg bar met at
# 60-90 km/h takes well over the car's minimum collision impulse. The pieces fly over the bonnet instead of
# piling up in front of the bumper, and each bar leaves room to get the speed back on the slope. A walker beside
# the line every third bar (a figure thrown under the wheels on the line would decide runs by chance). Nothing narrow stands on the line to knock the car off it or wedge it: a win hinges
# on the bars, not on how debris happens to fall.
BAR_BOTTOM = 1.1  # above the road: over the car's body box, below the top of its cabin
BAR_HEIGHT = 1.3


def smash(n_bars, walkers_every=3):
    def put(c, pts, length, width):
        for i in range(n_bars):
            along = length * (i + 0.5) / n_bars
            for s in (-1, 1):  # posts just inside the walls carry the bar (clear of the walls, which would push it)
                c.block_on_road(pts, along, s * (width / 2 - 1.0), [0.6, BAR_BOTTOM, 0.6])
            c.block_on_road(pts, along, 0, [0.5, BAR_HEIGHT, r2(width - 1.4)], kind="breakable", lift=BAR_BOTTOM,
                            mass=500, breakSpeed=10)
            if walkers_every and i % walkers_every == walkers_every - 1:
                side = (width / 2 - 2.5) * (1 if (i // walkers_every) % 2 == 0 else -1)
                p = c.on(pts, along + length / n_bars * 0.4, side)
                c.hazards.append({"kind": "pedestrian", "position": vec(p), "yaw": r2(c.yaw)})
    return put


# ---------------------------------------------------------------------------------------------------------------
# The courses. Difficulty rises with the level: more and longer stunts, bigger gaps and loops, narrower roads,
# tighter turns, more hazards.

# Scenery: levels over the sea (water instead of the ground) and levels with wind turbines beside the course.
WATER = {6, 12, 18}
TURBINES = {4: 5, 6: 6, 10: 5, 12: 6, 16: 5, 18: 6, 20: 5}
# Buoys and boats on the sea, balloons and planes over the land.
SPRINGS = {6: ("buoy", 6), 12: ("buoy", 6), 18: ("buoy", 6), 3: ("balloon", 3), 9: ("balloon", 4), 17: ("balloon", 4)}
TRAILS = {6: ("boat", 1), 12: ("boat", 2), 18: ("boat", 1), 11: ("plane", 1), 17: ("plane", 1), 20: ("plane", 2)}


def track(level, sky, build):
    c = Course(f"Track {level}", "Track", sky)
    c.water = level in WATER
    c.turbines = TURBINES.get(level, 0)
    c.springs = SPRINGS.get(level)
    c.trails = TRAILS.get(level)
    build(c)
    c.write(f"track_{level:02d}.json", level)


def t02(c):  # first jump over a short gap, a gentle S-bend, a tiny loop
    c.road(120, kmh=100)
    c.jump(12, height=3, ramp=28)
    c.checkpoint()
    c.road(60)
    c.turn(-45, 80); c.turn(45, 80)
    c.road(160, kmh=100)
    c.loop(8)
    c.road(60, kmh=90)
    c.road(100)
    c.turn(45, 80); c.turn(-45, 80)
    c.road(80)
    c.finish(70, 28)


def t03(c):  # half pipe, a drop, two jumps
    c.road(120)
    c.jump(14, height=3.5)
    c.checkpoint()
    c.road(80, kmh=85)
    c.tube(80, radius=4.5, kmh=85)
    c.road(100, dy=-5)
    c.checkpoint()
    c.road(80)
    c.jump(16, height=3.5, drop=2)
    c.checkpoint()
    c.road(120)
    c.jump(14)
    c.road(60)
    c.finish(60, 26)


def t04(c):  # banked 90s and the first hairpin
    c.road(140)
    c.turn(90, 45)
    c.road(60, kmh=90)
    c.turn(-90, 45)
    c.checkpoint()
    c.road(150)
    c.loop(9)
    c.road(80)
    c.checkpoint()
    c.road(60)
    c.hairpin(1, 16)
    c.road(80, kmh=80)
    c.hairpin(-1, 16)
    c.road(120)
    c.jump(15)
    c.finish(60, 24)


def t05(c):  # chicane of blocks, a platform landing, a bigger loop
    c.road(100)
    c.road(140, width=14, kmh=80, hazards=chicane(5))
    c.checkpoint(14)
    c.road(120)
    c.jump(18, height=4, platform=True, land=50, land_width=24)
    c.road(60)
    c.checkpoint()
    c.road(120)
    c.loop(11)
    c.road(100, dy=-4)
    c.turn(60, 60); c.turn(-60, 60)
    c.road(80)
    c.checkpoint()
    c.road(120)
    c.tube(100, radius=4.5, kmh=85)
    c.road(150)
    c.jump(16)
    c.finish(55, 24)


def t06(c):  # a closed tube and a long drop with a jump at its foot
    c.road(150)
    c.tube(120, radius=4.5, arc=360, kmh=80, intro=True)
    c.road(60)
    c.checkpoint()
    c.road(80)
    c.road(160, dy=-8, kmh=100)
    c.jump(20, height=4, drop=1)
    c.checkpoint()
    c.road(100)
    c.turn(-90, 40)
    c.road(80, kmh=90)
    c.turn(90, 40)
    c.road(120)
    c.loop(10)
    c.road(80)
    c.checkpoint()
    c.road(100)
    c.jump(18)
    c.road(60)
    c.finish(60, 26)


def t07(c):  # narrow bridge, walkers, two hairpins
    c.road(120)
    c.road(140, width=7, kmh=80, wall=0)
    c.road(40)
    c.checkpoint()
    c.road(100, hazards=walkers(3))
    c.hairpin(-1, 15)
    c.road(100, kmh=80)
    c.hairpin(1, 15)
    c.road(150)
    c.checkpoint()
    c.road(100)
    c.jump(22, height=4.5)
    c.road(80)
    c.loop(12)
    c.road(100)
    c.checkpoint()
    c.road(120)
    c.turn(90, 45)
    c.road(60, kmh=90)
    c.turn(-90, 45)
    c.road(60)
    c.finish(50, 22)


def t08(c):  # half pipe bends
    c.road(150)
    c.tube(100, radius=5, kmh=80)
    c.tube(0, radius=5, kmh=60, bend=90, bend_radius=50, intro=True)
    c.tube(60, radius=5, kmh=75)
    c.tube(0, radius=5, kmh=60, bend=-90, bend_radius=50)
    c.road(80)
    c.checkpoint()
    c.road(140)
    c.jump(20, height=4, platform=True, land=45, land_width=20)
    c.road(100)
    c.checkpoint()
    c.road(120, width=12, hazards=pushers(4), kmh=80)
    c.road(120)
    c.loop(12)
    c.road(80, dy=-4)
    c.checkpoint()
    c.road(250)
    c.loop(11)
    c.road(120)
    c.jump(20)
    c.finish(55, 24)


def t09(c):  # jumps in a row, a corkscrew
    c.road(150)
    c.jump(16, land=50)
    c.jump(20, land=60, carry=False)
    c.checkpoint()
    c.road(80)
    c.turn(-90, 50)
    c.road(100, kmh=95)
    c.turn(90, 50)
    c.road(90)
    c.checkpoint()  # 120 m of run-up to the big jump: a retry from here makes it at any frame rate
    c.road(120)
    c.jump(24, height=5, drop=3, land=70)
    c.road(140)
    c.loop(13)
    c.road(100)
    c.corkscrew(7, 60)
    c.road(100)
    c.road(120, width=7, kmh=80, wall=0)
    c.road(60)
    c.checkpoint()
    c.road(120)
    c.tube(100, radius=4.5, arc=360, kmh=85)
    c.road(80)
    c.finish(50, 22)


def t10(c):  # two loops, a tube and a drop to the deck
    c.road(160)
    c.loop(10)
    c.road(180)
    c.loop(14)
    c.road(60)
    c.checkpoint()
    c.road(100)
    c.tube(140, radius=4.5, arc=360, kmh=85)
    c.road(80)
    c.hairpin(1, 15)
    c.road(120, kmh=85, hazards=cones(4))
    c.hairpin(-1, 15)
    c.road(80)
    c.checkpoint()
    c.road(140)
    c.jump(24, height=4.5, drop=4)
    c.road(60, dy=-4)
    c.checkpoint()
    c.road(100)
    c.jump(20, platform=True, land=45, land_width=20)
    c.road(100)
    c.finish(60, 26)


def t11(c):  # a climb, then down through banked bends
    c.road(120)
    c.road(200, dy=12, kmh=90)
    c.checkpoint()
    c.road(100)
    c.jump(20, height=4)
    c.road(40)
    c.turn(90, 35, dy=-4)
    c.turn(-90, 35, dy=-4)
    c.turn(-90, 35, dy=-4)
    c.turn(90, 35)
    c.road(60)
    c.checkpoint()
    c.road(140)
    c.loop(13)
    c.road(100, width=12, hazards=chicane(4), kmh=80)
    c.road(120)
    c.jump(26, height=5, platform=True, land=50, land_width=18)
    c.road(60)
    c.checkpoint()
    c.road(150)
    c.tube(120, radius=4.5, kmh=85)
    c.road(100)
    c.hairpin(1, 15)
    c.road(90, kmh=85)
    c.hairpin(-1, 15)
    c.road(100)
    c.finish(45, 20)


def t12(c):  # narrow, tube bends and a platform hop
    c.road(140)
    c.road(160, width=7, kmh=75, wall=0)
    c.road(60)
    c.checkpoint()
    c.road(80)
    c.tube(80, radius=4.5, kmh=80)
    c.tube(0, radius=4.5, kmh=55, bend=-90, bend_radius=40)
    c.tube(0, radius=4.5, kmh=55, bend=90, bend_radius=40, intro=True)
    c.road(80)
    c.checkpoint()
    c.road(140)
    c.jump(22, height=4, platform=True, land=40, land_width=16)
    c.jump(22, height=4, land=60, carry=False)
    c.road(100)
    c.checkpoint()
    c.road(120)
    c.loop(15)
    c.road(100)
    c.road(150)
    c.loop(13)
    c.road(100)
    c.hairpin(-1, 15)
    c.road(90, kmh=85)
    c.hairpin(1, 15)
    c.road(100)
    c.finish(50, 22)


def t13(c):  # hairpin stack
    c.road(150)
    c.loop(12)
    c.road(80)
    c.checkpoint()
    c.road(80)
    for i in range(2):
        c.hairpin(1, 14)
        c.road(90, kmh=80, hazards=walkers(2))
        c.hairpin(-1, 14)
        c.road(90, kmh=85)
    c.checkpoint()
    c.road(120)
    c.jump(26, height=5, drop=2)
    c.road(100)
    c.checkpoint()
    c.road(140, width=12, hazards=pushers(5), kmh=80)
    c.road(120)
    c.loop(14)
    c.road(100)
    c.road(150)
    c.finish(50, 22)


def t14(c):  # long jumps and a closed tube that bends
    c.road(160)
    c.jump(28, height=5, land=70)
    c.road(60)
    c.checkpoint()
    c.road(100)
    c.tube(60, radius=5, arc=360, kmh=80)
    c.tube(0, radius=5, arc=360, kmh=60, bend=90, bend_radius=55)
    c.tube(0, radius=5, arc=360, kmh=60, bend=-90, bend_radius=55)
    c.road(100)
    c.checkpoint()
    c.road(150)
    c.loop(16)
    c.road(100, dy=-6)
    c.checkpoint()
    c.road(120)
    c.jump(30, height=5.5, drop=2, platform=True, land=50, land_width=20)
    c.road(80)
    c.road(140, width=7, kmh=75, wall=0)
    c.road(60)
    c.checkpoint()
    c.road(150)
    c.hairpin(1, 14)
    c.road(90, kmh=85)
    c.hairpin(-1, 14)
    c.road(120)
    c.jump(24, height=5)
    c.road(40)
    c.finish(45, 20)


def t15(c):  # a bit of everything, longer
    c.road(150)
    c.jump(22, height=4.5)
    c.road(60)
    c.loop(12)
    c.road(60)
    c.checkpoint()
    c.road(100)
    c.turn(90, 40); c.road(80, kmh=90); c.turn(-90, 40)
    c.road(60, kmh=80)
    c.road(120, width=12, hazards=chicane(6), kmh=80)
    c.checkpoint(14)
    c.road(100)
    c.tube(150, radius=4.5, kmh=85, intro=True)
    c.road(100)
    c.hairpin(-1, 15); c.road(100, kmh=85); c.hairpin(1, 15)
    c.road(140)
    c.checkpoint()
    c.road(100)
    c.jump(28, height=5, drop=3)
    c.road(120)
    c.loop(15)
    c.road(100, dy=-5)
    c.finish(50, 22)


def t16(c):  # loop chain
    c.road(160)
    c.loop(11)
    c.road(120)
    c.loop(13)
    c.road(150)
    c.loop(15)
    c.road(80)
    c.checkpoint()
    c.road(120)
    c.jump(26, height=5, platform=True, land=45, land_width=18)
    c.road(80)
    c.turn(-90, 45); c.road(80, kmh=90); c.turn(90, 45)
    c.road(60)
    c.checkpoint()
    c.road(120, width=7, kmh=75, wall=0)
    c.road(60, hazards=walkers(2))
    c.hairpin(1, 14); c.road(100, kmh=85); c.hairpin(-1, 14)
    c.road(160)
    c.checkpoint()
    c.road(80)
    c.tube(120, radius=4.5, arc=360, kmh=85)
    c.road(120)
    c.jump(30, height=5.5, drop=3)
    c.road(60)
    c.finish(45, 20)


def t17(c):  # mountain: up, over, down, and a corkscrew before the last jump
    c.road(140)
    c.road(220, dy=15, kmh=85)
    c.checkpoint()
    c.road(100)
    c.jump(26, height=5, drop=4)
    c.road(60)
    c.turn(90, 30, dy=-5); c.turn(-90, 30, dy=-5); c.turn(-90, 30, dy=-5); c.turn(90, 30)
    c.road(60)
    c.checkpoint()
    c.road(150)
    c.loop(16)
    c.road(100)
    c.tube(80, radius=5, kmh=80)
    c.tube(0, radius=5, kmh=55, bend=90, bend_radius=45, intro=True)
    c.tube(60, radius=5, kmh=75)
    c.tube(0, radius=5, kmh=55, bend=-90, bend_radius=45)
    c.road(80)
    c.checkpoint()
    c.road(120, width=12, hazards=both(chicane(4), cones(2)), kmh=80)
    c.road(140)
    c.jump(30, height=5.5, platform=True, land=40, land_width=16)
    c.road(60)
    c.checkpoint()
    c.road(150)
    c.loop(14)
    c.road(150)
    c.corkscrew(8, 70, right=False)
    c.road(120)
    c.jump(22, height=4.5)
    c.road(40)
    c.finish(40, 20)


def t18(c):  # narrow and tight
    c.road(140)
    c.road(160, width=7, kmh=75, wall=0)
    c.road(60)
    c.checkpoint()
    c.road(80)
    c.hairpin(1, 13, width=10); c.road(90, width=10, kmh=80); c.hairpin(-1, 13, width=10)
    c.road(90, width=10, kmh=80)
    c.hairpin(1, 13, width=10); c.road(90, width=10, kmh=80); c.hairpin(-1, 13, width=10)
    c.road(120)
    c.checkpoint()
    c.road(120)
    c.jump(28, height=5, drop=2)
    c.road(100)
    c.loop(14)
    c.road(120)
    c.checkpoint()
    c.road(120, width=12, hazards=pushers(6), kmh=80)
    c.road(80)
    c.tube(140, radius=4.5, arc=360, kmh=85)
    c.road(80)
    c.checkpoint()
    c.road(140)
    c.jump(32, height=6, drop=3, land=70)
    c.road(80, width=7, wall=0, kmh=80)
    c.road(60)
    c.finish(40, 18)


def t19(c):  # long haul
    c.road(160)
    c.jump(24, height=5)
    c.road(60)
    c.loop(13)
    c.road(100)
    c.checkpoint()
    c.road(100)
    c.tube(100, radius=5, kmh=80)
    c.tube(0, radius=5, kmh=55, bend=-90, bend_radius=45)
    c.tube(0, radius=5, kmh=55, bend=90, bend_radius=45)
    c.road(100)
    c.checkpoint()
    c.road(120)
    c.road(200, dy=10, kmh=90)
    c.jump(30, height=5, drop=6)
    c.road(80)
    c.hairpin(-1, 14); c.road(100, kmh=85, hazards=walkers(2)); c.hairpin(1, 14)
    c.road(120)
    c.checkpoint()
    c.road(150)
    c.loop(17)
    c.road(120, width=12, hazards=chicane(6), kmh=80)
    c.road(60)
    c.checkpoint(14)
    c.road(100)
    c.road(140, width=7, kmh=75, wall=0)
    c.road(120)
    c.jump(30, height=5.5, platform=True, land=40, land_width=16)
    c.road(80)
    c.finish(40, 18)


def t20(c):  # the final: every stunt, bigger
    c.road(160)
    c.loop(12)
    c.road(150)
    c.loop(16)
    c.road(80)
    c.checkpoint()
    c.road(120)
    c.jump(30, height=5.5, drop=3)
    c.road(60)
    c.checkpoint()
    c.road(100)
    c.tube(60, radius=5, arc=360, kmh=80)
    c.tube(0, radius=5, arc=360, kmh=60, bend=90, bend_radius=55)
    c.tube(60, radius=5, arc=360, kmh=80)
    c.tube(0, radius=5, arc=360, kmh=60, bend=-90, bend_radius=55)
    c.road(100)
    c.checkpoint()
    c.road(100)
    c.hairpin(1, 13, width=10); c.road(100, width=10, kmh=80, hazards=walkers(2, off=3)); c.hairpin(-1, 13, width=10)
    c.road(100, width=10, kmh=80)
    c.hairpin(1, 13, width=10); c.road(100, width=10, kmh=80); c.hairpin(-1, 13, width=10)
    c.road(120)
    c.checkpoint()
    c.road(120, width=12, hazards=both(chicane(5), pushers(3)), kmh=80)
    c.road(140)
    c.loop(18)
    c.road(100, dy=-6)
    c.checkpoint()
    c.road(120)
    c.road(160, width=7, kmh=75, wall=0)
    c.road(140)
    c.jump(32, height=6, drop=2, platform=True, land=45, land_width=16)
    c.jump(26, height=5, land=60, carry=False)
    c.road(60)
    c.finish(40, 18)


def vizu(level, sky, score, build):
    c = Course(f"VizuRivoz {level}", "VizuRivoz", sky, y=90.0)
    build(c)
    c.write(f"vizurivoz_{level:02d}.json", level, score=score)


def v02(c):  # three descents with bends between them
    c.road(10, width=14, kmh=90)
    c.descent(260, 22, hazards=smash(5))
    c.road(30, width=14, kmh=80, wall=1.5)
    c.turn(-60, 70, width=14, wall=1.5)
    c.turn(60, 70, width=14, wall=1.5)
    c.road(30, width=14, kmh=80, wall=1.5)
    c.descent(220, 18, hazards=smash(4))
    c.road(30, width=14, kmh=80, wall=1.5)
    c.turn(60, 70, width=14, wall=1.5)
    c.turn(-60, 70, width=14, wall=1.5)
    c.road(30, width=14, kmh=80, wall=1.5)
    c.descent(260, 22, hazards=smash(5))
    c.road(40, width=14, kmh=80, wall=1.5)
    c.finish(60, 30, road_width=14)


def v03(c):  # four descents, a flat run of walkers through a wide S in the middle
    c.road(10, width=14, kmh=90)
    c.descent(260, 18, hazards=smash(5))
    c.road(30, width=14, kmh=80, wall=1.5)
    c.turn(90, 60, width=14, wall=1.5)
    c.road(30, width=14, kmh=80, wall=1.5)
    c.descent(220, 14, hazards=smash(4))
    c.road(30, width=14, kmh=80, wall=1.5)
    c.turn(-90, 60, width=14, wall=1.5)
    c.road(100, width=14, kmh=80, hazards=walkers(4), wall=1.5)
    c.descent(260, 18, hazards=smash(5))
    c.road(30, width=14, kmh=80, wall=1.5)
    c.turn(-45, 90, width=14, wall=1.5)
    c.turn(45, 90, width=14, wall=1.5)
    c.road(30, width=14, kmh=80, wall=1.5)
    c.descent(260, 18, hazards=smash(5))
    c.road(40, width=14, kmh=80, wall=1.5)
    c.finish(60, 30, road_width=14)


def v04(c):  # the long smash run: five descents
    c.road(10, width=14, kmh=90)
    c.descent(280, 16, hazards=smash(5))
    c.road(30, width=14, kmh=80, wall=1.5)
    c.turn(90, 60, width=14, wall=1.5)
    c.road(30, width=14, kmh=80, wall=1.5)
    c.descent(220, 12, hazards=smash(4))
    c.road(30, width=14, kmh=80, wall=1.5)
    c.turn(-90, 60, width=14, wall=1.5)
    c.road(30, width=14, kmh=80, wall=1.5)
    c.descent(280, 16, hazards=smash(5))
    c.road(30, width=14, kmh=80, wall=1.5)
    c.turn(-90, 60, width=14, wall=1.5)
    c.road(30, width=14, kmh=80, wall=1.5)
    c.descent(220, 12, hazards=smash(4))
    c.road(30, width=14, kmh=80, wall=1.5)
    c.turn(90, 60, width=14, wall=1.5)
    c.road(30, width=14, kmh=80, wall=1.5)
    c.descent(280, 16, hazards=smash(5))
    c.road(40, width=14, kmh=80, wall=1.5)
    c.finish(60, 30, road_width=14)


if __name__ == "__main__":
    courses = [t02, t03, t04, t05, t06, t07, t08, t09, t10, t11, t12, t13, t14, t15, t16, t17, t18, t19, t20]
    for i, build in enumerate(courses):
        track(i + 2, (i + 1) % 4, build)
    vizu(2, 2, 90000, v02)
    vizu(3, 3, 115000, v03)
    vizu(4, 0, 145000, v04)
    cat = {"Track": ["track_01.json"] + [f"track_{n:02d}.json" for n in range(2, 21)],
           "VizuRivoz": ["vizurivoz_01.json"] + [f"vizurivoz_{n:02d}.json" for n in range(2, 5)]}
    with open(os.path.join(HERE, "catalogue.json"), "w") as f:
        f.write('{\n  "Track": [\n    ' + ",\n    ".join(json.dumps(n) for n in cat["Track"]) + "\n  ],\n")
        f.write('  "VizuRivoz": [' + ", ".join(json.dumps(n) for n in cat["VizuRivoz"]) + "]\n}\n")

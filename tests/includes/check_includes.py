"""Checks the house that the includes draw: each folder of src/ is a room, and a room includes
only its own files and rooms on a floor below its own, so that no room includes a room beside
it (no program another) or above it and no circle runs among the rooms. The undo and the
preview, which have no screen, reach no header of src/screen/, not even through another room's
header.

    python3 tests/includes/check_includes.py [SRC]

Prints every include that breaks a rule and exits 1; exits 0 with one line when none does.
"""

import os
import re
import sys
from typing import Dict, List, Optional, Set

# The floors from the ground up; the rooms of one floor stand beside each other.
FLOORS = [
    ["text"],
    ["dates", "hostfiles", "screen"],
    ["process"],
    ["userbase", "purgelog"],
    ["purge", "report", "undo"],
]
# Rooms that may not reach another room at all, even through the headers of the rooms between.
NEVER_REACHES = {"undo": "screen", "report": "screen"}

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def floor_of(room: str) -> Optional[int]:
    for floor, rooms in enumerate(FLOORS):
        if room in rooms:
            return floor
    return None


def read_includes(src: str) -> Dict[str, List[str]]:
    """Each source file of `src` (as "room/name") and the files it includes."""
    includes = {}
    for room in sorted(os.listdir(src)):
        folder = os.path.join(src, room)
        if not os.path.isdir(folder):
            continue
        for name in sorted(os.listdir(folder)):
            if not name.endswith((".h", ".cpp")):
                continue
            with open(os.path.join(folder, name), encoding="utf-8") as text:
                includes[room + "/" + name] = [
                    m.group(1) for m in map(INCLUDE.match, text) if m is not None
                ]
    return includes


def room_of(path: str) -> str:
    return path.split("/", 1)[0] if "/" in path else ""


def circles(edges: Dict[str, Set[str]]) -> List[List[str]]:
    """The circles among the rooms, each as the rooms along it, the first one again at its end."""
    found = []
    state: Dict[str, int] = {}  # 1 while on the way down, 2 once every way from it is known
    way: List[str] = []

    def visit(room: str) -> None:
        state[room] = 1
        way.append(room)
        for below in sorted(edges.get(room, ())):
            if state.get(below) == 1:
                found.append(way[way.index(below):] + [below])
            elif below not in state:
                visit(below)
        way.pop()
        state[room] = 2

    for room in sorted(edges):
        if room not in state:
            visit(room)
    return found


def reached_through(includes: Dict[str, List[str]], start: str, room: str) -> Optional[List[str]]:
    """The chain of includes from `start` to the first file of `room` it reaches, if any."""
    came_from = {start: None}
    queue = [start]
    while queue:
        path = queue.pop(0)
        if room_of(path) == room:
            chain = []
            while path is not None:
                chain.append(path)
                path = came_from[path]
            return chain[::-1]
        for included in includes.get(path, ()):
            if included in includes and included not in came_from:
                came_from[included] = path
                queue.append(included)
    return None


def problems(src: str) -> List[str]:
    includes = read_includes(src)
    found = []
    edges: Dict[str, Set[str]] = {}
    for room in sorted({room_of(path) for path in includes}):
        if floor_of(room) is None:
            found.append(f"src/{room}/ is on no floor: give it one in {__file__}")
    for path, included in includes.items():
        room = room_of(path)
        for target in included:
            below = room_of(target)
            if below == room:
                continue
            if target not in includes:
                found.append(f"src/{path} includes {target}, which is no file of src/")
                continue
            edges.setdefault(room, set()).add(below)
            floor, target_floor = floor_of(room), floor_of(below)
            if floor is None or target_floor is None:
                continue
            if target_floor == floor:
                found.append(f"src/{path} includes {target}: {below} stands beside {room}")
            elif target_floor > floor:
                found.append(f"src/{path} includes {target}: {below} stands above {room}")
    for circle in circles(edges):
        found.append("the rooms include each other in a circle: " + " -> ".join(circle))
    for room, never in NEVER_REACHES.items():
        for path in sorted(p for p in includes if room_of(p) == room):
            chain = reached_through(includes, path, never)
            if chain is not None:
                found.append(f"src/{path} reaches src/{never}/: " + " -> ".join(chain))
    return found


def main(argv: List[str]) -> int:
    src = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..", "src")
    if not os.path.isdir(src):
        print(f"no source folder {src}", file=sys.stderr)
        return 2
    found = problems(src)
    for problem in found:
        print(problem)
    if found:
        return 1
    floors = " | ".join(" ".join(rooms) for rooms in FLOORS)
    print(f"every include goes to a room below its own (from the ground up: {floors})")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

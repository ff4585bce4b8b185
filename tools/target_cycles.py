#!/usr/bin/env python3
"""Prints every cycle of the CMake target graph: each strongly connected component of more than one
target, and every library that depends on itself. Usage, on a configured build folder:
    cmake --graphviz=g.dot BUILD && tools/target_cycles.py g.dot
Exit status 1 when there is a cycle."""
import re, sys
from collections import defaultdict
text = open(sys.argv[1]).read()
nodes = re.findall(r'"(node\d+)"\s*\[\s*label\s*=\s*"([^"]*)",\s*shape\s*=\s*(\w+)', text)
names = {n: l.split("\\n")[0] for n, l, _ in nodes}
executables = {n for n, _, shape in nodes if shape == "egg"}
edges = defaultdict(set)
for a, b in re.findall(r'"(node\d+)"\s*->\s*"(node\d+)"', text):
    # gtest_discover_tests' post-build step shows as an executable depending on itself: not a link.
    if not (a == b and a in executables):
        edges[a].add(b)
index, low, stack, on, sccs, counter = {}, {}, [], set(), [], [0]
sys.setrecursionlimit(100000)
def visit(v):
    index[v] = low[v] = counter[0]; counter[0] += 1; stack.append(v); on.add(v)
    for w in edges[v]:
        if w not in index:
            visit(w); low[v] = min(low[v], low[w])
        elif w in on:
            low[v] = min(low[v], index[w])
    if low[v] == index[v]:
        comp = []
        while True:
            w = stack.pop(); on.discard(w); comp.append(w)
            if w == v: break
        if len(comp) > 1 or v in edges[v]:
            sccs.append(sorted(names.get(n, n) for n in comp))
for v in list(names):
    if v not in index: visit(v)
print(f"{len(names)} targets, {sum(len(s) for s in edges.values())} edges, {len(sccs)} cycles")
for c in sccs:
    print(f"cycle of {len(c)}: " + " ".join(c))
sys.exit(1 if sccs else 0)

#!/usr/bin/python3
"""Fails when an include or a link runs upward between the floors, or when the targets link in a cycle.

Each floor uses only the floors below it (docs/architecture.md gives the floors and the reason for each
rule). The script reads every #include line of our sources and every link of our CMake targets (from the
CMakeLists, as written: veltrano_add_module, veltrano_add_test, veltrano_add_fuzzer, add_library,
add_executable and target_link_libraries), gives each file and each target the floor of its folder, and
prints one line per offence:

    path:line: include X of floor F from floor G
    path:line: link X of floor F from floor G (target T)
    path:line: cycle: a -> b -> ... -> a

Usage: tools/check_layers.py [--root FOLDER]. Exit 0 when the tree keeps its floors, 1 otherwise.
Only the standard library is used.
"""

import argparse
import os
import re
import sys

# ---------------------------------------------------------------------------------------------------------
# The floor map. Change it here when a module moves.

# Floors, lowest first.
FLOORS = [
    "base",
    "platform",
    "librtpses",
    "common/core",
    "common/application",
    "app/linux/core",
    "programs and rigs",
]

# Base: the operating-system layer rtp_md (with the result-table lookup its own table uses), the
# internal log, the deployment parameters and the thread reaper. Folders or single files.
BASE_PATHS = [
    "librtpses/source/rtp_base/machdep/unix",
    "librtpses/source/rtp_base/result",
    "librtpses/source/vtinternallog",
    "common/core/system/DeploymentParams.h",
    "common/core/system/DeploymentParams.cpp",
    "common/util/threadreaper",
]
# Their targets, where the folder holds other targets too.
BASE_TARGETS = [
    "rtpses_rtp_md",
    "rtpses_rtp_result",
    "rtpses_vtinternallog",
    "veltrano_deployment_params",
    "rtpses_thread_reaper",
]

# Every other folder by its longest matching prefix.
PATH_FLOORS = {
    "platform": "platform",
    "librtpses": "librtpses",
    "common/core": "common/core",
    "common/util": "common/core",
    "common/login": "common/core",
    "common/webapi": "common/core",
    "evtlog": "common/core",
    "common/application": "common/application",
    "common/envchecker": "common/application",
    "app/linux/core": "app/linux/core",
    "app/linux/ui": "app/linux/core",
    # The plug-ins stand beside the product, on the floors below it.
    "vstplugin": "app/linux/core",
    # Programs and rigs: the programs and stand-ins used to run and test the product, the tests with
    # their stand-ins, and the benchmarks.
    "app/linux/rigs": "programs and rigs",
    "tests": "programs and rigs",
    "bench": "programs and rigs",
}

# The trees that are read.
TREES = ["librtpses", "platform", "common", "evtlog", "vstplugin", "app", "tests", "bench"]
SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cc", ".cpp", ".mm")

# ---------------------------------------------------------------------------------------------------------

INCLUDE_LINE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def floor_of_path(rel):
    """The floor of a file or folder given relative to the root; None outside every floor."""
    for base in BASE_PATHS:
        if rel == base or rel.startswith(base + "/"):
            return "base"
    best = None
    for prefix, floor in PATH_FLOORS.items():
        if (rel == prefix or rel.startswith(prefix + "/")) and (best is None or len(prefix) > len(best[0])):
            best = (prefix, floor)
    return best[1] if best else None


def rank(floor):
    return FLOORS.index(floor)


def walk_sources(root):
    for tree in TREES:
        top = os.path.join(root, tree)
        for folder, dirs, files in os.walk(top):
            dirs.sort()
            for name in sorted(files):
                if name.endswith(SOURCE_SUFFIXES) or name == "CMakeLists.txt":
                    yield os.path.relpath(os.path.join(folder, name), root)


class HeaderIndex:
    """Our headers by name, to resolve an include the way the module folders as include paths do."""

    def __init__(self, files):
        self.files = set(files)
        self.by_name = {}
        for rel in files:
            self.by_name.setdefault(os.path.basename(rel), []).append(rel)

    def resolve(self, including, target):
        beside = os.path.normpath(os.path.join(os.path.dirname(including), target))
        if beside in self.files:
            return beside
        if target in self.files:
            return target
        found = [rel for rel in self.by_name.get(os.path.basename(target), []) if rel.endswith("/" + target)
                 or rel == target]
        if not found:
            return None
        # Two headers of one name: the one nearest to the including file.
        return max(found, key=lambda rel: len(os.path.commonpath([rel, including])))


def check_includes(root, files):
    sources = [rel for rel in files if rel.endswith(SOURCE_SUFFIXES)]
    index = HeaderIndex(sources)
    offences = []
    for rel in sources:
        own = floor_of_path(rel)
        if own is None:
            continue
        try:
            with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as text:
                lines = text.readlines()
        except OSError:
            continue
        for number, line in enumerate(lines, 1):
            match = INCLUDE_LINE.match(line)
            if not match:
                continue
            header = index.resolve(rel, match.group(2))
            if header is None:
                continue
            floor = floor_of_path(header)
            if floor is not None and rank(floor) > rank(own):
                offences.append(f"{rel}:{number}: include {match.group(2)} of floor {floor} from floor {own}")
    return offences


# --- CMake ---------------------------------------------------------------------------------------------

COMMAND = re.compile(r"([A-Za-z_][A-Za-z0-9_]*)\s*\(")
KEYWORDS = {"PUBLIC", "PRIVATE", "INTERFACE", "LINK_PUBLIC", "LINK_PRIVATE", "LINK_INTERFACE_LIBRARIES"}


def cmake_commands(text):
    """(name, [(argument, line)], line) for every command of a CMakeLists text."""
    position = 0
    line = 1
    length = len(text)
    while position < length:
        char = text[position]
        if char == "#":
            end = text.find("\n", position)
            position = length if end < 0 else end
            continue
        if char == "\n":
            line += 1
            position += 1
            continue
        match = COMMAND.match(text, position)
        if not match or (position > 0 and (text[position - 1].isalnum() or text[position - 1] == "_")):
            position += 1
            continue
        name = match.group(1).lower()
        start_line = line
        position = match.end()
        depth = 1
        args = []
        word = ""
        word_line = line
        quoted = False
        while position < length and depth > 0:
            char = text[position]
            if quoted:
                if char == '"':
                    quoted = False
                else:
                    word += char
                if char == "\n":
                    line += 1
            elif char == '"':
                quoted = True
                word_line = line
            elif char == "#":
                end = text.find("\n", position)
                position = length if end < 0 else end
                continue
            elif char == "(":
                depth += 1
            elif char == ")":
                depth -= 1
                if depth == 0:
                    break
            elif char.isspace():
                if word:
                    args.append((word, word_line))
                    word = ""
                if char == "\n":
                    line += 1
            else:
                if not word:
                    word_line = line
                word += char
            position += 1
        if word:
            args.append((word, word_line))
        position += 1
        yield name, args, start_line


def named_lists(args, names):
    """The values after each keyword of `names` in a cmake_parse_arguments-style call."""
    result = {}
    current = None
    for word, line in args:
        if word in names:
            current = word
            result.setdefault(current, [])
        elif current is not None:
            result[current].append((word, line))
    return result


class TargetGraph:
    def __init__(self):
        self.floor = {}       # target -> floor
        self.where = {}       # target -> "path:line" of its definition
        self.aliases = {}     # alias -> target
        self.links = []       # (from, to name as written, path, line)

    def define(self, target, alias, floor, rel, line):
        self.floor[target] = floor
        self.where[target] = f"{rel}:{line}"
        if alias:
            self.aliases[alias] = target

    def resolve(self, name):
        name = self.aliases.get(name, name)
        return name if name in self.floor else None

    def edges(self):
        for source, written, rel, line in self.links:
            target = self.resolve(written)
            if target is not None and source in self.floor:
                yield source, target, rel, line


def read_targets(root, files):
    graph = TargetGraph()
    for rel in files:
        if os.path.basename(rel) != "CMakeLists.txt":
            continue
        folder = os.path.dirname(rel)
        floor = floor_of_path(folder)
        if floor is None:
            continue
        with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as text:
            commands = list(cmake_commands(text.read()))
        for name, args, line in commands:
            words = [word for word, _ in args]
            if name == "veltrano_add_module":
                lists = named_lists(args, {"NAME", "TARGET", "SOURCES", "PUBLIC_LIBS", "PRIVATE_LIBS",
                                           "INCLUDES"})
                module = lists.get("NAME", [("", line)])[0][0]
                target = lists["TARGET"][0][0] if lists.get("TARGET") else "rtpses_" + module
                graph.define(target, "veltrano::" + module, floor, rel, line)
                for word, word_line in lists.get("PUBLIC_LIBS", []) + lists.get("PRIVATE_LIBS", []):
                    graph.links.append((target, word, rel, word_line))
            elif name in ("veltrano_add_test", "veltrano_add_fuzzer"):
                lists = named_lists(args, {"NAME", "SOURCES", "LIBS", "LABELS", "TIMEOUT", "RESOURCE_LOCK"})
                target = lists.get("NAME", [("", line)])[0][0]
                graph.define(target, None, floor, rel, line)
                for word, word_line in lists.get("LIBS", []):
                    graph.links.append((target, word, rel, word_line))
            elif name in ("add_library", "add_executable") and words:
                if len(words) >= 3 and words[1] == "ALIAS":
                    graph.aliases[words[0]] = words[2]
                elif words[1:2] != ["IMPORTED"] and "IMPORTED" not in words:
                    graph.define(words[0], None, floor, rel, line)
            elif name == "target_link_libraries" and words:
                for word, word_line in args[1:]:
                    if word not in KEYWORDS and not word.startswith("$<") and not word.startswith("-"):
                        graph.links.append((words[0], word, rel, word_line))
    # A base target keeps its floor wherever its folder stands.
    for target in BASE_TARGETS:
        if target in graph.floor:
            graph.floor[target] = "base"
    return graph


def check_links(graph):
    offences = []
    for source, target, rel, line in graph.edges():
        own, floor = graph.floor[source], graph.floor[target]
        if rank(floor) > rank(own):
            offences.append(f"{rel}:{line}: link {target} of floor {floor} from floor {own} (target {source})")
    return offences


def check_cycles(graph):
    """Every strongly connected set of targets, as one cycle through it (Tarjan, without recursion)."""
    successors = {}
    edge_at = {}
    for source, target, rel, line in graph.edges():
        successors.setdefault(source, []).append(target)
        edge_at.setdefault((source, target), f"{rel}:{line}")
    index = {}
    low = {}
    stack = []
    on_stack = set()
    components = []
    counter = 0
    for start in sorted(graph.floor):
        if start in index:
            continue
        work = [(start, iter(sorted(set(successors.get(start, [])))))]
        index[start] = low[start] = counter
        counter += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, children = work[-1]
            advanced = False
            for child in children:
                if child not in index:
                    index[child] = low[child] = counter
                    counter += 1
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(sorted(set(successors.get(child, []))))))
                    advanced = True
                    break
                if child in on_stack:
                    low[node] = min(low[node], index[child])
            if advanced:
                continue
            work.pop()
            if work:
                parent = work[-1][0]
                low[parent] = min(low[parent], low[node])
            if low[node] == index[node]:
                component = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    component.append(member)
                    if member == node:
                        break
                if len(component) > 1 or node in successors.get(node, []):
                    components.append(sorted(component))
    offences = []
    for component in components:
        members = set(component)
        # One closed path through the set, from its first target.
        path = [component[0]]
        seen = {component[0]}
        while True:
            following = sorted(t for t in set(successors.get(path[-1], [])) if t in members)
            fresh = [t for t in following if t not in seen]
            if fresh:
                path.append(fresh[0])
                seen.add(fresh[0])
                continue
            back = [t for t in following if t in path]
            path.append(back[0] if back else path[0])
            break
        first = path.index(path[-1])
        loop = path[first:]
        line = f"{edge_at[(loop[0], loop[1])]}: cycle: {' -> '.join(loop)}"
        if len(loop) - 1 < len(members):
            line += f" (the cycle binds {len(members)} targets: {', '.join(component)})"
        offences.append(line)
    return offences


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default=os.path.normpath(os.path.join(os.path.dirname(__file__), "..")))
    options = parser.parse_args(argv)
    root = os.path.abspath(options.root)
    files = list(walk_sources(root))
    graph = read_targets(root, files)
    offences = check_includes(root, files) + check_links(graph) + check_cycles(graph)
    for line in offences:
        print(line)
    if offences:
        print(f"check_layers: {len(offences)} offence(s) against the floors", file=sys.stderr)
        return 1
    print(f"check_layers: {len(files)} files and {len(graph.floor)} targets keep their floors")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

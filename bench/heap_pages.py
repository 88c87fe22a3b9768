# SPDX-FileCopyrightText: 2026 Quorvel developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# What the heap of a running process holds, for each glibc malloc arena: the blocks still in
# use and the pages they lie on, against the free blocks the threads' caches keep. Freed memory
# goes back to the system (malloc_trim) only in whole pages with no block in use, so "pages
# with live blocks" is what the heap costs at best. Run by gdb on a stopped process, with
# glibc's debugging symbols (libc6-dbg):
#   gdb -p PID -batch -x bench/heap_pages.py
import gdb

inferior = gdb.selected_inferior()
PAGE = 4096
HEAP_MAX = 64 << 20  # the size and alignment of a heap of an arena other than the main one


def word(address):
    return int.from_bytes(inferior.read_memory(address, 8).tobytes(), "little")


# Blocks in a thread's cache are free, though the arena counts them as in use.
cached = set()
for thread in inferior.threads():
    thread.switch()
    try:
        cache = gdb.parse_and_eval("tcache")
    except gdb.error:
        continue
    if int(cache) == 0:
        continue
    for i in range(int(gdb.parse_and_eval("mp_.tcache_bins"))):
        entry = int(cache["entries"][i])
        for _ in range(int(gdb.parse_and_eval("mp_.tcache_count"))):
            if not entry:
                break
            cached.add(entry - 16)
            entry = (entry >> 12) ^ word(entry)  # pointers are stored mangled

main = int(gdb.parse_and_eval("&main_arena"))
state_size = int(gdb.parse_and_eval("sizeof(struct malloc_state)"))
arena = main
totals = [0, 0, 0]
while True:
    arena_value = gdb.parse_and_eval("(struct malloc_state *) %d" % arena)
    top = int(arena_value["top"])
    if arena == main:
        start, name = int(gdb.parse_and_eval("mp_.sbrk_base")), "main arena"
    else:
        start, name = (arena + state_size + 15) & ~15, "arena at %#x" % (arena & ~(HEAP_MAX - 1))
    chunks = []
    chunk = start
    while chunk < top:
        size = word(chunk + 8) & ~7
        if size == 0:
            break
        chunks.append((chunk, size))
        chunk += size
    live = cached_bytes = 0
    held = set()
    for i, (chunk, size) in enumerate(chunks):
        following = chunks[i + 1][0] if i + 1 < len(chunks) else top
        if not word(following + 8) & 1:
            continue  # free
        if chunk in cached:
            cached_bytes += size
            continue
        live += size
        held.update(range(chunk // PAGE, (chunk + size - 1) // PAGE + 1))
    pages = len(held) * PAGE
    totals = [totals[0] + live, totals[1] + pages, totals[2] + cached_bytes]
    if live > 64 << 10 or arena == main:
        print("  %-28s %7.0f KB live blocks on %7.0f KB of pages; %5.0f KB free in the threads' caches"
              % (name, live / 1024, pages / 1024, cached_bytes / 1024))
    arena = int(arena_value["next"])
    if arena == main:
        break
print("  %-28s %7.0f KB live blocks on %7.0f KB of pages; %5.0f KB free in the threads' caches"
      % ("all arenas", totals[0] / 1024, totals[1] / 1024, totals[2] / 1024))

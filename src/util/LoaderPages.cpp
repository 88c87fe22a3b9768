// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "util/LoaderPages.h"

#include <elf.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace util {

namespace {

struct Walk {
    std::uintptr_t pageSize = 4096;
    std::size_t bytes = 0;
};

// A table's address from the dynamic section: glibc relocates some entries in place and leaves
// others as offsets from the load address, so an address below it is taken as an offset.
std::uintptr_t tableAddress(const dl_phdr_info& info, ElfW(Addr) value)
{
    return value < info.dlpi_addr ? info.dlpi_addr + value : value;
}

// True when [start, end) lies inside one read-only segment of the object loaded from the file.
bool inReadOnlySegment(const dl_phdr_info& info, std::uintptr_t start, std::uintptr_t end)
{
    for (int i = 0; i < info.dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info.dlpi_phdr[i];
        if (segment.p_type != PT_LOAD || (segment.p_flags & PF_W))
            continue;
        const std::uintptr_t first = info.dlpi_addr + segment.p_vaddr;
        if (start >= first && end <= first + segment.p_filesz)
            return true;
    }
    return false;
}

void drop(const dl_phdr_info& info, Walk& walk, ElfW(Addr) address, ElfW(Xword) size)
{
    if (address == 0 || size == 0)
        return;
    const std::uintptr_t start = tableAddress(info, address);
    const std::uintptr_t end = start + size;
    if (!inReadOnlySegment(info, start, end))
        return;
    walk.bytes += size;
    // Whole pages only: the pages at either end also hold tables the loader keeps using.
    const std::uintptr_t first = (start + walk.pageSize - 1) & ~(walk.pageSize - 1);
    const std::uintptr_t last = end & ~(walk.pageSize - 1);
    if (last > first)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

int visit(dl_phdr_info* info, size_t, void* data)
{
    auto& walk = *static_cast<Walk*>(data);
    // The main program and the loader itself have no file name here; the program's tables
    // are small, and the loader's are needed for nothing else.
    if (!info->dlpi_name || !info->dlpi_name[0])
        return 0;
    const ElfW(Dyn)* dynamic = nullptr;
    for (int i = 0; i < info->dlpi_phnum; ++i)
        if (info->dlpi_phdr[i].p_type == PT_DYNAMIC)
            dynamic = reinterpret_cast<const ElfW(Dyn)*>(info->dlpi_addr +
                                                         info->dlpi_phdr[i].p_vaddr);
    if (!dynamic)
        return 0;
    ElfW(Addr) rela = 0, jmprel = 0;
    ElfW(Xword) relaSize = 0, jmprelSize = 0;
    bool textRelocations = false;
    for (const ElfW(Dyn)* entry = dynamic; entry->d_tag != DT_NULL; ++entry) {
        switch (entry->d_tag) {
        case DT_RELA: rela = entry->d_un.d_ptr; break;
        case DT_RELASZ: relaSize = entry->d_un.d_val; break;
        case DT_JMPREL: jmprel = entry->d_un.d_ptr; break;
        case DT_PLTRELSZ: jmprelSize = entry->d_un.d_val; break;
        case DT_TEXTREL: textRelocations = true; break;
        case DT_FLAGS: textRelocations = textRelocations || (entry->d_un.d_val & DF_TEXTREL); break;
        default: break;
        }
    }
    // The loader wrote into the read-only segments of such a library: private copies, which
    // dropping would undo.
    if (textRelocations)
        return 0;
    drop(*info, walk, rela, relaSize);
    drop(*info, walk, jmprel, jmprelSize);
    return 0;
}

} // namespace

std::size_t dropRelocationTables()
{
    Walk walk;
    if (const long size = sysconf(_SC_PAGESIZE); size > 0)
        walk.pageSize = static_cast<std::uintptr_t>(size);
    dl_iterate_phdr(visit, &walk);
    return walk.bytes;
}

} // namespace util

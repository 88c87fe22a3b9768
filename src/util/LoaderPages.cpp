// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "util/LoaderPages.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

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
            dynamic =
                reinterpret_cast<const ElfW(Dyn)*>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
    if (!dynamic)
        return 0;
    ElfW(Addr) rela = 0, jmprel = 0;
    ElfW(Xword) relaSize = 0, jmprelSize = 0;
    bool textRelocations = false;
    for (const ElfW(Dyn)* entry = dynamic; entry->d_tag != DT_NULL; ++entry) {
        switch (entry->d_tag) {
        case DT_RELA:
            rela = entry->d_un.d_ptr;
            break;
        case DT_RELASZ:
            relaSize = entry->d_un.d_val;
            break;
        case DT_JMPREL:
            jmprel = entry->d_un.d_ptr;
            break;
        case DT_PLTRELSZ:
            jmprelSize = entry->d_un.d_val;
            break;
        case DT_TEXTREL:
            textRelocations = true;
            break;
        case DT_FLAGS:
            textRelocations = textRelocations || (entry->d_un.d_val & DF_TEXTREL);
            break;
        default:
            break;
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

std::uintptr_t pageSize()
{
    const long size = sysconf(_SC_PAGESIZE);
    return size > 0 ? static_cast<std::uintptr_t>(size) : 4096;
}

// A read-only mapping of a file that holds no private copy of a page.
struct FileMapping {
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    std::vector<bool> resident; // by page, when remembered
};

std::vector<FileMapping> cleanFileMappings()
{
    std::vector<FileMapping> mappings;
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return mappings;
    bool candidate = false;
    FileMapping current;
    const QList<QByteArray> lines = smaps.readAll().split('\n');
    for (const QByteArray& line : lines) {
        // A mapping's header: "start-end perms offset dev inode path"; its fields follow.
        const qsizetype space = line.indexOf(' ');
        const qsizetype dash = line.indexOf('-');
        if (dash > 0 && space > dash && !line.endsWith(" kB")) {
            bool okStart = false;
            bool okEnd = false;
            current.start = line.left(dash).toULongLong(&okStart, 16);
            current.end = line.mid(dash + 1, space - dash - 1).toULongLong(&okEnd, 16);
            candidate = okStart && okEnd && current.end > current.start &&
                        line.mid(space + 1, 4).indexOf('w') < 0 && line.indexOf(" /") > 0;
        } else if (candidate && line.startsWith("Anonymous:")) {
            if (line.mid(10).trimmed() == "0 kB")
                mappings.push_back(current);
            candidate = false;
        }
    }
    return mappings;
}

// Which pages of the mapping are resident (in this process's page tables).
std::vector<bool> residentPages(int pagemap, const FileMapping& mapping, std::uintptr_t page)
{
    const std::uintptr_t count = (mapping.end - mapping.start) / page;
    std::vector<bool> resident(count, false);
    std::vector<quint64> entries(count);
    const auto bytes = static_cast<ssize_t>(count * sizeof(quint64));
    if (pread(pagemap, entries.data(), bytes, off_t(mapping.start / page * sizeof(quint64))) !=
        bytes)
        return {};
    for (std::uintptr_t i = 0; i < count; ++i)
        resident[i] = (entries[i] >> 63) & 1;
    return resident;
}

std::vector<FileMapping>& remembered()
{
    static std::vector<FileMapping> mappings;
    return mappings;
}

bool rememberedOnce = false;

} // namespace

void rememberResidentFilePages()
{
    const std::uintptr_t page = pageSize();
    const int pagemap = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    if (pagemap < 0)
        return;
    std::vector<FileMapping> mappings = cleanFileMappings();
    for (FileMapping& mapping : mappings)
        mapping.resident = residentPages(pagemap, mapping, page);
    close(pagemap);
    remembered() = std::move(mappings);
    rememberedOnce = true;
}

std::size_t dropFilePagesAddedSinceRemembered()
{
    if (!rememberedOnce)
        return 0;
    const std::uintptr_t page = pageSize();
    const int pagemap = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    if (pagemap < 0)
        return 0;
    const std::vector<FileMapping>& before = remembered();
    std::size_t dropped = 0;
    const auto dropRun = [&](std::uintptr_t from, std::uintptr_t to) {
        if (to > from && madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED) == 0)
            dropped += to - from;
    };
    for (const FileMapping& mapping : cleanFileMappings()) {
        const std::vector<bool> now = residentPages(pagemap, mapping, page);
        // The same mapping as then, or one made since (all of its pages are new).
        const FileMapping* then = nullptr;
        for (const FileMapping& old : before)
            if (old.start == mapping.start && old.end == mapping.end)
                then = &old;
        if (then && then->resident.size() != now.size())
            continue;
        std::uintptr_t runStart = 0;
        bool inRun = false;
        for (std::size_t i = 0; i <= now.size(); ++i) {
            const bool added = i < now.size() && now[i] && !(then && then->resident[i]);
            const std::uintptr_t address = mapping.start + i * page;
            if (added && !inRun) {
                runStart = address;
                inRun = true;
            } else if (!added && inRun) {
                dropRun(runStart, address);
                inRun = false;
            }
        }
    }
    close(pagemap);
    return dropped;
}

std::size_t dropRelocationTables()
{
    Walk walk;
    walk.pageSize = pageSize();
    dl_iterate_phdr(visit, &walk);
    return walk.bytes;
}

} // namespace util

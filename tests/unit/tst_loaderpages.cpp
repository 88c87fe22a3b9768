// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// The loader's relocation tables leave the resident set and read back unchanged, and the
// process goes on loading and binding libraries afterwards. Qt Core's table is found from its
// file's section headers, apart from the loader's view that the code under test walks.
// Pages of files read since the working set was remembered leave it again, the remembered ones
// stay, and a read-only mapping holding written pages (as the loader leaves relocated data)
// keeps what was written.

#include "util/LoaderPages.h"

#include <QFile>
#include <QLibraryInfo>
#include <QPluginLoader>
#include <QString>
#include <QTemporaryFile>
#include <QtTest>

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

namespace {

struct Table {
    const unsigned char* start = nullptr;
    std::size_t size = 0;
};

// Qt Core's .rela.dyn where it lies in this process.
Table qtCoreRelocations()
{
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&qVersion), &info) || !info.dli_fname)
        return {};
    QFile file(QString::fromLocal8Bit(info.dli_fname));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray elf = file.readAll();
    if (elf.size() < qsizetype(sizeof(Elf64_Ehdr)))
        return {};
    Elf64_Ehdr header;
    std::memcpy(&header, elf.constData(), sizeof header);
    const auto section = [&](int i) {
        Elf64_Shdr s;
        std::memcpy(&s, elf.constData() + header.e_shoff + i * sizeof(Elf64_Shdr), sizeof s);
        return s;
    };
    const Elf64_Shdr names = section(header.e_shstrndx);
    for (int i = 0; i < header.e_shnum; ++i) {
        const Elf64_Shdr s = section(i);
        if (std::strcmp(elf.constData() + names.sh_offset + s.sh_name, ".rela.dyn") == 0)
            return {static_cast<const unsigned char*>(info.dli_fbase) + s.sh_addr, s.sh_size};
    }
    return {};
}

const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));

// Whether the page at this address is resident, by /proc/self/pagemap.
bool resident(const void* address)
{
    const int fd = open("/proc/self/pagemap", O_RDONLY);
    quint64 entry = 0;
    const auto index = reinterpret_cast<std::uintptr_t>(address) / page;
    const bool read = fd >= 0 && pread(fd, &entry, sizeof entry, off_t(index * sizeof entry)) ==
                                     ssize_t(sizeof entry);
    if (fd >= 0)
        close(fd);
    return read && ((entry >> 63) & 1);
}

// How many of the whole pages inside the table are resident.
int residentPages(const Table& table, int* wholePages)
{
    const auto begin = reinterpret_cast<std::uintptr_t>(table.start);
    const std::uintptr_t first = (begin + page - 1) / page;
    const std::uintptr_t last = (begin + table.size) / page;
    *wholePages = int(last - first);
    int count = 0;
    for (std::uintptr_t p = first; p < last; ++p)
        count += resident(reinterpret_cast<const void*>(p * page));
    return count;
}

// A file of this many pages, page i filled with the byte '0' + i.
bool makeFile(QTemporaryFile& file, int pages)
{
    if (!file.open())
        return false;
    for (int i = 0; i < pages; ++i)
        file.write(QByteArray(qsizetype(page), char('0' + i)));
    return file.flush();
}

unsigned char* mapFile(QTemporaryFile& file, int pages, int protection)
{
    void* at = mmap(nullptr, pages * page, protection, MAP_PRIVATE, file.handle(), 0);
    return at == MAP_FAILED ? nullptr : static_cast<unsigned char*>(at);
}

// Reads the page, as a use of it would.
unsigned char touch(const unsigned char* pages, int i)
{
    return *static_cast<const volatile unsigned char*>(pages + i * page);
}

quint64 checksum(const Table& table)
{
    quint64 sum = 1469598103934665603ull;
    for (std::size_t i = 0; i < table.size; ++i)
        sum = (sum ^ table.start[i]) * 1099511628211ull;
    return sum;
}

} // namespace

class TestLoaderPages : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void tablesLeaveTheResidentSetUnchanged()
    {
        const Table table = qtCoreRelocations();
        QVERIFY2(table.start && table.size > 0, "no .rela.dyn in Qt Core");
        const quint64 before = checksum(table); // and resident, having been read
        int pages = 0;
        const int resident = residentPages(table, &pages);
        QVERIFY(pages > 4);
        QCOMPARE(resident, pages);

        QVERIFY(util::dropRelocationTables() >= table.size);
        QCOMPARE(residentPages(table, &pages), 0);
        QCOMPARE(checksum(table), before);

        // A plugin loaded afterwards binds against the libraries whose tables went.
        QPluginLoader plugin(QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                             QStringLiteral("/imageformats/libqico.so"));
        QVERIFY2(plugin.load(), qPrintable(plugin.errorString()));
        QVERIFY(plugin.instance());
        QCOMPARE(QString::number(42).toInt(), 42);
    }

    void pagesAddedSinceRememberedLeave()
    {
        const int pages = 64;
        QTemporaryFile earlierFile, laterFile, writtenFile;
        QVERIFY(makeFile(earlierFile, pages) && makeFile(laterFile, pages) &&
                makeFile(writtenFile, pages));
        // Mapped before: its first quarter in use then.
        unsigned char* earlier = mapFile(earlierFile, pages, PROT_READ);
        // Written, then made read-only, as the loader leaves relocated data.
        unsigned char* written = mapFile(writtenFile, pages, PROT_READ | PROT_WRITE);
        QVERIFY(earlier && written);
        for (int i = 0; i < pages / 4; ++i)
            QCOMPARE(touch(earlier, i), '0' + i);
        // The kernel maps a touched page's resident neighbours with it, 64 KiB at a time.
        QList<bool> residentThen;
        for (int i = 0; i < pages; ++i)
            residentThen.append(resident(earlier + i * page));
        QVERIFY(residentThen.count(false) >= pages / 2);
        util::rememberResidentFilePages();

        for (int i = 0; i < pages; ++i)
            QCOMPARE(touch(earlier, i), '0' + i);
        unsigned char* later = mapFile(laterFile, pages, PROT_READ);
        QVERIFY(later);
        for (int i = 0; i < pages; ++i) {
            QCOMPARE(touch(later, i), '0' + i);
            written[i * page] = 'A' + i;
        }
        QCOMPARE(mprotect(written, pages * page, PROT_READ), 0);

        QVERIFY(util::dropFilePagesAddedSinceRemembered() >=
                std::size_t(pages + pages - residentThen.count(true)) * page);
        for (int i = 0; i < pages; ++i) {
            QCOMPARE(resident(earlier + i * page), residentThen[i]);
            QVERIFY(!resident(later + i * page));
            QVERIFY(resident(written + i * page));
        }
        for (int i = 0; i < pages; ++i) {
            QCOMPARE(touch(earlier, i), '0' + i);
            QCOMPARE(touch(later, i), '0' + i);
            QCOMPARE(touch(written, i), 'A' + i);
        }
        munmap(earlier, pages * page);
        munmap(later, pages * page);
        munmap(written, pages * page);
    }
};

QTEST_GUILESS_MAIN(TestLoaderPages)
#include "tst_loaderpages.moc"

// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// The loader's relocation tables leave the resident set and read back unchanged, and the
// process goes on loading and binding libraries afterwards. Qt Core's table is found from its
// file's section headers, apart from the loader's view that the code under test walks.

#include "util/LoaderPages.h"

#include <QFile>
#include <QLibraryInfo>
#include <QPluginLoader>
#include <QString>
#include <QtTest>

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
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

// How many of the whole pages inside the table are resident, by /proc/self/pagemap.
int residentPages(const Table& table, int* wholePages)
{
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<std::uintptr_t>(table.start);
    const std::uintptr_t first = (begin + page - 1) / page;
    const std::uintptr_t last = (begin + table.size) / page;
    *wholePages = int(last - first);
    const int fd = open("/proc/self/pagemap", O_RDONLY);
    if (fd < 0)
        return -1;
    int resident = 0;
    for (std::uintptr_t p = first; p < last; ++p) {
        quint64 entry = 0;
        if (pread(fd, &entry, sizeof entry, off_t(p * sizeof entry)) != sizeof entry) {
            close(fd);
            return -1;
        }
        resident += (entry >> 63) & 1;
    }
    close(fd);
    return resident;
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
};

QTEST_GUILESS_MAIN(TestLoaderPages)
#include "tst_loaderpages.moc"

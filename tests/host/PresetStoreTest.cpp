#include "host/PresetStore.h"
#include "tests/support/FullDisk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

class PresetStoreTest : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test runs against a path in
    // a missing directory.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString file() const { return dir.filePath(QStringLiteral("filtros-salvos.json")); }
    // WriteOnly truncates, so the bytes replace whatever the file held. The ASSERT leaves this
    // helper and not the calling test.
    void writeRaw(const QByteArray& bytes) const {
        QFile f(file());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // A file that can't be opened reads as empty bytes, which the comparisons with non-empty
    // content turn into a failure.
    QByteArray readRaw() const {
        QFile f(file());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The controls mix a bool and a string, so both kinds of value go through the file. The
    // argument reaches the options alone, so the controls of two samples are equal whatever it is.
    static Preset sample(const QString& filial) {
        Preset p;
        p.options = {QStringLiteral("stFilial=") + filial, QStringLiteral("stConcluida=S")};
        p.controls.insert(QStringLiteral("rbtFLista"), true);
        p.controls.insert(QStringLiteral("depDataIni"), QStringLiteral("01/02/2024"));
        return p;
    }

    // GoogleTest builds a new fixture for each test, so a test starts without a preset file and
    // the directory goes away with the fixture.
    QTemporaryDir dir;
};

}  // namespace

TEST_F(PresetStoreTest, ASavedPresetReadsBackThroughANewStore) {
    // The store is a temporary that is gone at the end of the statement, so what is read later
    // must come from the file. The quotes in the value also have to survive JSON escaping.
    PresetStore(QStringLiteral("KPU51210"), file()).save(QStringLiteral("Sul"), sample(QStringLiteral("[\"0001\"]")));
    PresetStore(QStringLiteral("KPU51210"), file()).save(QStringLiteral("apagar"), sample(QStringLiteral("T")));
    PresetStore(QStringLiteral("OUTRA"), file()).save(QStringLiteral("Sul"), sample(QStringLiteral("x")));

    PresetStore reader(QStringLiteral("KPU51210"), file());
    // Sul was saved first and 'S' has a lower code than 'a', so neither the order of saving nor a
    // plain comparison of codes gives this list; case must be ignored.
    EXPECT_EQ(reader.names(), (QStringList{QStringLiteral("apagar"), QStringLiteral("Sul")}));
    const Preset p = reader.preset(QStringLiteral("Sul"));
    EXPECT_EQ(p.options, sample(QStringLiteral("[\"0001\"]")).options);
    EXPECT_EQ(p.controls, sample(QString()).controls);

    reader.remove(QStringLiteral("apagar"));
    EXPECT_EQ(PresetStore(QStringLiteral("KPU51210"), file()).names(), QStringList{QStringLiteral("Sul")});
    EXPECT_EQ(PresetStore(QStringLiteral("OUTRA"), file()).names(), QStringList{QStringLiteral("Sul")})
        << "other screens' presets are kept";
    EXPECT_THROW(reader.remove(QStringLiteral("apagar")), std::runtime_error);
    EXPECT_THROW(reader.preset(QStringLiteral("nenhum")), std::runtime_error);
    // Starting without a file and asking for unknown names are not damage: nothing is reported and
    // no copy is set aside.
    EXPECT_TRUE(reader.problems().isEmpty());
    EXPECT_FALSE(QFile::exists(file() + QStringLiteral(".damaged")));
}

TEST_F(PresetStoreTest, ADamagedOrForeignFileIsSetAsideAndReported) {
    // Three ways to be unusable: JSON that doesn't parse, JSON whose root is a list, and an object
    // without the format mark.
    const QByteArray cases[] = {
        "{\"formato\": \"filtros-salvos/1\", \"telas\": {",  // cut short
        "[1, 2, 3]",
        "{\"outro\": \"programa\"}",
    };
    int n = 0;
    for (const QByteArray& bytes : cases) {
        writeRaw(bytes);
        PresetStore store(QStringLiteral("KPU51210"), file());
        EXPECT_TRUE(store.names().isEmpty());
        ASSERT_EQ(store.problems().size(), 1) << bytes.toStdString();
        // Earlier copies stay in place, so the name must move on: the three passes expect
        // .damaged, .damaged-2 and .damaged-3.
        const QString aside =
            n == 0 ? file() + QStringLiteral(".damaged") : file() + QStringLiteral(".damaged-%1").arg(n + 1);
        EXPECT_TRUE(store.problems()[0].contains(aside)) << store.problems()[0].toStdString();
        QFile kept(aside);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly)) << "the damaged file must be kept aside";
        EXPECT_EQ(kept.readAll(), bytes);
        ++n;
    }
    // The last damaged file has been moved away, so this save starts afresh and its preset is the
    // one name found.
    PresetStore store(QStringLiteral("KPU51210"), file());
    store.save(QStringLiteral("novo"), sample(QStringLiteral("T")));
    EXPECT_EQ(PresetStore(QStringLiteral("KPU51210"), file()).names(), QStringList{QStringLiteral("novo")});
}

TEST_F(PresetStoreTest, ADamagedEntryIsSkippedReportedAndKept) {
    // One entry is usable, one has a string where the options list belongs, and one is a number:
    // one name and two problems.
    writeRaw(R"({"formato": "filtros-salvos/1", "telas": {"KPU51210": {
        "bom": {"opcoes": ["stFilial=T"], "controles": {}},
        "ruim": {"opcoes": "stFilial=T"},
        "pior": 7}}})");
    PresetStore store(QStringLiteral("KPU51210"), file());
    EXPECT_EQ(store.names(), QStringList{QStringLiteral("bom")});
    EXPECT_EQ(store.problems().size(), 2);
    EXPECT_THROW(store.preset(QStringLiteral("ruim")), std::runtime_error);

    // Saving rewrites the shared file. If it dropped the entries it couldn't read, the count of
    // problems would fall from two to zero.
    store.save(QStringLiteral("outro"), sample(QStringLiteral("T")));
    EXPECT_EQ(store.names(), (QStringList{QStringLiteral("bom"), QStringLiteral("outro")}));
    EXPECT_EQ(store.problems().size(), 2) << "the unreadable entries are still in the file";
}

TEST_F(PresetStoreTest, AScreenEntryOfTheWrongKindIsReportedAndKept) {
    // A list stands where the screen's group of presets belongs, next to a sound group for another
    // screen, so the damage must stay confined to KPU51210.
    const QByteArray bytes = R"({"formato": "filtros-salvos/1", "telas": {"KPU51210": ["nao", "sou", "um grupo"],
        "OUTRA": {"bom": {"opcoes": ["stFilial=T"], "controles": {}}}}})";
    writeRaw(bytes);
    PresetStore store(QStringLiteral("KPU51210"), file());
    EXPECT_TRUE(store.names().isEmpty());
    ASSERT_EQ(store.problems().size(), 1);
    EXPECT_TRUE(store.problems()[0].contains(QStringLiteral("\"KPU51210\"")) &&
                store.problems()[0].contains(QStringLiteral("uma lista")))
        << store.problems()[0].toStdString();
    EXPECT_THROW(store.save(QStringLiteral("novo"), sample(QStringLiteral("T"))), std::runtime_error)
        << "saving must not replace the damaged entry";
    // An unreadable group is not an empty one: names gives an empty list, but a question about a
    // single preset throws and doesn't answer no.
    EXPECT_THROW(store.contains(QStringLiteral("novo")), std::runtime_error);
    EXPECT_THROW(store.remove(QStringLiteral("novo")), std::runtime_error);
    EXPECT_EQ(readRaw(), bytes) << "the file is left as it was";

    // Another screen still saves, and the damaged entry stays in the file.
    PresetStore(QStringLiteral("OUTRA"), file()).save(QStringLiteral("mais um"), sample(QStringLiteral("T")));
    EXPECT_EQ(PresetStore(QStringLiteral("OUTRA"), file()).names(), (QStringList{"bom", "mais um"}));
    // The other screen's save has rewritten the file, so the kept entry is compared as a parsed
    // value and not byte by byte.
    const QJsonValue kept =
        QJsonDocument::fromJson(readRaw()).object().value(QStringLiteral("telas")).toObject().value("KPU51210");
    EXPECT_EQ(kept, QJsonValue(QJsonArray{"nao", "sou", "um grupo"}));
}

// The file is refused unread above its limit, and a save that would pass
// the limit is refused before it writes.
TEST_F(PresetStoreTest, AFileOverTheSizeLimitIsRefusedAndLeftAsItIs) {
    const QByteArray entry = R"({"formato": "filtros-salvos/1", "telas": {"KPU51210": {"bom": {"opcoes": []}}}})";
    // JSON allows white space after the root value, so the padding changes the size and not the
    // content. The size asked for must not be below that of the entry.
    const auto padded = [&entry](qint64 size) { return entry + QByteArray(size - entry.size(), ' '); };

    writeRaw(padded(PresetStore::kMaxFileBytes));
    EXPECT_EQ(PresetStore(QStringLiteral("KPU51210"), file()).names(), QStringList{QStringLiteral("bom")})
        << "a file at the limit is read";

    writeRaw(padded(PresetStore::kMaxFileBytes + 1));
    PresetStore store(QStringLiteral("KPU51210"), file());
    // The exception is caught by hand because its text matters: it must name the file and give the
    // limit with a decimal comma.
    try {
        store.names();
        ADD_FAILURE() << "a file over the limit must not be read";
    } catch (const std::runtime_error& e) {
        const QString text = QString::fromUtf8(e.what());
        EXPECT_TRUE(text.contains(file()) && text.contains(QStringLiteral("16,0 MB"))) << e.what();
    }
    EXPECT_THROW(store.save(QStringLiteral("novo"), sample(QStringLiteral("T"))), std::runtime_error);
    EXPECT_EQ(QFileInfo(file()).size(), PresetStore::kMaxFileBytes + 1) << "nothing is written";
    // An exact listing rules out a copy set aside as well as a leftover temporary file.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("filtros-salvos.json")})
        << "nothing is renamed";

    // Near the limit, a save that would pass it is refused.
    writeRaw(entry);
    // The store that refused the oversized file is used again, now over a small one. The single
    // option is already longer than the limit before any JSON is put around it.
    Preset large = sample(QStringLiteral("T"));
    large.options << QStringLiteral("stProcesso=") + QString(PresetStore::kMaxFileBytes, QLatin1Char('x'));
    EXPECT_THROW(store.save(QStringLiteral("grande"), large), std::runtime_error);
    EXPECT_EQ(readRaw(), entry);
}

// A save that meets a full disk fails with the system's reason, and every
// preset saved before is still there.
TEST_F(PresetStoreTest, AFullDiskKeepsTheSavedPresets) {
    // One page left free takes the lock but not the data. A small save stays
    // in a write buffer until the commit: the case where trusting
    // QSaveFile::commit() empties the file.
    const struct {
        FullDiskKind kind;
        long bytes;
        long leftFree;
        int presetBytes;
        const char* reason;
    } cases[] = {
        {FullDiskKind::FileSizeLimit, 8192, 0, 20000, "Arquivo grande demais"},
        {FullDiskKind::SmallTmpfs, 64 * 1024, 0, 100, "Não há espaço no dispositivo"},
        {FullDiskKind::SmallTmpfs, 64 * 1024, 4096, 100, "Não há espaço no dispositivo"},
        {FullDiskKind::SmallTmpfs, 64 * 1024, 4096, 20000, "Não há espaço no dispositivo"},
    };
    for (const auto& c : cases) {
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QString path = folder.filePath(QStringLiteral("filtros-salvos.json"));
        Preset added = sample(QStringLiteral("T"));
        added.options << QStringLiteral("stProcesso=") + QString(c.presetBytes, QLatin1Char('7'));
        const FullDiskOutcome outcome = runOnFullDisk(
            c.kind, folder.path(), c.bytes,
            [&] {
                PresetStore store(QStringLiteral("KPU51210"), path);
                for (const char* name : {"Norte", "Sul", "Leste"})
                    store.save(QString::fromUtf8(name), sample(QString::fromUtf8(name)));
            },
            [&] {
                PresetStore store(QStringLiteral("KPU51210"), path);
                try {
                    store.save(QStringLiteral("Oeste"), added);
                    std::fprintf(stderr, "the save was reported as done\n");
                    return 1;
                } catch (const std::runtime_error& e) {
                    if (!QString::fromUtf8(e.what()).contains(QString::fromUtf8(c.reason))) {
                        std::fprintf(stderr, "message: %s\n", e.what());
                        return 2;
                    }
                }
                const QStringList names = PresetStore(QStringLiteral("KPU51210"), path).names();
                if (names != QStringList{"Leste", "Norte", "Sul"}) {
                    std::fprintf(stderr, "presets now: %s\n", qPrintable(names.join(',')));
                    return 3;
                }
                return 0;
            },
            c.leftFree);
        if (skippedHere(outcome, c.kind))
            continue;
        EXPECT_EQ(outcome.exitCode, 0) << fullDiskKindName(c.kind) << ", " << c.leftFree << " bytes free, a save of "
                                       << c.presetBytes << " bytes";
    }
}

// Hosts saving at once, each in a process of its own: every save is kept.
TEST_F(PresetStoreTest, ProcessesSavingAtOnceLoseNoPreset) {
    for (const int processes : {2, 4}) {
        QFile::remove(file());
        const int saves = 60 / processes;
        std::vector<pid_t> children;
        for (int p = 0; p < processes; ++p) {
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                int failures = 0;
                for (int i = 0; i < saves; ++i) {
                    try {
                        PresetStore(QStringLiteral("KPU51210"), file())
                            .save(QStringLiteral("p%1-%2").arg(p).arg(i), sample(QString::number(i)));
                    } catch (const std::exception& e) {
                        std::fprintf(stderr, "%s\n", e.what());
                        ++failures;
                    }
                }
                std::fflush(nullptr);
                ::_exit(failures == 0 ? 0 : 1);
            }
            children.push_back(child);
        }
        for (const pid_t child : children) {
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "every save reports success";
        }
        EXPECT_EQ(PresetStore(QStringLiteral("KPU51210"), file()).names().size(), processes * saves)
            << processes << " processes";
    }
}

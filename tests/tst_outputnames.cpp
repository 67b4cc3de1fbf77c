/*
 * Tests OutputNames, which decides a JPEG's final name only at the moment it is put in place,
 * together with PendingOutput, the file the converter writes into first. A JPEG is created with
 * PendingOutput::create, written through its descriptor, and handed to OutputNames::place.
 * OutputNames::place reports the path it ended at. A name free or held by a file or link from
 * before the OutputNames existed is used as is, replacing that entry. A name held by this run's
 * own JPEG, by a folder, or by a file that appeared later gets the next free numbered form.
 * renamedCount counts those numbered names, and an empty JPEG is refused with an error.
 */
#include "conversion/conversiontexts.h"
#include "conversion/outputnames.h"
#include "conversion/pendingoutput.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <thread>

#include <unistd.h>

using namespace Qt::StringLiterals;
using TestFiles::readFile;
using TestFiles::writeFile;

// The names a run's JPEGs are put in place under, decided as each is put in place.
namespace {

// Gives each JPEG a distinct body between fixed bytes, so reading a file back tells which
// placement wrote it.
QByteArray jpeg(const QString &text)
{
    return QByteArray("\xFF\xD8\xFF") + text.toUtf8() + QByteArray("\xFF\xD9");
}

// One JPEG of a run, written as the converter writes it and put in place; the name it got, empty when
// it got none.
QString placeOne(OutputNames &names, const QString &outputPath, const QByteArray &bytes)
{
    // Any failure to create, a short write, or a refused placement returns an empty name, which
    // callers treat as a failure.
    PendingOutput output;
    if (!output.create(outputPath) ||
        ::write(output.descriptor(), bytes.constData(), size_t(bytes.size())) != ssize_t(bytes.size()))
        return QString();
    QString placed;
    if (!names.place(output, outputPath, &placed))
        return QString();
    return QFileInfo(placed).fileName();
}

QStringList entries(const QString &folder)
{
    // Every kind of entry is listed and sorted, so anything left in the folder shows up in
    // comparisons.
    QStringList names =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

} // namespace

class TestOutputNames : public QObject
{
    Q_OBJECT

private slots:
    void namesAreDecidedWhenEachJpegIsPutInPlace_data()
    {
        // Files there before the run ("old"), a link there before it ("link"), a folder ("folder"), and
        // files that appear after it started ("new"); the outputs this run put in place before; the
        // output; the names all of them get, in order.
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QStringList>("earlier");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QStringList>("placed");
        QTest::newRow("plain name free")
            << QStringList() << QStringList() << "IMG_0001.jpg" << QStringList{u"IMG_0001.jpg"_s};
        QTest::newRow("plain name written by this run")
            << QStringList() << QStringList{u"IMG_0001.jpg"_s} << "IMG_0001.jpg"
            << QStringList{u"IMG_0001.jpg"_s, u"IMG_0001 (2).jpg"_s};
        QTest::newRow("a file from before the run is replaced")
            << QStringList{u"old:IMG_0001.jpg"_s} << QStringList() << "IMG_0001.jpg"
            << QStringList{u"IMG_0001.jpg"_s};
        QTest::newRow("a newer file of somebody else's is kept")
            << QStringList{u"new:IMG_0001.jpg"_s} << QStringList() << "IMG_0001.jpg"
            << QStringList{u"IMG_0001 (2).jpg"_s};
        QTest::newRow("names differ only in case")
            << QStringList() << QStringList{u"IMG_0001.jpg"_s} << "img_0001.jpg"
            << QStringList{u"IMG_0001.jpg"_s, u"img_0001 (2).jpg"_s};
        // a.jpg is free; A.jpg clashes with it ignoring case and gets A (2).jpg; a.jpg then
        // clashes with both and, (2) being taken, gets a (3).jpg.
        QTest::newRow("numbered names written by this run too")
            << QStringList() << QStringList{u"a.jpg"_s, u"A.jpg"_s} << "a.jpg"
            << QStringList{u"a.jpg"_s, u"A (2).jpg"_s, u"a (3).jpg"_s};
        // The earlier IMG_0001.jpg replaces the old file, then the output clashes with it and
        // takes (2), whose old file is replaced too.
        QTest::newRow("the batch again: its numbered files are replaced")
            << QStringList{u"old:IMG_0001.jpg"_s, u"old:IMG_0001 (2).jpg"_s} << QStringList{u"IMG_0001.jpg"_s}
            << "IMG_0001.jpg" << QStringList{u"IMG_0001.jpg"_s, u"IMG_0001 (2).jpg"_s};
        // (2) appeared after the run began and belongs to someone else, so it is passed over for
        // (3).
        QTest::newRow("a newer numbered file is passed over")
            << QStringList{u"new:IMG_0001 (2).jpg"_s} << QStringList{u"IMG_0001.jpg"_s} << "IMG_0001.jpg"
            << QStringList{u"IMG_0001.jpg"_s, u"IMG_0001 (3).jpg"_s};
        QTest::newRow("a folder at the name") << QStringList{u"folder:IMG_0001.jpg"_s} << QStringList()
                                              << "IMG_0001.jpg" << QStringList{u"IMG_0001 (2).jpg"_s};
        // The link's own entry is replaced; the victim file it points at must keep its contents.
        QTest::newRow("a link from before the run is replaced, not written through")
            << QStringList{u"link:IMG_0001.jpg"_s} << QStringList() << "IMG_0001.jpg"
            << QStringList{u"IMG_0001.jpg"_s};
    }

    void namesAreDecidedWhenEachJpegIsPutInPlace()
    {
        QFETCH(QStringList, existing);
        QFETCH(QStringList, earlier);
        QFETCH(QString, output);
        QFETCH(QStringList, placed);
        QTemporaryDir sandbox;
        const QString folder = sandbox.filePath(QStringLiteral("out"));
        // Lies outside the output folder, so writing through a link would show up as a changed
        // victim.
        const QString victim = sandbox.filePath(QStringLiteral("victim.txt"));
        QVERIFY(QDir().mkpath(folder) && writeFile(victim, "the victim's own file"));
        // "new" entries are made only on the pass after OutputNames exists, all other kinds only
        // on the pass before.
        auto make = [&](bool beforeRun) {
            for (const QString &entry : std::as_const(existing)) {
                const QString kind = entry.section(QLatin1Char(':'), 0, 0);
                const QString path = folder + QLatin1Char('/') + entry.section(QLatin1Char(':'), 1);
                if ((kind == QLatin1String("new")) == beforeRun)
                    continue;
                if (kind == QLatin1String("link"))
                    QVERIFY(QFile::link(victim, path));
                else if (kind == QLatin1String("folder"))
                    QVERIFY(QDir().mkpath(path));
                else
                    QVERIFY(writeFile(path, entry.toUtf8()));
            }
        };
        make(true);
        // Built between the two passes, so only entries made before this line count as from before
        // the run.
        OutputNames names;
        make(false);

        QStringList got;
        for (const QString &name : std::as_const(earlier))
            got.append(placeOne(names, folder + QLatin1Char('/') + name, jpeg(QString::number(got.size()))));
        PendingOutput last;
        QVERIFY(last.create(folder + QLatin1Char('/') + output));
        bool replace = false;
        // nameFor reports, before placing, the name the output would get and whether it would
        // replace an existing entry.
        QCOMPARE(names.nameFor(last.folderDescriptor(), output, &replace), placed.last());
        // Replacement is expected only when the chosen name held an old file or a link.
        QCOMPARE(replace, existing.contains(QStringLiteral("old:") + placed.last()) ||
                              existing.contains(QStringLiteral("link:") + placed.last()));
        const QByteArray bytes = jpeg(QString::number(got.size()));
        QCOMPARE(::write(last.descriptor(), bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
        QString placedPath;
        QVERIFY(names.place(last, folder + QLatin1Char('/') + output, &placedPath));
        QCOMPARE(placedPath, folder + QLatin1Char('/') + placed.last());
        got.append(placed.last());

        QCOMPARE(got, placed);
        // Index i was written with body i, so each name must hold the JPEG meant for it.
        for (int i = 0; i < placed.size(); ++i)
            QCOMPARE(readFile(folder + QLatin1Char('/') + placed.at(i)), jpeg(QString::number(i)));
        for (const QString &entry : std::as_const(existing)) {
            if (entry.startsWith(QLatin1String("new:")))
                QCOMPARE(readFile(folder + QLatin1Char('/') + entry.mid(4)), entry.toUtf8());
        }
        // The victim is unchanged, so no placement wrote through the link.
        QCOMPARE(readFile(victim), QByteArray("the victim's own file"));
        int numbered = 0;
        // Counts names that are numbered forms of what was asked for; in the a.jpg row that is
        // two, which renamedCount must match.
        for (int i = 0; i < placed.size(); ++i)
            numbered += OutputNames::isNumbered(placed.at(i), i < earlier.size() ? earlier.at(i) : output);
        QCOMPARE(names.renamedCount(), numbered);
    }

    void numberedNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("numbered");
        // Number 1 gives the name itself, which isNumbered does not count.
        QTest::newRow("the name itself") << "IMG_0001.jpg" << 1 << "IMG_0001.jpg";
        QTest::newRow("before the extension") << "IMG_0001.jpg" << 2 << "IMG_0001 (2).jpg";
        // The number goes before the last dot only.
        QTest::newRow("the last dot") << "a.b.jpg" << 12 << "a.b (12).jpg";
        QTest::newRow("no extension") << "photo" << 3 << "photo (3)";
    }

    void numberedNames()
    {
        QFETCH(QString, name);
        QFETCH(int, number);
        QFETCH(QString, numbered);
        QCOMPARE(OutputNames::numbered(name, number), numbered);
        // isNumbered is given the requested path, with a folder in front.
        QCOMPARE(OutputNames::isNumbered(numbered, QStringLiteral("/some/folder/") + name), number > 1);
    }

    void aJpegThatCannotBePlacedSaysWhy()
    {
        QTemporaryDir folder;
        OutputNames names;
        PendingOutput output;
        QVERIFY(output.create(folder.filePath(QStringLiteral("a.jpg"))));
        // Nothing was written, so placement fails with OutputEmpty and leaves the folder empty.
        QVERIFY(!names.place(output, folder.filePath(QStringLiteral("a.jpg"))));
        QCOMPARE(names.error(), ConversionTexts::OutputEmpty);
        QCOMPARE(entries(folder.path()), QStringList());
    }

    // Two runs started before either put a JPEG in place, converting photos of the same names into
    // one folder, one JPEG after the other's.
    void twoRunsAtOnceKeepEveryPhoto()
    {
        QTemporaryDir folder;
        const QString output = folder.filePath(QStringLiteral("IMG_0001.jpg"));
        QVERIFY(writeFile(output, "from before both runs"));
        // Both exist before either places anything, so each treats the existing file as from
        // before its run.
        OutputNames first;
        OutputNames second;
        // first replaces the old file; second finds that newer, foreign JPEG and takes (2); first
        // passes its own and second's for (3); second ends at (4).
        QCOMPARE(placeOne(first, output, jpeg(QStringLiteral("first 1"))), QStringLiteral("IMG_0001.jpg"));
        QCOMPARE(placeOne(second, output, jpeg(QStringLiteral("second 1"))),
                 QStringLiteral("IMG_0001 (2).jpg"));
        QCOMPARE(placeOne(first, output, jpeg(QStringLiteral("first 2"))),
                 QStringLiteral("IMG_0001 (3).jpg"));
        QCOMPARE(placeOne(second, output, jpeg(QStringLiteral("second 2"))),
                 QStringLiteral("IMG_0001 (4).jpg"));
        QCOMPARE(readFile(output), jpeg(QStringLiteral("first 1")));
        QCOMPARE(readFile(folder.filePath(QStringLiteral("IMG_0001 (4).jpg"))),
                 jpeg(QStringLiteral("second 2")));
        // The old file was replaced and nothing else is left: four entries in all.
        QCOMPARE(entries(folder.path()).size(), 4);
    }

    // The same, each run on a thread of its own: whatever the order, no JPEG replaces another.
    void twoRunsAtTheSameMomentKeepEveryPhoto()
    {
        // Fifty JPEGs in all, every one asking for the same name.
        constexpr int PerRun = 25;
        QTemporaryDir folder;
        const QString output = folder.filePath(QStringLiteral("IMG_0001.jpg"));
        QVERIFY(writeFile(output, "from before both runs"));
        OutputNames runs[2];
        QStringList failures[2];
        auto convert = [&](int run) {
            for (int i = 0; i < PerRun; ++i) {
                if (placeOne(runs[run], output, jpeg(QStringLiteral("%1-%2").arg(run).arg(i))).isEmpty())
                    failures[run].append(QString::number(i));
            }
        };
        // Run 1 goes on its own thread while run 0 runs here, so their placements interleave in
        // any order.
        std::thread other(convert, 1);
        convert(0);
        other.join();
        QCOMPARE(failures[0], QStringList());
        QCOMPARE(failures[1], QStringList());
        // Every body must be found and no other, so the old file was replaced and no JPEG
        // overwrote another.
        QSet<QByteArray> found;
        for (const QString &name : entries(folder.path()))
            found.insert(readFile(folder.filePath(name)));
        QSet<QByteArray> expected;
        for (int run = 0; run < 2; ++run) {
            for (int i = 0; i < PerRun; ++i)
                expected.insert(jpeg(QStringLiteral("%1-%2").arg(run).arg(i)));
        }
        QCOMPARE(found, expected);
    }
};

QTEST_MAIN(TestOutputNames)
#include "tst_outputnames.moc"

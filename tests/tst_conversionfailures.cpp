/*
 * Data-driven tests of ConversionFailures. Each messageAndDetails row records failures, numbered
 * saves, files not started or files of several pictures through a lambda, then compares the
 * closing message for a given item count and the details text. The message joins lines with CRLF
 * and names files by name only. The details use LF and full paths, and each section is sorted by
 * the first argument of each call, not by call order. The second pair of tests feeds raw converter
 * error output to the static ReasonFrom and checks the short reason it keeps.
 */
#include "conversion/conversionfailures.h"

#include <QtTest>

#include <cerrno>
#include <cstring>
#include <functional>

using Record = std::function<void(ConversionFailures &)>;
// Registers the recording lambda type with Qt's meta-type system, which QTest::addColumn and
// QFETCH need before they can store it in a data row.
Q_DECLARE_METATYPE(Record)

class TestConversionFailures : public QObject
{
    Q_OBJECT

private slots:
    // The closing message names files by their names (and folders where two failing photos share a name);
    // the details give the full paths, without repeating the message.
    void messageAndDetails_data()
    {
        // The record lambda runs on a fresh ConversionFailures; itemCount is the run's total
        // number of items and only feeds the message's "N of M" count and its singular or plural.
        QTest::addColumn<Record>("record");
        QTest::addColumn<int>("itemCount");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("details");

        // With nothing recorded the message is the bare "Done." and the details are a null
        // QString, not an empty section heading.
        QTest::newRow("nothing to tell")
            << Record([](ConversionFailures &) {}) << 3 << QStringLiteral("Done.") << QString();
        // The items are added as 3, 1, 2 yet listed as 1, 2, 3. Only a name that more than one
        // failure shares gets "(in folder)". IMG_0001.HEIC and img_0001.heic count as the same
        // name, so the match ignores case, while IMG_0002.HEIC stays bare.
        QTest::newRow("both of two same-named photos failing")
            << Record([](ConversionFailures &failures) {
                   failures.add(3, QStringLiteral("/photos/101APPLE/img_0001.heic"),
                                QStringLiteral("no images"));
                   // An empty reason leaves the line without ": reason", in both the message and
                   // the details.
                   failures.add(1, QStringLiteral("/photos/100APPLE/IMG_0001.HEIC"), QString());
                   failures.add(2, QStringLiteral("/photos/100APPLE/IMG_0002.HEIC"), QStringLiteral("bad"));
               })
            << 4
            << QStringLiteral("Done.\r\n\r\n3 of 4 files could not be converted:\r\n"
                              "IMG_0001.HEIC (in /photos/100APPLE)\r\n"
                              "IMG_0002.HEIC: bad\r\n"
                              "img_0001.heic (in /photos/101APPLE): no images")
            << QStringLiteral("Could not be converted:\n"
                              "/photos/100APPLE/IMG_0001.HEIC\n"
                              "/photos/100APPLE/IMG_0002.HEIC: bad\n"
                              "/photos/101APPLE/img_0001.heic: no images");
        // The run's item 2 shares the name but did not fail, so the failing photo is named without
        // its folder: only failures are compared with each other.
        QTest::newRow("only the first of two same-named photos failing")
            << Record([](ConversionFailures &failures) {
                   failures.add(1, QStringLiteral("/photos/100APPLE/IMG_0001.HEIC"), QStringLiteral("bad"));
               })
            << 2 << QStringLiteral("Done.\r\n\r\n1 of 2 files could not be converted:\r\nIMG_0001.HEIC: bad")
            << QStringLiteral("Could not be converted:\n/photos/100APPLE/IMG_0001.HEIC: bad");
        // A numbered save is counted in the message without naming the file; the details pair the
        // photo's path with the path it was saved as. Without a TakenBy argument the sentence
        // blames another photo of this run.
        QTest::newRow("a numbered JPEG saved")
            << Record([](ConversionFailures &failures) {
                   failures.addNumbered(2, QStringLiteral("/photos/101APPLE/IMG_0001.HEIC"),
                                        QStringLiteral("/out/IMG_0001 (2).jpg"));
               })
            << 2
            << QStringLiteral("Done.\r\n\r\n1 file was saved under a numbered name, as another photo of this "
                              "run had the same name.")
            << QStringLiteral("Saved under a numbered name:\n"
                              "/photos/101APPLE/IMG_0001.HEIC: saved as /out/IMG_0001 (2).jpg");
        // Failures come before numbered saves in both texts, each block after a blank line; within
        // the numbered block item 3 (/a) precedes item 4 (/b) though it was added second.
        QTest::newRow("a failure and two numbered JPEGs")
            << Record([](ConversionFailures &failures) {
                   failures.addNumbered(4, QStringLiteral("/b/a.heic"), QStringLiteral("/out/a (3).jpg"));
                   failures.addNumbered(3, QStringLiteral("/a/a.heic"), QStringLiteral("/out/a (2).jpg"));
                   failures.add(1, QStringLiteral("/x/a.heic"), QStringLiteral("bad"));
               })
            << 4
            << QStringLiteral("Done.\r\n\r\n1 of 4 files could not be converted:\r\na.heic: bad\r\n\r\n"
                              "2 files were saved under a numbered name, as other photos of this run had "
                              "the same names.")
            << QStringLiteral("Could not be converted:\n/x/a.heic: bad\n\n"
                              "Saved under a numbered name:\n"
                              "/a/a.heic: saved as /out/a (2).jpg\n/b/a.heic: saved as /out/a (3).jpg");
        // Singular and plural agree with each count.
        QTest::newRow("the one file of a run failing")
            << Record([](ConversionFailures &failures) {
                   // With itemCount 1 the total reads "1 of 1 file", so the noun agrees with the
                   // total, not with the failure count ("1 of 4 files" elsewhere).
                   failures.add(1, QStringLiteral("/p/a.heic"), QStringLiteral("bad"));
               })
            << 1 << QStringLiteral("Done.\r\n\r\n1 of 1 file could not be converted:\r\na.heic: bad")
            << QStringLiteral("Could not be converted:\n/p/a.heic: bad");
        // Each thing that held a plain name has its own sentence.
        QTest::newRow("numbered for a folder and for files saved meanwhile")
            << Record([](ConversionFailures &failures) {
                   // Three items are saved under numbered names for two reasons. The message gives
                   // one sentence per reason, its verb, pronoun and noun agreeing with that
                   // reason's count (1 file, its name, a folder; 2 files, their names). The
                   // details list all three by item number in one section.
                   failures.addNumbered(3, QStringLiteral("/p/c.heic"), QStringLiteral("/out/c (2).jpg"),
                                        OutputNames::TakenBy::NewerFile);
                   failures.addNumbered(1, QStringLiteral("/p/a.heic"), QStringLiteral("/out/a (2).jpg"),
                                        OutputNames::TakenBy::Folder);
                   failures.addNumbered(2, QStringLiteral("/p/b.heic"), QStringLiteral("/out/b (2).jpg"),
                                        OutputNames::TakenBy::NewerFile);
               })
            << 3
            << QStringLiteral(
                   "Done.\r\n\r\n1 file was saved under a numbered name, as its name was already "
                   "taken by a folder.\r\n2 files were saved under a numbered name, as their names "
                   "were already taken by files saved there meanwhile.")
            << QStringLiteral("Saved under a numbered name:\n/p/a.heic: saved as /out/a (2).jpg\n"
                              "/p/b.heic: saved as /out/b (2).jpg\n/p/c.heic: saved as /out/c (2).jpg");
        // The same with the counts swapped: 2 folder items make "folders" plural, and 1 newer-file
        // item makes "a file saved there meanwhile".
        QTest::newRow("numbered for folders and for a file saved meanwhile")
            << Record([](ConversionFailures &failures) {
                   failures.addNumbered(1, QStringLiteral("/p/a.heic"), QStringLiteral("/out/a (2).jpg"),
                                        OutputNames::TakenBy::Folder);
                   failures.addNumbered(2, QStringLiteral("/p/b.heic"), QStringLiteral("/out/b (2).jpg"),
                                        OutputNames::TakenBy::Folder);
                   failures.addNumbered(3, QStringLiteral("/p/c.heic"), QStringLiteral("/out/c (2).jpg"),
                                        OutputNames::TakenBy::NewerFile);
               })
            << 3
            << QStringLiteral("Done.\r\n\r\n2 files were saved under a numbered name, as their names were "
                              "already taken by folders.\r\n1 file was saved under a numbered name, as its "
                              "name was already taken by a file saved there meanwhile.")
            << QStringLiteral("Saved under a numbered name:\n/p/a.heic: saved as /out/a (2).jpg\n"
                              "/p/b.heic: saved as /out/b (2).jpg\n/p/c.heic: saved as /out/c (2).jpg");
        // A stopped run names the files it did not start, after its failures.
        QTest::newRow("one file not started")
            << Record([](ConversionFailures &failures) {
                   // A file not started appears in the message only as a count; its path goes into
                   // a details section of its own.
                   failures.addNotStarted(2, QStringLiteral("/p/b.heic"));
               })
            << 2 << QStringLiteral("Done.\r\n\r\n1 file was not converted, as the run was stopped.")
            << QStringLiteral("Not converted, as the run was stopped:\n/p/b.heic");
        // Items 3 and 2, added first, still come after item 1's failure, and the details list b
        // before c by item number.
        QTest::newRow("a failure and files not started")
            << Record([](ConversionFailures &failures) {
                   failures.addNotStarted(3, QStringLiteral("/p/c.heic"));
                   failures.addNotStarted(2, QStringLiteral("/p/b.heic"));
                   failures.add(1, QStringLiteral("/p/a.heic"), QStringLiteral("bad"));
               })
            << 3
            << QStringLiteral("Done.\r\n\r\n1 of 3 files could not be converted:\r\na.heic: bad\r\n\r\n"
                              "2 files were not converted, as the run was stopped.")
            << QStringLiteral("Could not be converted:\n/p/a.heic: bad\n\n"
                              "Not converted, as the run was stopped:\n/p/b.heic\n/p/c.heic");

        // Files of several pictures add nothing to the message, whose count stays 1 of 4. The
        // details end with their own section, after the numbered saves. Each line gives how many
        // of the file's pictures were converted, here 1 of 2 and 1 of 5, with item 2 before item
        // 4.
        QTest::newRow("files of several pictures after a failure and a numbered JPEG")
            << Record([](ConversionFailures &failures) {
                   failures.addSeveralPictures(4, QStringLiteral("/b/IMG_0042.HEIC"), 5);
                   failures.addNumbered(3, QStringLiteral("/a/a.heic"), QStringLiteral("/out/a (2).jpg"));
                   failures.addSeveralPictures(2, QStringLiteral("/a/IMG_0040.HEIC"), 2);
                   failures.add(1, QStringLiteral("/x/a.heic"), QStringLiteral("bad"));
               })
            << 4
            << QStringLiteral("Done.\r\n\r\n1 of 4 files could not be converted:\r\na.heic: bad\r\n\r\n"
                              "1 file was saved under a numbered name, as another photo of this run had the "
                              "same name.")
            << QStringLiteral("Could not be converted:\n/x/a.heic: bad\n\n"
                              "Saved under a numbered name:\n/a/a.heic: saved as /out/a (2).jpg\n\n"
                              "Files of several pictures:\n"
                              "/a/IMG_0040.HEIC: 1 of 2 pictures converted (the file's main picture)\n"
                              "/b/IMG_0042.HEIC: 1 of 5 pictures converted (the file's main picture)");
        // The expected texts for 11 failures out of 12 items are built in a loop: the message
        // lists only the first 10 and ends with "and 1 more.", while the details list all 11.
        QString message = QStringLiteral("Done.\r\n\r\n11 of 12 files could not be converted:");
        QString details = QStringLiteral("Could not be converted:");
        for (int i = 1; i <= 11; ++i) {
            if (i <= 10)
                message += QStringLiteral("\r\nIMG_%1.HEIC: gone").arg(i);
            details += QStringLiteral("\n/photos/IMG_%1.HEIC: gone").arg(i);
        }
        message += QStringLiteral("\r\nand 1 more.");
        // Failures are added from 11 down to 1, so the expected order 1..11 also checks the
        // sorting by item number; the lambda builds its own paths and captures nothing.
        QTest::newRow("eleven failures") << Record([](ConversionFailures &failures) {
            for (int i = 11; i >= 1; --i)
                failures.add(i, QStringLiteral("/photos/IMG_%1.HEIC").arg(i), QStringLiteral("gone"));
        }) << 12 << message << details;
    }

    void messageAndDetails()
    {
        QFETCH(Record, record);
        QFETCH(int, itemCount);
        QFETCH(QString, message);
        QFETCH(QString, details);
        // Each row records into its own ConversionFailures, so no state carries over between rows.
        ConversionFailures failures;
        record(failures);
        QCOMPARE(failures.doneMessage(itemCount), message);
        QCOMPARE(failures.details(), details);
    }

    // The converter's first line of error output, without its name, the source location, the hidden
    // files it wrote to and its copy of the photo.
    void reasonFromErrorOutput_data()
    {
        // Each row gives the bytes a converter wrote to its error output and the reason ReasonFrom
        // must keep; a null QString means no reason.
        QTest::addColumn<QByteArray>("errorOutput");
        QTest::addColumn<QString>("reason");
        // The program name before the first colon, here with its build suffix, is dropped, and so
        // is everything from " @ " on. A backquoted name that is neither a copy of the photo nor
        // an output is kept.
        QTest::newRow("format") << QByteArray(
                                       "convert-im6.q16: no decode delegate for this image format `XYZ' @ "
                                       "error/constitute.c/ReadImage/575.\n")
                                << QStringLiteral("no decode delegate for this image format `XYZ'");
        // A backquoted path of the converter's own copy of the photo is dropped with its quotes,
        // leaving only the text before it.
        QTest::newRow("copy of the photo") << QByteArray("convert: insufficient image data in file "
                                                         "`/proc/self/fd/12/magick-TN2yRgmyXfldl_us2G' @ "
                                                         "error/png.c/ReadPNGImage/4121.\n")
                                           << QStringLiteral("insufficient image data in file");
        // A backquoted name starting with a dot is the hidden output and is dropped.
        QTest::newRow("hidden output") << QByteArray("convert: no images defined `.quillmoor-9hXqP0.jpg' @ "
                                                     "error/convert.c/ConvertImageCommand/3229.\n")
                                       << QStringLiteral("no images defined");
        // When the hidden output comes with its folder and is followed by a system message, the
        // name goes and the message is kept after ": ".
        QTest::newRow("hidden output with its folder")
            << QByteArray("convert: unable to open image `/home/ann/Out/.quillmoor-Ab12Cd.jpg': Permission "
                          "denied @ error/blob.c/OpenBlob/2924.\n")
            << QStringLiteral("unable to open image: Permission denied");
        // The standard-output name `jpg:-' is dropped as well, and a line without a trailing
        // newline is still read.
        QTest::newRow("standard output")
            << QByteArray("convert: no images defined `jpg:-' @ error/convert.c/ConvertImageCommand/3229.")
            << QStringLiteral("no images defined");
        // Lines holding only CR, LF or spaces are skipped. Only the first line with text is used,
        // so "second" is ignored, and an ordinary photo path in quotes stays.
        QTest::newRow("first line that says something")
            << QByteArray("\r\n  \nconvert: insufficient image data in file `/p/a.heic' @ "
                          "error/heic.c/ReadHEICImage/1.\nconvert: second\n")
            << QStringLiteral("insufficient image data in file `/p/a.heic'");
        // A full disk, whoever noticed it, in the program's own words.
        QTest::newRow("no space left, writing the JPEG")
            << QByteArray("convert-im6.q16: unable to write blob `-': No space left on device @ "
                          "error/blob.c/ImageToFile/1949.\n")
            << QStringLiteral("the disk is full");
        // std::strerror gives the C library's text for ENOSPC, so the check holds whatever wording
        // the system uses; this line has no location part.
        QTest::newRow("no space left, in the system's words")
            << (QByteArray("convert: unable to write blob `jpg:-': ") + QByteArray(std::strerror(ENOSPC)))
            << QStringLiteral("the disk is full");
        // A used-up quota is reported with the same words as a full disk.
        QTest::newRow("quota used up")
            << QByteArray(
                   "convert: unable to write blob `-': Disk quota exceeded @ error/blob.c/ImageToFile/1.")
            << QStringLiteral("the disk is full");
        // Empty output gives a null QString.
        QTest::newRow("nothing") << QByteArray() << QString();
        // After "convert: " is removed, 300 characters remain. The reason is cut to 197 of them
        // plus "...", 200 characters in all.
        QTest::newRow("long") << QByteArray("convert: ") + QByteArray(300, 'x')
                              << QString(197, QLatin1Char('x')) + QStringLiteral("...");
    }

    void reasonFromErrorOutput()
    {
        QFETCH(QByteArray, errorOutput);
        QFETCH(QString, reason);
        // ReasonFrom is static and is called without a ConversionFailures object.
        QCOMPARE(ConversionFailures::ReasonFrom(errorOutput), reason);
    }
};

QTEST_MAIN(TestConversionFailures)
#include "tst_conversionfailures.moc"

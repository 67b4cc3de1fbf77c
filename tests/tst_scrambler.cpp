/*
 * Checks the scrambling used for the sample record. As the rows show, text becomes its UTF-8
 * bytes, and each byte is added to the key byte at the same position, with the key repeating. A
 * sum above 255 loses 255, and each resulting byte becomes one character of code 1 to 255. Rows
 * compare worked results, round trips over every byte and key rotation, lengths and character
 * ranges, and the unscrambling of text the scrambler never made.
 */
#include "app/scrambler.h"

#include <QtTest>

namespace {

// Builds expected scrambled text from numbers, one character per code, so rows can state byte
// values directly.
QString latin1Codes(std::initializer_list<int> codes)
{
    QString text;
    for (const int code : codes)
        text.append(QChar(code));
    return text;
}

// Code 0 is left out: the inputs here run from 1 to 255, the same range the output is checked
// against.
QString everyCodeFrom1To255()
{
    QString text;
    for (int code = 1; code <= 255; ++code)
        text.append(QChar(code));
    return text;
}

} // namespace

class TestScrambler : public QObject
{
    Q_OBJECT

private slots:
    // Every 8-bit code against every key character: the result stays in 1..255 and comes back unchanged.
    void everyCodeSurvivesEveryKeyPosition()
    {
        QByteArray codes;
        for (int code = 1; code <= 255; ++code)
            codes.append(char(code));
        const QByteArray key = SampleRecordKey.toUtf8();
        for (int shift = 0; shift < key.size(); ++shift) {
            // Each rotation shifts which key byte meets which code. With shift 3, code 1 meets the
            // key's fourth byte, so over all shifts every code meets every key byte.
            const QByteArray rotatedKey = key.mid(shift) + key.left(shift);
            const QByteArray scrambled = ScrambleBytes(codes, rotatedKey);
            QCOMPARE(scrambled.size(), codes.size());
            // A sum of 256 becomes 1, and the largest sum, 255 + 255, becomes 255, so nonzero
            // bytes never scramble to 0.
            QVERIFY(!scrambled.contains('\0'));
            QCOMPARE(UnscrambleBytes(scrambled, rotatedKey), codes);
        }
    }

    void scramblesAsTheRuleSays_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("scrambled");
        // "A" (65) + "m" (109) = 174; "b" (98) + "a" (97) = 195.
        QTest::newRow("ascii") << QStringLiteral("Ab") << latin1Codes({174, 195});
        // The key repeats after its eighth character: the ninth "A" meets "m" again.
        QTest::newRow("key repeats") << QStringLiteral("AAAAAAAAA")
                                     << latin1Codes({174, 162, 179, 174, 176, 180, 166, 181, 174});
        // "ÿ" is the bytes 195 191: 195 + 109 = 304 wraps to 49, not 48; 191 + 97 = 288 wraps to 33.
        QTest::newRow("sum over 255 subtracts 255") << QStringLiteral("\u00FF") << latin1Codes({49, 33});
        // "Þ" is 195 158: 158 + 97 = 255 exactly, which stays.
        QTest::newRow("sum of 255 stays") << QStringLiteral("\u00DE") << latin1Codes({49, 255});
        QTest::newRow("empty") << QString() << QString();
    }

    void scramblesAsTheRuleSays()
    {
        QFETCH(QString, text);
        QFETCH(QString, scrambled);
        QCOMPARE(ScrambleText(text, SampleRecordKey), scrambled);
        QCOMPARE(UnscrambleText(scrambled, SampleRecordKey), text);
    }

    void roundTrips_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("key");
        QTest::newRow("codes 1 to 255") << everyCodeFrom1To255() << SampleRecordKey;
        QTest::newRow("codes 1 to 255, one-letter key") << everyCodeFrom1To255() << QStringLiteral("z");
        QTest::newRow("sample record")
            << QStringLiteral("/opt/q/Samples/a.heic|/opt/q/Samples/IMG_0001.HEIC") << SampleRecordKey;
        QTest::newRow("unicode paths")
            << QStringLiteral("/home/zoë/Été 写真/Ромашка.heic|/tmp/📷 ☃/ﬁ\u0301.HEIC|/x/\u200Bsp ace")
            << SampleRecordKey;
        QTest::newRow("non-ascii key") << QStringLiteral("/home/zoë/a.heic") << QStringLiteral("clé");
        // Longer than 32767 characters: no limit.
        QTest::newRow("40000 characters")
            << QString(40000, QLatin1Char('x')) + QStringLiteral("é") << SampleRecordKey;
    }

    void roundTrips()
    {
        QFETCH(QString, text);
        QFETCH(QString, key);
        const QString scrambled = ScrambleText(text, key);
        // The result has one character per UTF-8 byte: the 40000-character row ends in a two-byte
        // "é", so its result has 40002 characters.
        QCOMPARE(scrambled.size(), text.toUtf8().size());
        for (const QChar character : scrambled)
            QVERIFY(character.unicode() >= 1 && character.unicode() <= 255);
        QCOMPARE(UnscrambleText(scrambled, key), text);
    }

    // A hand-edited or foreign value never breaks the reader; it simply names no file.
    void foreignTextUnscramblesToSomethingHarmless()
    {
        const QString result = UnscrambleText(QStringLiteral("False\u4E00"), SampleRecordKey);
        // The result keeps one character per input character, even for the one outside 0 to 255.
        QCOMPARE(result.size(), 6);
        QVERIFY(!result.contains(QLatin1Char('|')));
    }
};

QTEST_GUILESS_MAIN(TestScrambler)
#include "tst_scrambler.moc"

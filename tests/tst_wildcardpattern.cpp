/*
 * Checks WildcardPattern::matches against file names. The rows show that a pattern must match the
 * whole name, that matching ignores case even outside ASCII, and that a star can backtrack. They
 * also show that "*.*" does not require a dot and that brackets are literal characters rather than
 * sets.
 */
#include "filelist/wildcardpattern.h"

#include <QtTest>

class TestWildcardPattern : public QObject
{
    Q_OBJECT

private slots:
    void wildcardMatching_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("matches");
        // "*.*" matches a name with no dot at all, and "IMG*.*" likewise accepts "img_7".
        QTest::newRow("star dot star, no dot") << QStringLiteral("*.*") << QStringLiteral("README") << true;
        QTest::newRow("prefix, no extension") << QStringLiteral("IMG*.*") << QStringLiteral("img_7") << true;
        QTest::newRow("other prefix") << QStringLiteral("IMG*.*") << QStringLiteral("DSC.jpg") << false;
        // Trailing text after the extension breaks the match, so the pattern must cover the whole
        // name.
        QTest::newRow("extension then more")
            << QStringLiteral("*.heic") << QStringLiteral("a.heic.bak") << false;
        // The first star must give up its early "a" match and extend, so that "*b" can end at the
        // final character.
        QTest::newRow("star backtracks") << QStringLiteral("*a*b") << QStringLiteral("xaxxab") << true;
        QTest::newRow("question needs a character") << QStringLiteral("a?c") << QStringLiteral("ac") << false;
        QTest::newRow("non-ASCII case") << QStringLiteral("ÄBC.*") << QStringLiteral("äbc.heic") << true;
        QTest::newRow("brackets are plain")
            << QStringLiteral("[ab].heic") << QStringLiteral("a.heic") << false;
        QTest::newRow("brackets match themselves")
            << QStringLiteral("[ab].heic") << QStringLiteral("[AB].HEIC") << true;
    }

    void wildcardMatching()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, name);
        QFETCH(bool, matches);
        // Each pattern is built fresh from its string, and its result is compared with the
        // expected answer for that single name.
        QCOMPARE(WildcardPattern(pattern).matches(name), matches);
    }
};

QTEST_MAIN(TestWildcardPattern)
#include "tst_wildcardpattern.moc"

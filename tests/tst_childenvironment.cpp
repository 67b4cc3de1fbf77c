/*
 * Checks ChildEnvironment::withHugePageMalloc, which gives a child process its environment.
 * GLIBC_TUNABLES gets glibc.malloc.hugetlb=1 appended after a colon, unless the user's tunables
 * already name that tunable. Every other variable is left as it was, and an empty environment is
 * first replaced by this process's own.
 */
#include "conversion/childenvironment.h"

#include <QtTest>

using namespace Qt::StringLiterals;

// The environment the decoder and the converter start with: glibc's huge pages for malloc, added to what
// the user set and never against it.
class TestChildEnvironment : public QObject
{
    Q_OBJECT

private slots:
    void hugePagesJoinTheUsersOwnTunables_data()
    {
        // Each row gives GLIBC_TUNABLES as set beforehand, with a null QString meaning the
        // variable is absent, and the value the child must receive.
        QTest::addColumn<QString>("tunables");
        QTest::addColumn<QString>("given");
        QTest::newRow("none set") << QString() << u"glibc.malloc.hugetlb=1"_s;
        // A variable set to the empty string is handled like an absent one: the result has no
        // leading colon.
        QTest::newRow("set but empty") << QString(u""_s) << u"glibc.malloc.hugetlb=1"_s;
        QTest::newRow("others kept")
            << u"glibc.malloc.arena_max=2:glibc.pthread.rseq=0"_s
            << u"glibc.malloc.arena_max=2:glibc.pthread.rseq=0:glibc.malloc.hugetlb=1"_s;
        QTest::newRow("the user's own choice stays")
            << u"glibc.malloc.hugetlb=0"_s << u"glibc.malloc.hugetlb=0"_s;
        QTest::newRow("the user's choice among others")
            << u"glibc.malloc.arena_max=2:glibc.malloc.hugetlb=2"_s
            << u"glibc.malloc.arena_max=2:glibc.malloc.hugetlb=2"_s;
        // The tunable's name is matched whole, up to its "=": hugetlbx=0 is not the user's hugetlb
        // choice, so the default is still appended.
        QTest::newRow("a longer name is another tunable")
            << u"glibc.malloc.hugetlbx=0"_s << u"glibc.malloc.hugetlbx=0:glibc.malloc.hugetlb=1"_s;
    }

    void hugePagesJoinTheUsersOwnTunables()
    {
        QFETCH(QString, tunables);
        QFETCH(QString, given);
        QProcessEnvironment environment;
        // PATH keeps the environment non-empty, so it is not swapped for this process's own, and
        // it gives a second key for the size check.
        environment.insert(u"PATH"_s, u"/usr/bin"_s);
        if (!tunables.isNull())
            environment.insert(u"GLIBC_TUNABLES"_s, tunables);
        const QProcessEnvironment child = ChildEnvironment::withHugePageMalloc(environment);
        QCOMPARE(child.value(u"GLIBC_TUNABLES"_s), given);
        QCOMPARE(child.value(u"PATH"_s), u"/usr/bin"_s);
        // Exactly PATH and GLIBC_TUNABLES: any third key would mean variables were added beyond
        // the one tunable.
        QCOMPARE(child.keys().size(), 2);
    }

    // An empty environment stands for this process's own: the child must not start with nothing else.
    void anEmptyEnvironmentBecomesThisProcesssOwn()
    {
        // A variable set only in this process, so the child can be shown to inherit it.
        qputenv("QUILLMOOR_TEST_MARKER", "kept");
        const QProcessEnvironment child = ChildEnvironment::withHugePageMalloc(QProcessEnvironment());
        QCOMPARE(child.value(u"QUILLMOOR_TEST_MARKER"_s), u"kept"_s);
        QCOMPARE(child.value(u"PATH"_s), qEnvironmentVariable("PATH"));
        // Only the tunable's presence is checked, as the runner's own GLIBC_TUNABLES may already
        // set a hugetlb value that is kept.
        QVERIFY(child.value(u"GLIBC_TUNABLES"_s).contains(u"glibc.malloc.hugetlb="_s));
    }
};

QTEST_GUILESS_MAIN(TestChildEnvironment)
#include "tst_childenvironment.moc"

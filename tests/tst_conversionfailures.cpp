#include "conversion/conversionfailures.h"
#include "conversionsupport.h"

#include <QtTest>

// The closing message of a run: the files that gave no JPEG, named in list order however their items were
// recorded (several converters at once end in any order).
class TestConversionFailures : public QObject
{
    Q_OBJECT

private slots:
    void failuresAreNamedInListOrder_data()
    {
        QTest::addColumn<QList<int>>("recorded");
        QTest::newRow("in list order") << QList<int>{2, 3, 5};
        QTest::newRow("reversed") << QList<int>{5, 3, 2};
        QTest::newRow("mixed") << QList<int>{3, 5, 2};
    }

    void failuresAreNamedInListOrder()
    {
        QFETCH(QList<int>, recorded);
        ConversionFailures failures;
        for (int item : recorded)
            failures.add(item, QStringLiteral("/photos/%1.heic").arg(item), QStringLiteral("reason %1").arg(item));
        const QStringList lines = {QStringLiteral("2.heic: reason 2"), QStringLiteral("3.heic: reason 3"),
                                   QStringLiteral("5.heic: reason 5")};
        const QString message = failures.doneMessage(6);
        QVERIFY(message.startsWith(QStringLiteral("Done.\r\n\r\n3 of 6 files could not be converted:\r\n")));
        QCOMPARE(ConversionSupport::failureLines(message), lines);
        QCOMPARE(ConversionSupport::withFileNames(failures.details().split(QLatin1Char('\n')).join(QStringLiteral("\r\n")))
                     .split(QStringLiteral("\r\n")),
                 lines);
    }
};

QTEST_GUILESS_MAIN(TestConversionFailures)
#include "tst_conversionfailures.moc"

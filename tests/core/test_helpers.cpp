#include <QTest>
class TestHelpers : public QObject
{
    Q_OBJECT
private slots:
    void placeholder() {}
};
QTEST_MAIN(TestHelpers)
#include "test_helpers.moc"

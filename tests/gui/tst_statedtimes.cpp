#include "mediumwait.h"
#include "placelisting.h"
#include "testmain.h"

#include <QFile>
#include <QTest>

// The times that README.md promises the player, and the rule table of docs/developing.md, are the
// ones the program keeps: each document states each time as its constant makes it, so that a
// changed constant fails here until the documents say so too. (The tests of the listing and of
// the wait pin the constants themselves to the promises.)
class tst_StatedTimes : public QObject
{
    Q_OBJECT

private slots:
    void documentStatesTheTime_data();
    void documentStatesTheTime();
};

namespace {

// Seconds as the documents write them: "3", "0.5".
QString seconds(int milliseconds)
{
    return QString::number(milliseconds / 1000.0);
}

// The document's text with its lines joined, as a sentence that is wrapped reads: Japanese
// without a space, English with one.
QStringList readings(const QString &document)
{
    QFile file(QStringLiteral(TALVERO_SOURCE_DIR "/") + document);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(file.readAll());
    return {QString(text).replace(u'\n', QString()), QString(text).replace(u'\n', u' ')};
}

} // namespace

void tst_StatedTimes::documentStatesTheTime_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("statement");
    const QString silence = seconds(PlaceListing::SilenceMs);
    const QString notice = seconds(WaitNotice::NoticeDelayMs);
    const QString wayOut = QString::number(WaitNotice::OfferAfterSeconds);
    QTest::newRow("README: a silent place is said not to answer")
        << "README.md" << QStringLiteral("%1 秒のあいだ何の応答もなければ").arg(silence);
    QTest::newRow("README: a wait offers its way out")
        << "README.md" << QStringLiteral("%1 秒たっても終わらなければ").arg(wayOut);
    QTest::newRow("rule table: the silence")
        << "docs/developing.md"
        << QStringLiteral("after %1 s of silence (`PlaceListing::SilenceMs`").arg(silence);
    QTest::newRow("rule table: the wait notice")
        << "docs/developing.md"
        << QStringLiteral("the wait notice after %1 s (`WaitNotice::NoticeDelayMs`)").arg(notice);
    QTest::newRow("rule table: the way out")
        << "docs/developing.md"
        << QStringLiteral("its way out after %1 s (`WaitNotice::OfferAfterSeconds`)").arg(wayOut);
}

void tst_StatedTimes::documentStatesTheTime()
{
    QFETCH(QString, document);
    QFETCH(QString, statement);
    const QStringList texts = readings(document);
    QVERIFY2(!texts.isEmpty(), qPrintable(document + " cannot be read"));
    const bool stated = std::any_of(texts.cbegin(), texts.cend(),
                                    [&](const QString &text) { return text.contains(statement); });
    QVERIFY2(stated, qPrintable(QStringLiteral("%1 does not say \"%2\", the time the program keeps")
                                    .arg(document, statement)));
}

TALVERO_TEST_MAIN(tst_StatedTimes)
#include "tst_statedtimes.moc"

#include "desktopscenes.h"
#include "modaldriver.h"
#include "testmain.h"

#include <QApplication>
#include <QGlyphRun>
#include <QLabel>
#include <QTest>
#include <QTextLayout>

namespace {

// A character of the Supplementary Private Use Area: no font draws it.
const char32_t PrivateUse = 0xF0123;

// The characters of `text` that come out as boxes when `device` draws them in `font`: Qt takes
// each character from the first font, the fall-back fonts included, that has a glyph for it, and
// draws glyph 0, the box, only when none has.
QString missingCharacters(const QString &text, const QFont &font, QPaintDevice *device)
{
    QString missing;
    const auto characters = text.toUcs4();
    for (const char32_t character : characters) {
        const QString one = QString::fromUcs4(&character, 1);
        QTextLayout layout(one, font, device);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        const auto runs = layout.glyphRuns();
        bool drawn = !runs.isEmpty();
        for (const QGlyphRun &run : runs) {
            const auto glyphs = run.glyphIndexes();
            drawn = drawn && !glyphs.isEmpty() && !glyphs.contains(0);
        }
        if (!drawn && !missing.contains(one))
            missing += one;
    }
    return missing;
}

} // namespace

// Every text of every window is drawn in real glyphs, never as boxes, in the font each control
// ends up with on this desktop.
class tst_Glyphs : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void everyCharacterHasAGlyph_data();
    void everyCharacterHasAGlyph();
};

void tst_Glyphs::init()
{
    failOnEveryWarning();
}

void tst_Glyphs::everyCharacterHasAGlyph_data()
{
    QTest::addColumn<QString>("scene");
    QTest::addColumn<QString>("addedText");
    QTest::addColumn<QString>("expectedMissing");
    for (const QString &scene : sceneNames())
        QTest::newRow(qPrintable(scene)) << scene << QString() << QString();
    // The check itself must see a box: a label with a character no font has.
    const QString privateUse = QString::fromUcs4(&PrivateUse, 1);
    QTest::newRow("private-use character is missing")
        << QStringLiteral("TLV07") << QStringLiteral("戻る%1る").arg(privateUse) << privateUse;
}

void tst_Glyphs::everyCharacterHasAGlyph()
{
    QFETCH(QString, scene);
    QFETCH(QString, addedText);
    QFETCH(QString, expectedMissing);

    const auto opened = openScene(scene);
    QVERIFY(opened);
    QWidget *window = opened->window.get();
    if (!addedText.isEmpty())
        (new QLabel(addedText, window))->setObjectName(QStringLiteral("Added"));

    QString missing;
    QStringList where;
    const auto texts = shownTexts(window);
    QVERIFY(texts.size() > 1);
    for (const ShownText &shown : texts) {
        // The title bar is drawn by the desktop, in its own font.
        const QFont font = shown.control == window ? QApplication::font() : shown.control->font();
        const QString lacking = missingCharacters(shown.text, font, shown.control);
        if (lacking.isEmpty())
            continue;
        where << QStringLiteral("%1 \"%2\" in %3 lacks %4")
                     .arg(shown.what, shown.text, font.family(), lacking);
        const auto characters = lacking.toUcs4();
        for (const char32_t character : characters) {
            const QString one = QString::fromUcs4(&character, 1);
            if (!missing.contains(one))
                missing += one;
        }
    }
    QVERIFY2(missing == expectedMissing, qPrintable(where.join(u'\n')));
}

TALVERO_TEST_MAIN(tst_Glyphs)
#include "tst_glyphs.moc"

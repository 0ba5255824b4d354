#include "shiptypecatalogue.h"
#include "testmain.h"

#include <QTest>

#include <limits>

// The catalogue as the game names its ships, written out in full so that a wrong character in
// the assembled texts shows up here.
static const char16_t *const ExpectedCatalogue[] = {
    u"ホトラ級駆逐艦Ⅰ型",
    u"ホトラ級駆逐艦Ⅱ型",
    u"ホトラ級駆逐艦Ⅲ型",
    u"ホトラ級駆逐艦Ⅳ型",
    u"ナヴェルＧ級駆逐艦Ⅰ型",
    u"ナヴェルＧ級駆逐艦Ⅱ型",
    u"ナヴェルＧ級駆逐艦Ⅲ型",
    u"ナヴェルＧ級駆逐艦Ⅳ型",
    u"ロザリット級駆逐艦Ⅰ型",
    u"ロザリット級駆逐艦Ⅱ型",
    u"ロザリット級駆逐艦Ⅲ型",
    u"ロザリット級駆逐艦Ⅳ型",
    u"ヴェノーラ級駆逐艦Ⅰ型",
    u"ヴェノーラ級駆逐艦Ⅱ型",
    u"ヴェノーラ級駆逐艦Ⅲ型",
    u"ヴェノーラ級駆逐艦Ⅳ型",
    u"テルカ級駆逐艦Ⅰ型",
    u"テルカ級駆逐艦Ⅱ型",
    u"テルカ級駆逐艦Ⅲ型",
    u"テルカ級駆逐艦Ⅳ型",
    u"ボルゴーナ級駆逐艦Ⅰ型",
    u"ボルゴーナ級駆逐艦Ⅱ型",
    u"ボルゴーナ級駆逐艦Ⅲ型",
    u"ボルゴーナ級駆逐艦Ⅳ型",
    u"アルメリダ級駆逐艦Ⅰ型",
    u"アルメリダ級駆逐艦Ⅱ型",
    u"アルメリダ級駆逐艦Ⅲ型",
    u"アルメリダ級駆逐艦Ⅳ型",
    u"ネヴァロス級巡洋艦Ⅰ型",
    u"ネヴァロス級巡洋艦Ⅱ型",
    u"ネヴァロス級巡洋艦Ⅲ型",
    u"ネヴァロス級巡洋艦Ⅳ型",
    u"ザンベルク級巡洋艦Ⅰ型",
    u"ザンベルク級巡洋艦Ⅱ型",
    u"ザンベルク級巡洋艦Ⅲ型",
    u"ザンベルク級巡洋艦Ⅳ型",
    u"ハルガＰＶ級巡洋艦Ⅰ型",
    u"ハルガＰＶ級巡洋艦Ⅱ型",
    u"ハルガＰＶ級巡洋艦Ⅲ型",
    u"ハルガＰＶ級巡洋艦Ⅳ型",
    u"ケルナッハ級巡洋艦Ⅰ型",
    u"ケルナッハ級巡洋艦Ⅱ型",
    u"ケルナッハ級巡洋艦Ⅲ型",
    u"ケルナッハ級巡洋艦Ⅳ型",
    u"イーゼンタ級巡洋艦Ⅰ型",
    u"イーゼンタ級巡洋艦Ⅱ型",
    u"イーゼンタ級巡洋艦Ⅲ型",
    u"イーゼンタ級巡洋艦Ⅳ型",
    u"ドゥモワーヌ級巡洋艦Ⅰ型",
    u"ドゥモワーヌ級巡洋艦Ⅱ型",
    u"ドゥモワーヌ級巡洋艦Ⅲ型",
    u"ドゥモワーヌ級巡洋艦Ⅳ型",
    u"ベリオスタ級巡洋艦Ⅰ型",
    u"ベリオスタ級巡洋艦Ⅱ型",
    u"ベリオスタ級巡洋艦Ⅲ型",
    u"ベリオスタ級巡洋艦Ⅳ型",
    u"ソレンタ級補修艦Ⅰ型",
    u"ソレンタ級補修艦Ⅱ型",
    u"ソレンタ級補修艦Ⅲ型",
    u"ソレンタ級補修艦Ⅳ型",
    u"パルヴィク級補修艦Ⅰ型",
    u"パルヴィク級補修艦Ⅱ型",
    u"パルヴィク級補修艦Ⅲ型",
    u"パルヴィク級補修艦Ⅳ型",
    u"ガストーレ級要塞艦Ⅰ型",
    u"ガストーレ級要塞艦Ⅱ型",
    u"ガストーレ級要塞艦Ⅲ型",
    u"ガストーレ級要塞艦Ⅳ型",
    u"メルキオン級要塞艦Ⅰ型",
    u"メルキオン級要塞艦Ⅱ型",
    u"メルキオン級要塞艦Ⅲ型",
    u"メルキオン級要塞艦Ⅳ型",
    u"タウゼリア級要塞艦Ⅰ型",
    u"タウゼリア級要塞艦Ⅱ型",
    u"タウゼリア級要塞艦Ⅲ型",
    u"タウゼリア級要塞艦Ⅳ型",
    u"ロウディニカ級戦艦Ⅰ型",
    u"ロウディニカ級戦艦Ⅱ型",
    u"ロウディニカ級戦艦Ⅲ型",
    u"ロウディニカ級戦艦Ⅳ型",
    u"エスカドーラ級戦艦Ⅰ型",
    u"エスカドーラ級戦艦Ⅱ型",
    u"エスカドーラ級戦艦Ⅲ型",
    u"エスカドーラ級戦艦Ⅳ型",
    u"ハイネルヴァントⅠ型",
    u"ハイネルヴァントⅡ型",
    u"ハイネルヴァントⅢ型",
    u"ハイネルヴァントⅣ型",
    u"オルドメリアムⅠ型",
    u"オルドメリアムⅡ型",
    u"オルドメリアムⅢ型",
    u"オルドメリアムⅣ型",
    u"ナシュカⅠ型",
    u"ナシュカⅡ型",
    u"ナシュカⅢ型",
    u"ナシュカⅣ型",
    u"ナシュカリオンⅠ型",
    u"ナシュカリオンⅡ型",
    u"ナシュカリオンⅢ型",
    u"ナシュカリオンⅣ型",
    u"未選択",
};

class tst_ShipTypeCatalogue : public QObject
{
    Q_OBJECT

private slots:
    void catalogueHoldsEveryTextInOrder();
    void everyCodeRoundTrips();
    void codeOutsideCatalogueShowsUnselected_data();
    void codeOutsideCatalogueShowsUnselected();
    void textGivesCode_data();
    void textGivesCode();
};

void tst_ShipTypeCatalogue::catalogueHoldsEveryTextInOrder()
{
    const QStringList &catalogue = ShipTypeCatalogue();
    QCOMPARE(catalogue.size(), qsizetype(std::size(ExpectedCatalogue)));
    QCOMPARE(catalogue.size(), UnselectedPosition + 1);
    for (qsizetype position = 0; position < catalogue.size(); ++position)
        QCOMPARE(catalogue.at(position), QString::fromUtf16(ExpectedCatalogue[position]));
    QCOMPARE(catalogue.at(UnselectedPosition), QStringLiteral("未選択"));
}

void tst_ShipTypeCatalogue::everyCodeRoundTrips()
{
    for (qint32 code = 0; code < ShipTypeCount; ++code) {
        const QString text = ShipTypeTextOf(code);
        QCOMPARE(text, QString::fromUtf16(ExpectedCatalogue[code]));
        QCOMPARE(ShipTypeCodeOf(text), code);
    }
}

void tst_ShipTypeCatalogue::codeOutsideCatalogueShowsUnselected_data()
{
    QTest::addColumn<qint32>("code");

    QTest::newRow("first code past the ship types") << qint32(100);
    QTest::newRow("101") << qint32(101);
    QTest::newRow("slot count 150") << qint32(150);
    QTest::newRow("empty slot -1") << qint32(-1);
    QTest::newRow("-2") << qint32(-2);
    QTest::newRow("largest 32-bit value") << std::numeric_limits<qint32>::max();
    QTest::newRow("smallest 32-bit value") << std::numeric_limits<qint32>::min();
}

void tst_ShipTypeCatalogue::codeOutsideCatalogueShowsUnselected()
{
    QFETCH(qint32, code);

    const QString text = ShipTypeTextOf(code);
    QCOMPARE(text, QStringLiteral("未選択"));
    // Shown and taken back, such a code becomes an empty slot.
    QCOMPARE(ShipTypeCodeOf(text), -1);
}

void tst_ShipTypeCatalogue::textGivesCode_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint32>("code");

    QTest::newRow("first destroyer") << QStringLiteral("ホトラ級駆逐艦Ⅰ型") << 0;
    QTest::newRow("full-width G in class name") << QStringLiteral("ナヴェルＧ級駆逐艦Ⅳ型") << 7;
    QTest::newRow("full-width PV in class name") << QStringLiteral("ハルガＰＶ級巡洋艦Ⅲ型") << 38;
    QTest::newRow("cruiser mark II") << QStringLiteral("ドゥモワーヌ級巡洋艦Ⅱ型") << 49;
    QTest::newRow("last battleship") << QStringLiteral("エスカドーラ級戦艦Ⅳ型") << 83;
    QTest::newRow("first class without category") << QStringLiteral("ハイネルヴァントⅠ型") << 84;
    QTest::newRow("name that prefixes another") << QStringLiteral("ナシュカⅠ型") << 92;
    QTest::newRow("name that another prefixes") << QStringLiteral("ナシュカリオンⅠ型") << 96;
    QTest::newRow("last ship type") << QStringLiteral("ナシュカリオンⅣ型") << 99;

    QTest::newRow("unselected") << QStringLiteral("未選択") << -1;
    QTest::newRow("empty text") << QString() << -1;
    QTest::newRow("trailing blank") << QStringLiteral("ホトラ級駆逐艦Ⅰ型 ") << -1;
    QTest::newRow("leading blank") << QStringLiteral(" ホトラ級駆逐艦Ⅰ型") << -1;
    QTest::newRow("trailing ideographic space") << QStringLiteral("ホトラ級駆逐艦Ⅰ型　") << -1;
    QTest::newRow("ASCII G for full-width G") << QStringLiteral("ナヴェルG級駆逐艦Ⅰ型") << -1;
    QTest::newRow("ASCII PV for full-width PV") << QStringLiteral("ハルガPV級巡洋艦Ⅰ型") << -1;
    QTest::newRow("Latin I for Roman numeral one") << QStringLiteral("ホトラ級駆逐艦I型") << -1;
    QTest::newRow("full-width I for Roman numeral one")
        << QStringLiteral("ホトラ級駆逐艦Ｉ型") << -1;
    QTest::newRow("small Roman numeral one") << QStringLiteral("ホトラ級駆逐艦ⅰ型") << -1;
    QTest::newRow("Latin IV for Roman numeral four") << QStringLiteral("ホトラ級駆逐艦IV型") << -1;
    QTest::newRow("class without category word") << QStringLiteral("ホトラⅠ型") << -1;
    QTest::newRow("category added to bare class") << QStringLiteral("ナシュカ級Ⅰ型") << -1;
    QTest::newRow("mark missing") << QStringLiteral("ホトラ級駆逐艦") << -1;
    QTest::newRow("class name alone") << QStringLiteral("ナシュカ") << -1;
    QTest::newRow("mark alone") << QStringLiteral("Ⅰ型") << -1;
    QTest::newRow("code as digits") << QStringLiteral("5") << -1;
}

void tst_ShipTypeCatalogue::textGivesCode()
{
    QFETCH(QString, text);
    QFETCH(qint32, code);

    QCOMPARE(ShipTypeCodeOf(text), code);
}

TALVERO_APPLESS_TEST_MAIN(tst_ShipTypeCatalogue)
#include "tst_shiptypecatalogue.moc"

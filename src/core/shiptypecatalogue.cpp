#include "shiptypecatalogue.h"

#include <array>

namespace {

struct ShipClass
{
    const char16_t *name;
    // Empty for the classes that are shown by name alone, without "級" and a category word.
    const char16_t *category;
};

// Four consecutive codes per class, so the class of code k is k / 4 and its mark is k % 4.
constexpr std::array<ShipClass, 25> ShipClasses = {{
    {u"ホトラ", u"駆逐艦"},       {u"ナヴェルＧ", u"駆逐艦"}, {u"ロザリット", u"駆逐艦"},
    {u"ヴェノーラ", u"駆逐艦"},   {u"テルカ", u"駆逐艦"},     {u"ボルゴーナ", u"駆逐艦"},
    {u"アルメリダ", u"駆逐艦"},   {u"ネヴァロス", u"巡洋艦"}, {u"ザンベルク", u"巡洋艦"},
    {u"ハルガＰＶ", u"巡洋艦"},   {u"ケルナッハ", u"巡洋艦"}, {u"イーゼンタ", u"巡洋艦"},
    {u"ドゥモワーヌ", u"巡洋艦"}, {u"ベリオスタ", u"巡洋艦"}, {u"ソレンタ", u"補修艦"},
    {u"パルヴィク", u"補修艦"},   {u"ガストーレ", u"要塞艦"}, {u"メルキオン", u"要塞艦"},
    {u"タウゼリア", u"要塞艦"},   {u"ロウディニカ", u"戦艦"}, {u"エスカドーラ", u"戦艦"},
    {u"ハイネルヴァント", u""},   {u"オルドメリアム", u""},   {u"ナシュカ", u""},
    {u"ナシュカリオン", u""},
}};

// The marks run Ⅰ to Ⅳ within each class (Roman-numeral characters U+2160 to U+2163).
constexpr std::array<const char16_t *, 4> Marks = {u"Ⅰ型", u"Ⅱ型", u"Ⅲ型", u"Ⅳ型"};

static_assert(ShipClasses.size() * Marks.size() == ShipTypeCount);

QString shipTypeText(const ShipClass &shipClass, const char16_t *mark)
{
    QString text = QString::fromUtf16(shipClass.name);
    const QString category = QString::fromUtf16(shipClass.category);
    if (!category.isEmpty()) {
        text += u'級';
        text += category;
    }
    return text + QString::fromUtf16(mark);
}

QStringList assembledCatalogue()
{
    QStringList catalogue;
    catalogue.reserve(UnselectedPosition + 1);
    for (const ShipClass &shipClass : ShipClasses) {
        for (const char16_t *mark : Marks)
            catalogue.append(shipTypeText(shipClass, mark));
    }
    catalogue.append(QStringLiteral("未選択"));
    return catalogue;
}

bool isShipTypeCode(qint32 code)
{
    return code >= 0 && code < ShipTypeCount;
}

} // namespace

const QStringList &ShipTypeCatalogue()
{
    static const QStringList catalogue = assembledCatalogue();
    return catalogue;
}

QString ShipTypeTextOf(qint32 code)
{
    return ShipTypeCatalogue().at(isShipTypeCode(code) ? code : UnselectedPosition);
}

qint32 ShipTypeCodeOf(const QString &text)
{
    // The texts are all different, so the first equal entry is the only one; "未選択" at
    // position 100 is no code and falls through to the empty slot.
    const qsizetype position = ShipTypeCatalogue().indexOf(text);
    return position >= 0 && position < ShipTypeCount ? qint32(position) : -1;
}

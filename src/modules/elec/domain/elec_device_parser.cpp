/*
 * Turns free text into ledger devices, one line at a time. List markers are stripped first, then a
 * leading tag is cut off, and what remains is searched separately for each property. The name is
 * what is left once the recognised pieces are removed, so most searches run on the uncut line and
 * only the name is a trimmed copy. Kind, functions and drive word come from ordered word tables.
 * The finished list goes through elecNormalizeDevices, which settles serials, tags and zones.
 */
#include "modules/elec/domain/elec_device_parser.h"

#include "modules/elec/domain/elec_device_plan.h"
#include "text/utf16.h"

#include <QRegularExpression>
#include <cmath>

namespace kvq {

namespace {

// The patterns keep \d, \w and \b to ASCII (no Unicode properties); blanks are those of
// trimUnicode, spelled out as a class.
QRegularExpression pattern(QString text, QRegularExpression::PatternOptions options = {})
{
    // BLANK stands for the inside of a character class, without its brackets, so it can sit beside
    // other characters as in "[^BLANK，,;；]". The word has to appear inside brackets and must not
    // be used in a pattern for anything else.
    text.replace(QStringLiteral("BLANK"), unicodeBlankClassBody());
    return QRegularExpression(text, options);
}

constexpr auto caseless = QRegularExpression::CaseInsensitiveOption;

bool containsAny(const QString& text, std::initializer_list<const char16_t*> words)
{
    return std::any_of(
        words.begin(), words.end(), [&](const char16_t* w) { return text.contains(QStringView(w)); });
}

// The first row with a matching word decides, so specific words stand above general ones: "伺服电机"
// is a servo because 伺服 comes before 电机. The last row is a fallback that makes a motor of a line
// such as "搅拌 5.5 kW". Moving rows changes results.
ElecDeviceKind kindFromText(const QString& text)
{
    using K = ElecDeviceKind;
    static const struct {
        std::initializer_list<const char16_t*> words;
        K kind;
    } rows[] = {
        { { u"伺服" }, K::servo },
        { { u"气缸", u"推杆" }, K::cylinder },
        { { u"阀" }, K::valve },
        { { u"加热" }, K::heater },
        { { u"冷却", u"制冷" }, K::cooler },
        { { u"通讯", u"网络" }, K::communication },
        { { u"磁场" }, K::magnetic },
        { { u"感应" }, K::induction },
        { { u"传感", u"仪表", u"称重", u"压力", u"温度", u"流量" }, K::sensor },
        { { u"电机", u"风机", u"泵" }, K::motor },
        { { u"变频", u"kW" }, K::motor },
    };
    for (const auto& r : rows)
        if (containsAny(text, r.words))
            return r.kind;
    return K::other;
}

// Unlike the kind, every matching row counts. The result follows the table order, not the text,
// and holds each function once: "冷却水阀反馈" gives feedback, cooling, valve.
QList<ElecFunctionKind> functionsFromText(const QString& text)
{
    using F = ElecFunctionKind;
    static const struct {
        std::initializer_list<const char16_t*> words;
        F function;
    } rows[] = {
        { { u"机构", u"运动", u"提升", u"输送", u"行走" }, F::motion },
        { { u"反馈" }, F::feedback },
        { { u"通讯", u"网络", u"总线" }, F::communication },
        { { u"加热" }, F::heating },
        { { u"冷却", u"制冷" }, F::cooling },
        { { u"磁场" }, F::magnetic },
        { { u"感应" }, F::induction },
        { { u"传感", u"检测", u"测量" }, F::sensor },
        { { u"阀" }, F::valve },
    };
    QList<F> out;
    for (const auto& r : rows)
        if (containsAny(text, r.words))
            out.append(r.function);
    return out;
}

// Returns the matched word itself, the earliest in the table and not in the text. A general valve
// such as "截止阀" contains none of the words and leaves the drive empty.
QString driveFromText(const QString& text)
{
    static const char16_t* words[] = { u"变频", u"伺服", u"气缸", u"电磁阀", u"蝶阀", u"阀门", u"电机",
        u"风机", u"泵", u"称重", u"传感器", u"加热", u"仪表" };
    for (const char16_t* w : words)
        if (text.contains(QStringView(w)))
            return QString::fromUtf16(w);
    return {};
}

// A real out of a run of digits; one too large for a finite real is not a power.
double powerFrom(const QString& digits)
{
    bool ok = false;
    const double v = digits.toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0;
}

} // namespace

// Take "2. M_05 搅拌电机 5.5kW 380V 1Q401DQQD1". The marker "2. " goes, the tag is M_05 with serial
// 05, the cabinet is 1Q401DQQD1, power 5.5 and voltage 380V. With those pieces and the drive word
// 电机 cut out, the name is 搅拌, while kind motor and drive 电机 are still found because they read the
// whole line.
QList<ElecDeviceSpec> elecParseDeviceLines(const QString& text, const ElecDesignBasis& basis)
{
    static const QRegularExpression lineBreaks(QStringLiteral("[\\r\\n]+"));
    static const QRegularExpression marker = pattern(QStringLiteral("^[-*•\\d.、)BLANK]+"));
    static const QRegularExpression tagPattern(QStringLiteral("^([A-Za-z0-9]+[_-]\\d+)"));
    static const QRegularExpression tagPieces(QStringLiteral("[_-]"));
    static const QRegularExpression cabinetPattern(QStringLiteral("1Q\\d+(?:DQQD\\d+)?"));
    // A minus sign counts where no letter or digit comes just before it (not in "Y2-4kW").
    static const QRegularExpression power
        = pattern(QStringLiteral("((?<![A-Za-z0-9_])[-−－])?(\\d+(?:\\.\\d+)?)[BLANK]*kW"), caseless);
    static const QRegularExpression voltage = pattern(QStringLiteral("(\\d{2,4})[BLANK]*V"), caseless);
    static const QRegularExpression model
        = pattern(QStringLiteral("(?:型号|规格)[BLANK]*[:：]?[BLANK]*([^BLANK，,;；]+)"));
    static const QRegularExpression supplier
        = pattern(QStringLiteral("(?:供应商|厂家|品牌)[BLANK]*[:：]?[BLANK]*([^BLANK，,;；]+)"));
    // Same shape as the pattern that reads the power, but used for cutting. Changes to one belong
    // in the other, or a power would be read and still stay in the name.
    static const QRegularExpression powerText
        = pattern(QStringLiteral("(?:(?<![A-Za-z0-9_])[-−－])?\\d+(?:\\.\\d+)?[BLANK]*kW"), caseless);
    static const QRegularExpression voltageText = pattern(QStringLiteral("\\d{2,4}[BLANK]*V"), caseless);
    static const QRegularExpression ioText
        = pattern(QStringLiteral("\\b(DI|DO|AI|AO)[BLANK]*\\d+"), caseless);
    static const QRegularExpression driveText(
        QStringLiteral("变频器?|伺服|气缸|电磁阀|蝶阀|电机|风机|泵|传感器"));
    static const QRegularExpression leading = pattern(QStringLiteral("^[-—:：,BLANK]+"));

    QList<ElecDeviceSpec> out;
    qsizetype i = 0;
    for (const QString& piece : text.split(lineBreaks)) {
        QString rest = trimUnicode(piece);
        if (rest.isEmpty())
            continue;
        rest = trimUnicode(rest.remove(marker));
        if (rest.isEmpty())
            continue;

        const QString tag = tagPattern.match(rest).captured(1);
        QString serial;
        if (!tag.isEmpty()) {
            // The serial stays text, so leading zeros survive: "M_05" gives "05", not 5.
            serial = tag.split(tagPieces).last();
            rest = trimUnicode(rest.remove(rest.indexOf(tag), tag.size()));
        }
        const QString& line = rest;
        const QString cabinet = cabinetPattern.match(line).captured(0);
        // Only the first power and the first voltage of a line are read, although every one of
        // them is cut from the name below.
        const QRegularExpressionMatch kw = power.match(line);
        const QRegularExpressionMatch volts = voltage.match(line);

        QString name = line;
        if (!cabinet.isEmpty())
            name.remove(cabinet);
        // Works on the name copy alone; kind, functions and drive are taken from the uncut line,
        // which still holds these words.
        for (const QRegularExpression* p : { &powerText, &voltageText, &ioText, &driveText })
            name.remove(*p);
        name = trimUnicode(trimUnicode(name).remove(leading));
        // Counts only lines that yield a device, so ids run without gaps past blank lines. The
        // same number names a device whose text was used up entirely, as in "设备 3".
        ++i;
        if (name.isEmpty())
            name = QStringLiteral("设备 ") + QString::number(i);

        ElecDeviceSpec d;
        // Padded to three digits, as in D007; from the thousandth device on the id simply gets
        // longer.
        d.id = QStringLiteral("D%1").arg(i, 3, 10, QLatin1Char('0'));
        d.name = name;
        d.function = name;
        d.serial = serial;
        d.tag = tag;
        d.kind = kindFromText(line);
        d.functions = functionsFromText(line);
        d.driveMode
            = line.contains(QStringLiteral("不用变频")) ? ElecDriveMode::direct : ElecDriveMode::automatic;
        d.model = model.match(line).captured(1);
        d.supplier = supplier.match(line).captured(1);
        d.drive = driveFromText(line);
        const double kwValue = kw.hasMatch() ? powerFrom(kw.captured(2)) : 0;
        // The test for zero keeps "-0kW" from becoming a negative zero, which could show up as
        // "-0" in text.
        d.powerKw = kw.hasCaptured(1) && kwValue != 0 ? -kwValue : kwValue;
        d.voltage = volts.hasMatch() ? volts.captured(1) + QLatin1Char('V') : QString();
        d.cabinetCode = cabinet;
        // The basis settings are copied into each device, so a later change of the basis does not
        // alter them by itself.
        d.signalIsolation = basis.signalIsolation;
        d.interposingRelay = basis.interposingRelay;
        d.network = basis.network;
        d.fieldbus = basis.fieldbus;
        out.append(d);
    }
    // Serials may still be empty or repeated here; this call fills and separates them and derives
    // the zone from the cabinet code or the tag.
    return elecNormalizeDevices(out, basis);
}

} // namespace kvq

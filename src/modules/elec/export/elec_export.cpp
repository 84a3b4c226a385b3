/*
 * Turns an electrical document into text reports: Markdown for cabinets, IO, wiring and program
 * logic, Mermaid graphs of the feeds, and one HTML page of tables. The Markdown writers feed a
 * Lines buffer, which joins lines and escapes table cells, and return its text. The A4 variants
 * build the plain report first and then pass it through a4Wrap, which swaps the top heading for a
 * page header. Per-cabinet sections take their devices, IO rows, components and wires from hashes
 * of pointers into the document or a local row list, so those must stay alive and unchanged until
 * the text is built. The document is only read, and nothing is kept between calls.
 */
#include "modules/elec/export/elec_export.h"

#include "modules/elec/domain/elec_device_plan.h"
#include "state/timing.h"
#include "text/number_format.h"
#include "text/utf16.h"
#include "update/update_service.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <cmath>

namespace kvq {

namespace {

// ---- text conventions of the Markdown reports ----

// A table cell: bars escaped, every line break a space, so that no text ends the row.
QString mdCell(const QString& text)
{
    const auto special
        = [](QChar c) { return c == u'|' || c == u'\n' || c == u'\r' || c == u'\u2028' || c == u'\u2029'; };
    // Text without special characters goes back as it is, sharing its data instead of detaching a
    // copy for replacements that would change nothing.
    if (std::none_of(text.begin(), text.end(), special))
        return text;
    QString s = text;
    s.replace(QLatin1Char('|'), QStringLiteral("\\|"));
    // The pair goes before the single characters: otherwise a carriage return plus line feed would
    // turn into two spaces instead of one.
    s.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    for (const QChar breakChar : { QChar(u'\n'), QChar(u'\r'), QChar(u'\u2028'), QChar(u'\u2029') })
        s.replace(breakChar, QLatin1Char(' '));
    return s;
}

// Fixed decimals; from 1e21 on, the shortest exponential form.
QString fixed(double value, int decimals)
{
    // Infinities and NaN fail the first test and go to formatFixed along with the ordinary values.
    if (std::isfinite(value) && std::fabs(value) >= 1e21)
        return formatShortest(value);
    return formatFixed(value, decimals);
}

QString percent(double confidence)
{
    // Expects a fraction, so 0.87 gives 87; the percent sign is left to the caller.
    return fixed(confidence * 100, 0);
}

QString num(qint64 n)
{
    // QString::number ignores the locale, so no group separators slip into the tables.
    return QString::number(n);
}

qint64 sum4(qint64 a, qint64 b, qint64 c, qint64 d)
{
    // The counts come from the document and may be large; plain qint64 addition would be undefined
    // on overflow, hence saturatingAdd for each step.
    return saturatingAdd(saturatingAdd(a, b), saturatingAdd(c, d));
}

QString ioText(qint64 di, qint64 dout, qint64 ai, qint64 aout)
{
    // The order is DI, DO, AI, AO. All four arguments have the same type, so a swapped pair would
    // compile and only show up as wrong figures.
    return QStringLiteral("DI ") + num(di) + QStringLiteral(" · DO ") + num(dout) + QStringLiteral(" · AI ")
        + num(ai) + QStringLiteral(" · AO ") + num(aout);
}

QString levelWord(ElecIssueLevel level)
{
    // Shared by the Markdown and the HTML issue tables, so both show the same label for a level.
    return elecEnumLabel(level);
}

// Lines joined by single line feeds; an empty line is an empty entry. The text grows in place,
// so a long report is not copied line by line once more at the end.
class Lines {
public:
    // Each use adds one line. Since + binds tighter than <<, a chain such as a + b << c adds two
    // lines, a joined with b and then c. The text is not escaped; only row() does that.
    Lines& operator<<(const QString& line)
    {
        _newLine();
        _text += line;
        return *this;
    }
    void row(const QStringList& cells)
    {
        // An empty cell still keeps its column: a, empty, b gives "| a |  | b |". The number of
        // cells is not compared with the header, so a row must list its values in the order and
        // number of the titles.
        _newLine();
        _text += QStringLiteral("| ");
        for (qsizetype i = 0; i < cells.size(); ++i) {
            if (i > 0)
                _text += QStringLiteral(" | ");
            _text += mdCell(cells[i]);
        }
        _text += QStringLiteral(" |");
    }
    void header(const QStringList& titles)
    {
        row(titles);
        // Markdown recognises a table by this delimiter row, which needs as many cells as the
        // title row: two titles give "| --- | --- |".
        row(QStringList(titles.size(), QStringLiteral("---")));
    }
    // The empty line after the heading sets it apart from the table, list or fence that follows.
    void section(const QString& heading) { *this << heading << QString(); }
    void fence(const char* language, const QStringList& body)
    {
        *this << QStringLiteral("```") + QLatin1String(language);
        // Body entries are written unescaped, and an entry may hold several lines itself. A
        // Mermaid graph arrives as one entry ending in a line feed, which leaves an empty line
        // before the closing fence.
        for (const QString& line : body)
            *this << line;
        *this << QStringLiteral("```");
    }
    // The reference lives only as long as the Lines object; the report functions return QString by
    // value, so their result outlasts the local buffer.
    const QString& text() const { return _text; }

private:
    void _newLine()
    {
        // The break is written before a line, not after it, so the text has no trailing line feed.
        // Counting lines rather than testing for empty text matters when the first line is empty:
        // an empty line and then "a" must give a line feed followed by "a".
        if (_count++ > 0)
            _text += QLatin1Char('\n');
    }

    QString _text;
    qsizetype _count = 0;
};

QString dateText(const Clock& clock)
{
    // The date comes from the clock handed in, so a fixed clock gives a repeatable report. Month
    // and day are padded to two digits: 7 March 2031 becomes 2031-03-07.
    const QDate d = clock.now().date();
    return QString::number(d.year()) + QLatin1Char('-')
        + QStringLiteral("%1").arg(d.month(), 2, 10, QLatin1Char('0')) + QLatin1Char('-')
        + QStringLiteral("%1").arg(d.day(), 2, 10, QLatin1Char('0'));
}

// The A4 page header in front of a report body whose own top heading gives way to it.
QString a4Wrap(const QString& title, const QString& body, const ElecDoc& doc, const QString& subtitle,
    const Clock& clock)
{
    const QString date = dateText(clock);
    QString rest = body;
    // Only a first-level heading at the very start is cut, and only if a line follows it; "## "
    // does not match, because its second character is no space. The loop then drops the blanks
    // behind the heading, so the rest starts at the first real content. Later first-level headings
    // stay in place.
    if (body.startsWith(QStringLiteral("# ")) && body.contains(QLatin1Char('\n'))) {
        qsizetype i = body.indexOf(QLatin1Char('\n')) + 1;
        while (i < body.size() && isUnicodeBlank(body.at(i)))
            ++i;
        rest = body.mid(i);
    }
    const ElecDesignBasis& b = doc.basis;
    Lines out;
    // The two spaces after the subtitle are a Markdown hard line break; without them both quote
    // lines would flow into one.
    out << QStringLiteral("# ") + title << QString()
        << QStringLiteral("> **A4 纵向** · 210×297 mm · 页边距 20 mm · ") + subtitle + QStringLiteral("  ")
        << QStringLiteral("> 由 KVQ 电气架构推理生成 · ") + date << QString();
    out.header({ QStringLiteral("项目"), QStringLiteral("内容") });
    out.row({ QStringLiteral("文档类型"), title });
    out.row({ QStringLiteral("版本 / 日期"), runningVersion() + QStringLiteral(" / ") + date });
    out.row({ QStringLiteral("柜体数量"), num(doc.cabinetSpecs.size()) });
    // This counts the rows from elecIoRows, not the DI, DO, AI and AO figures stored on the
    // cabinets, so it can differ from the cabinet totals.
    out.row({ QStringLiteral("IO 点数"), num(elecIoRows(doc).size()) });
    out.row({ QStringLiteral("位号规则"), b.tagPrefix + b.tagSeparator + QStringLiteral("流水号") });
    out.row({ QStringLiteral("品牌要求"), b.brand });
    out.row({ QStringLiteral("网络 / 总线"), b.network + QStringLiteral(" / ") + b.fieldbus });
    // The empty line before the rule matters: three dashes directly under a line of paragraph text
    // are read by Markdown as a heading underline.
    out << QString() << QStringLiteral("---") << QString() << rest;
    // Lines leaves no final line feed, so the A4 variants end with one while the plain reports do
    // not get it added.
    return out.text() + QLatin1Char('\n');
}

// The ledger devices of each cabinet code, in ledger order: the per-cabinet reports look their
// devices up here instead of scanning the whole ledger once per cabinet.
QHash<QString, QList<const ElecDeviceSpec*>> devicesByCabinet(const ElecDoc& doc)
{
    QHash<QString, QList<const ElecDeviceSpec*>> out;
    // Indexing creates the list on first use. The stored pointers refer to the document's own
    // device list and become invalid if that list is changed. A device whose code matches no
    // cabinet lands under a key that the per-cabinet reports never ask for.
    for (const ElecDeviceSpec& d : doc.devices)
        out[d.cabinetCode].append(&d);
    return out;
}

// ---- Mermaid ----

QString node(const char* prefix, const QString& code)
{
    // Mermaid ids cannot carry arbitrary text, so everything but ASCII letters and digits becomes
    // an underscore: prefix C and code A-1 give C_A_1. The unaltered code still appears in the
    // label. An edge and its node must both build the id here, or Mermaid would draw a second,
    // unlabelled node.
    QString id = QLatin1String(prefix) + QLatin1Char('_');
    for (const QChar c : code) {
        const char16_t u = c.unicode();
        const bool plain = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9');
        id += plain ? c : QLatin1Char('_');
    }
    return id;
}

// A double quote would end the label early and break the graph.
QString nodeLine(const QString& id, const QString& label)
{
    QString text = label;
    // Mermaid writes character entities with a leading # instead of &, and shows this one as a
    // double quote inside the label.
    text.replace(QLatin1Char('"'), QStringLiteral("#quot;"));
    return QStringLiteral("  ") + id + QStringLiteral("[\"") + text + QStringLiteral("\"]\n");
}

} // namespace

// Builds the graph as lines that each end in a line feed. The simplified form hangs every zone
// under one fixed root; the full form draws a node per cabinet entry and at most one incoming edge
// for each.
QString elecCabinetMermaid(const ElecDoc& doc, bool simplified)
{
    QString out = QStringLiteral("graph TD\n");
    if (simplified) {
        // The root has the same label for every document. Zone ids begin with Z_, so none can
        // coincide with ROOT.
        out += nodeLine(QStringLiteral("ROOT"), QStringLiteral("1Q601 总配电柜"));
        for (const ElecZoneSpec& z : doc.zones) {
            const QString id = node("Z", z.code);
            // The doubled backslash puts the two characters backslash and n into the label, not a
            // real line feed, so the node statement stays on a single line.
            out += nodeLine(id,
                z.code + QLatin1Char(' ') + z.name + QStringLiteral("\\n") + fixed(z.powerKw, 1)
                    + QStringLiteral(" kW"));
            out += QStringLiteral("  ROOT --> ") + id + QLatin1Char('\n');
        }
        return out;
    }
    // Distinct cabinet codes in document order. The set only speeds up the duplicate test; the
    // list keeps the order, which later decides which feeder wins.
    QStringList codes;
    QSet<QString> seen;
    for (const ElecCabinetSpec& c : doc.cabinetSpecs)
        if (!seen.contains(c.code)) {
            seen.insert(c.code);
            codes.append(c.code);
        }
    // All nodes are written before the first edge. The IO figure is the sum of the four counts, so
    // 16, 8, 4 and 2 show as 30 IO.
    for (const ElecCabinetSpec& c : doc.cabinetSpecs)
        out += nodeLine(node("C", c.code),
            c.code + QLatin1Char(' ') + c.name + QStringLiteral("\\n") + fixed(c.powerKw, 1)
                + QStringLiteral(" kW · ") + num(sum4(c.ioDi, c.ioDo, c.ioAi, c.ioAo))
                + QStringLiteral(" IO"));
    // Most cabinets name the same few feeders: the codes each feed text contains are found once.
    QHash<QString, QStringList> feedersIn;
    for (const ElecCabinetSpec& c : doc.cabinetSpecs) {
        auto it = feedersIn.constFind(c.feedFrom);
        // The feed is free text searched for known codes, not a code itself: with codes A1 and A2,
        // the text "A1 / Q3" yields A1. The result depends on the text alone and not on the
        // cabinet, which is why it can be cached per text; the cabinet's own code is dropped
        // later.
        if (it == feedersIn.constEnd()) {
            QStringList found;
            for (const QString& code : codes)
                if (c.feedFrom.contains(code))
                    found.append(code);
            it = feedersIn.insert(c.feedFrom, found);
        }
        for (const QString& feeder : *it) {
            // A feed text may mention the cabinet itself. For cabinet A1 with the feed "A1 A2" the
            // list is A1, A2; the first is skipped and the edge comes from A2. Without this test
            // the cabinet would point to itself.
            if (feeder == c.code)
                continue;
            out += QStringLiteral("  ") + node("C", feeder) + QStringLiteral(" --> ") + node("C", c.code)
                + QLatin1Char('\n');
            // The first other code wins, so a cabinet gets one feeder even if its text names
            // several. If none is found, the node stays without an incoming edge.
            break;
        }
    }
    return out;
}

// ---- cabinet master list ----

namespace {

void writeCabinetMarkdown(Lines& out, const ElecDoc& doc, const QList<ElecIoRow>& ioRows)
{
    // The IO rows come from the caller, so the master report can use one list both here and in its
    // cabinet sheets. Sections for rules, devices, zones, IO rows, pending items and issues are
    // left out when empty; the cabinet table and both graphs are always written.
    out.section(QStringLiteral("# 电气配电柜总清单"));
    out << QStringLiteral("> 由 KVQ 电气架构推理生成；置信度 ") + percent(doc.confidence) + QLatin1Char('%')
            + (doc.aiModel.isEmpty() ? QString() : QStringLiteral(" · ") + doc.aiModel)
            + QStringLiteral("。");
    // The lone quote mark keeps the quote block going but starts a new paragraph in it, so the
    // reason does not run into the confidence line.
    if (!doc.aiReason.isEmpty())
        out << QStringLiteral(">") << QStringLiteral("> ") + doc.aiReason;
    double power = 0;
    qint64 di = 0, dout = 0, ai = 0, aout = 0;
    // Totals add up the figures stored on the cabinets, not those of the device ledger or the IO
    // table, so they can differ from both. Power is a plain floating-point sum, rounded only when
    // printed.
    for (const ElecCabinetSpec& c : doc.cabinetSpecs) {
        power += c.powerKw;
        di = saturatingAdd(di, c.ioDi);
        dout = saturatingAdd(dout, c.ioDo);
        ai = saturatingAdd(ai, c.ioAi);
        aout = saturatingAdd(aout, c.ioAo);
    }
    out << QString();
    out.header({ QStringLiteral("项目"), QStringLiteral("内容") });
    out.row({ QStringLiteral("分区"), num(doc.zones.size()) });
    out.row({ QStringLiteral("电柜"), num(doc.cabinetSpecs.size()) });
    out.row({ QStringLiteral("柜清单功率"), fixed(power, 1) + QStringLiteral(" kW") });
    out.row({ QStringLiteral("柜清单 IO"), ioText(di, dout, ai, aout) });
    out << QString();

    if (!doc.rules.isEmpty()) {
        out.section(QStringLiteral("## 设计规则"));
        for (const ElecDesignRule& r : doc.rules)
            out << QStringLiteral("- **") + r.key + QStringLiteral("**：") + r.value;
        out << QString();
    }
    if (!doc.devices.isEmpty()) {
        out.section(QStringLiteral("## 设备流水账"));
        out.header({ "位号", "名称", "功能", "驱动", "功率 kW", "电压", "型号", "供应商", "DI", "DO", "AI",
            "AO", "电柜", "位置号" });
        for (const ElecDeviceSpec& d : doc.devices) {
            // Device counts are worked out from the device and the design basis, whereas zones and
            // cabinets print the figures stored on them.
            const ElecIoCounts io = elecDeviceIoCounts(d, doc.basis);
            out.row({ d.tag, d.name, d.function, d.drive, fixed(d.powerKw, 2), d.voltage, d.model, d.supplier,
                num(io.di), num(io.dout), num(io.ai), num(io.aout), d.cabinetCode, d.position });
        }
        out << QString();
    }
    if (!doc.zones.isEmpty()) {
        out.section(QStringLiteral("## 分区清单"));
        out.header({ "分区", "名称", "区属", "位置", "功率 kW", "DI", "DO", "AI", "AO", "备注" });
        for (const ElecZoneSpec& z : doc.zones)
            out.row({ z.code, z.name, z.areaType, z.location, fixed(z.powerKw, 1), num(z.ioDi), num(z.ioDo),
                num(z.ioAi), num(z.ioAo), z.note });
        out << QString();
    }
    out.section(QStringLiteral("## 电柜总清单"));
    out.header({ "柜号", "柜名", "分区", "区属/形式", "材质/尺寸", "功率 kW", "主断路器", "馈电", "DI", "DO",
        "AI", "AO", "变频", "伺服", "PLC/远程站", "中间继电器", "备注" });
    // Several fields share a cell here, such as area type with form and feeder with its breaker,
    // so the 17 titles above cover more than 17 fields. A new column must go into both lists at
    // the same position.
    for (const ElecCabinetSpec& c : doc.cabinetSpecs)
        out.row({ c.code, c.name, c.zone, c.areaType + QLatin1Char('/') + c.form,
            c.material + QLatin1Char('/') + c.size, fixed(c.powerKw, 1), c.mainBreaker,
            c.feedFrom + QStringLiteral(" / ") + c.feederBreaker, num(c.ioDi), num(c.ioDo), num(c.ioAi),
            num(c.ioAo), num(c.vfd), num(c.servo), c.plc + QLatin1Char(' ') + c.remoteStation, num(c.relay),
            c.note });
    out << QString();
    if (!ioRows.isEmpty()) {
        out.section(QStringLiteral("## IO 表"));
        out.header({ "地址", "类型", "点名", "设备", "电柜" });
        for (const ElecIoRow& r : ioRows)
            out.row({ r.address, elecIoTypeLabel(r.type), r.point, r.device, r.cabinet });
        out << QString();
    }
    if (!doc.pendingItems.isEmpty()) {
        out.section(QStringLiteral("## 待给项"));
        out.header({ "内容", "影响" });
        for (const ElecPendingItem& p : doc.pendingItems)
            out.row({ p.content, p.impact });
        out << QString();
    }
    if (!doc.issues.isEmpty()) {
        out.section(QStringLiteral("## 问题清单 / 逻辑矛盾"));
        out.header({ "级别", "问题", "建议" });
        for (const ElecIssue& i : doc.issues)
            out.row({ levelWord(i.level), i.message, i.suggestion });
        out << QString();
    }
    out.section(QStringLiteral("## 网络拓扑图（完整）"));
    // The whole graph is one body entry; fence() writes it unescaped, as Mermaid needs the
    // brackets and quotes intact.
    out.fence("mermaid", { elecCabinetMermaid(doc) });
    out << QString();
    out.section(QStringLiteral("## 简化网络拓扑图（按分区）"));
    out.fence("mermaid", { elecCabinetMermaid(doc, true) });
}

} // namespace

QString elecCabinetMarkdown(const ElecDoc& doc)
{
    Lines out;
    // The last line is the closing fence of the second graph, so anything appended after it must
    // begin on a new line.
    writeCabinetMarkdown(out, doc, elecIoRows(doc));
    return out.text();
}

// ---- cabinets one by one ----

QString elecCabinetLayoutMarkdown(const ElecCabinetSpec& cabinet)
{
    Lines out;
    // This first-level heading is what a4Wrap removes when the text goes into a page; it must stay
    // the first line for that to work.
    out.section(QStringLiteral("# 柜内初步排布 · ") + cabinet.code + QLatin1Char(' ') + cabinet.name);
    out.fence("text", elecCabinetLayoutLines(cabinet));
    return out.text();
}

QString elecInstallationMarkdown(const ElecDoc& doc)
{
    Lines out;
    out.section(QStringLiteral("# 电气柜安装图 / 排布"));
    for (const ElecCabinetSpec& c : doc.cabinetSpecs) {
        out.section(QStringLiteral("## ") + c.code + QLatin1Char(' ') + c.name);
        out.fence("text", elecCabinetLayoutLines(c));
        // Keeps an empty line between the closing fence and the next cabinet's heading.
        out << QString();
    }
    return out.text();
}

namespace {

// The selection sheet of one cabinet from its ledger devices and IO rows.
void writeSelection(Lines& out, const ElecCabinetSpec& c, const QList<const ElecDeviceSpec*>& devices,
    const QList<const ElecIoRow*>& rows)
{
    // The sheet opens with a first-level heading because it also serves as a report of its own. In
    // the master report that heading appears once for each cabinet.
    out.section(QStringLiteral("# 柜内选型清单 · ") + c.code + QLatin1Char(' ') + c.name);
    out.header({ QStringLiteral("项目"), QStringLiteral("内容") });
    out.row({ QStringLiteral("柜号"), c.code });
    out.row({ QStringLiteral("分区"), c.zone });
    out.row({ QStringLiteral("柜体"),
        c.form + QStringLiteral(" / ") + c.material + QStringLiteral(" / ") + c.size });
    out.row({ QStringLiteral("安装"), c.mounting });
    out.row({ QStringLiteral("功率"), fixed(c.powerKw, 2) + QStringLiteral(" kW") });
    out.row({ QStringLiteral("主断路器"), c.mainBreaker });
    out.row({ QStringLiteral("馈电"), c.feedFrom + QStringLiteral(" / ") + c.feederBreaker });
    // These are the counts stored on the cabinet; the IO table further down lists the given rows,
    // and nothing reconciles the two.
    out.row({ QStringLiteral("IO"), ioText(c.ioDi, c.ioDo, c.ioAi, c.ioAo) });
    out.row({ QStringLiteral("PLC / 远程站"), c.plc + QLatin1Char(' ') + c.remoteStation });
    out << QString();

    out.section(QStringLiteral("## 设备"));
    out.header({ "位号", "名称", "功能", "驱动", "功率 kW", "型号", "供应商" });
    // With no devices the table keeps just its header, while the IO section is left out altogether
    // when there are no rows.
    for (const ElecDeviceSpec* d : devices)
        out.row({ d->tag, d->name, d->function, d->drive, fixed(d->powerKw, 2), d->model, d->supplier });
    out << QString();

    out.section(QStringLiteral("## 柜内选型"));
    for (const QString& part : c.components)
        out << QStringLiteral("- ") + part;
    out << QString();

    if (!rows.isEmpty()) {
        out.section(QStringLiteral("## 柜内 IO"));
        out.header({ "地址", "类型", "点名", "设备" });
        for (const ElecIoRow* r : rows)
            out.row({ r->address, elecIoTypeLabel(r->type), r->point, r->device });
        out << QString();
    }
    out.section(QStringLiteral("## 柜内初步排布"));
    out.fence("text", elecCabinetLayoutLines(c));
}

} // namespace

QString elecCabinetSelectionMarkdown(const ElecDoc& doc, const ElecCabinetSpec& c)
{
    // The pointers gathered below refer to elements of this list, so it must be a named local that
    // outlives the call to writeSelection.
    const QList<ElecIoRow> ioRows = elecIoRows(doc);
    QList<const ElecIoRow*> rows;
    for (const ElecIoRow& r : ioRows)
        if (r.cabinet == c.code)
            rows.append(&r);
    Lines out;
    // The temporary hash is gone after this statement, but its pointers refer to the document's
    // devices. For a code without devices, value() yields an empty list.
    writeSelection(out, c, devicesByCabinet(doc).value(c.code), rows);
    return out.text();
}

// The IO rows and the devices are grouped by cabinet once for the whole report.
QString elecMasterMarkdown(const ElecDoc& doc)
{
    // The hash below stores pointers into this list, so it must not be changed or go out of scope
    // before the last sheet is written.
    const QList<ElecIoRow> ioRows = elecIoRows(doc);
    QHash<QString, QList<const ElecIoRow*>> rowsOf;
    for (const ElecIoRow& r : ioRows)
        rowsOf[r.cabinet].append(&r);
    const QHash<QString, QList<const ElecDeviceSpec*>> devicesOf = devicesByCabinet(doc);
    Lines out;
    writeCabinetMarkdown(out, doc, ioRows);
    // The cabinet part ends on a closing fence; this empty line separates it from the index
    // heading.
    out << QString();
    out.section(QStringLiteral("## 柜内选型清单索引"));
    for (const ElecCabinetSpec& c : doc.cabinetSpecs)
        out << QStringLiteral("- ") + c.code + QLatin1Char(' ') + c.name;
    for (const ElecCabinetSpec& c : doc.cabinetSpecs) {
        out << QString() << QStringLiteral("---") << QString();
        // Looking up with value() leaves the hash untouched and gives an empty list for a cabinet
        // without devices or rows.
        writeSelection(out, c, devicesOf.value(c.code), rowsOf.value(c.code));
    }
    return out.text();
}

QString elecA4CabinetLayoutMarkdown(const ElecDoc& doc, const ElecCabinetSpec& cabinet, const Clock& clock)
{
    // The wrapper cuts the inner heading, which held code and name. The new title carries just the
    // code, so the name moves into the subtitle.
    return a4Wrap(QStringLiteral("柜内初步排布 · ") + cabinet.code, elecCabinetLayoutMarkdown(cabinet), doc,
        cabinet.name + QStringLiteral(" / 柜前视 / 安装位置"), clock);
}

QString elecA4InstallationMarkdown(const ElecDoc& doc, const Clock& clock)
{
    return a4Wrap(QStringLiteral("电气柜安装图 / 排布"), elecInstallationMarkdown(doc), doc,
        QStringLiteral("柜体尺寸 / 安装 / 柜前视初步排布"), clock);
}

QString elecA4CabinetSelectionMarkdown(const ElecDoc& doc, const ElecCabinetSpec& cabinet, const Clock& clock)
{
    return a4Wrap(QStringLiteral("柜内选型清单 · ") + cabinet.code,
        elecCabinetSelectionMarkdown(doc, cabinet), doc,
        cabinet.name + QStringLiteral(" / 设备 / 柜体 / 选型 / IO / 初步排布"), clock);
}

QString elecA4MasterMarkdown(const ElecDoc& doc, const Clock& clock)
{
    // Only the report's first heading gives way to the page header; the first-level headings of
    // the individual cabinet sheets remain in the body.
    return a4Wrap(QStringLiteral("电气配电柜总清单"), elecMasterMarkdown(doc), doc,
        QStringLiteral("设备流水账 / 电柜清单 / IO / 拓扑 / 柜内选型"), clock);
}

// ---- IO, wiring and program blocks ----

QString elecIoMarkdown(const ElecDoc& doc)
{
    Lines out;
    // Three tables from three sources: the summary prints the counts stored on the cabinets, the
    // point table the rows of elecIoRows, and the last one the counts derived for each device.
    // Differences between them point to the data and are not evened out here.
    out.section(QStringLiteral("# IO 清单"));
    out.section(QStringLiteral("## IO 汇总"));
    out.header({ "柜号", "DI", "DO", "AI", "AO", "合计" });
    for (const ElecCabinetSpec& c : doc.cabinetSpecs)
        out.row({ c.code, num(c.ioDi), num(c.ioDo), num(c.ioAi), num(c.ioAo),
            num(sum4(c.ioDi, c.ioDo, c.ioAi, c.ioAo)) });
    out << QString();
    out.section(QStringLiteral("## IO 点表"));
    out.header({ "柜号", "地址", "类型", "点名", "设备", "备注" });
    for (const ElecIoRow& r : elecIoRows(doc))
        out.row({ r.cabinet, r.address, elecIoTypeLabel(r.type), r.point, r.device, r.note });
    out << QString();
    out.section(QStringLiteral("## 设备推理依据"));
    out.header({ "位号", "设备", "类型", "驱动推导", "DI/DO/AI/AO" });
    for (const ElecDeviceSpec& d : doc.devices) {
        const ElecIoCounts io = elecDeviceIoCounts(d, doc.basis);
        // The kind is the stored one, while the drive text is derived with the design basis. The
        // counts share one cell: 2, 1, 0 and 0 give 2/1/0/0.
        out.row({ d.tag, d.name, elecDeviceKindLabel(d.kind), elecInferredDriveText(d, doc.basis),
            QStringList { num(io.di), num(io.dout), num(io.ai), num(io.aout) }.join(QLatin1Char('/')) });
    }
    return out.text();
}

namespace {

QString componentWord(ElecComponentKind kind)
{
    // The enum value is the index, so the words must follow the declaration order of
    // ElecComponentKind. A new enumerator needs its word at the same position, since the index is
    // used unchecked.
    static const char* words[]
        = { "电源", "断路器", "接触器", "继电器", "端子", "电机", "传感器", "PLC", "电磁阀", "其他" };
    return QString::fromUtf8(words[static_cast<int>(kind)]);
}

QString wireWord(ElecWireKind kind)
{
    // Indexed by the value of ElecWireKind in the same way, so its four words depend on that
    // enum's order.
    static const char* words[] = { "动力", "控制", "信号", "接地" };
    return QString::fromUtf8(words[static_cast<int>(kind)]);
}

QString needed(bool on)
{
    return on ? QStringLiteral("需要") : QStringLiteral("不需要");
}

// The logic blocks a device needs, by its effective kind and drive and its stored functions.
QString programBlocks(const ElecDeviceSpec& device, const ElecDesignBasis& basis)
{
    QStringList blocks;
    // Each case gives the base text for one kind. There is no default label, so a compiler that
    // checks enum switches can report an enumerator added later.
    switch (elecEffectiveDeviceKind(device)) {
    case ElecDeviceKind::motor:
        // The drive matters only for motors: vfd gives the two converter entries, any other mode
        // the contactor text.
        if (elecEffectiveDriveMode(device, basis) == ElecDriveMode::vfd)
            blocks << QStringLiteral("VFD 启停 / 频率给定 / 故障复位 / 运行反馈")
                   << QStringLiteral("变频器上游断路器 + PN 调速");
        else
            blocks << QStringLiteral("接触器启停 / 热保护 / 运行反馈");
        break;
    case ElecDeviceKind::servo:
        blocks << QStringLiteral("伺服使能 / 位置触发 / 到位反馈 / 报警复位");
        break;
    case ElecDeviceKind::cylinder:
        blocks << QStringLiteral("伸出 / 缩回 / 磁性开关到位 / 互锁");
        break;
    case ElecDeviceKind::valve:
        blocks << QStringLiteral("开阀 / 关阀 / 开到位 / 关到位");
        break;
    case ElecDeviceKind::sensor:
        blocks << QStringLiteral("信号采集 / 滤波 / 超限报警");
        break;
    case ElecDeviceKind::heater:
        blocks << QStringLiteral("加热输出 / 超温保护 / PT100 采集 / 分段控制");
        break;
    case ElecDeviceKind::cooler:
        blocks << QStringLiteral("冷却阀 / 流量 / 温度联锁");
        break;
    case ElecDeviceKind::communication:
        blocks << QStringLiteral("PN 通讯 / 心跳 / 数据映射");
        break;
    case ElecDeviceKind::magnetic:
    case ElecDeviceKind::induction:
        blocks << QStringLiteral("磁场 / 感应信号采集与联锁");
        break;
    case ElecDeviceKind::other:
        blocks << QStringLiteral("DI/DO 通用逻辑");
        break;
    }
    // Stored functions add to the base text in this fixed order, whatever their order on the
    // device. A cylinder with the feedback function thus gets its motion text followed by the
    // feedback entry, joined by a full-width semicolon.
    if (device.functions.contains(ElecFunctionKind::feedback))
        blocks << QStringLiteral("运行 / 故障反馈");
    if (device.functions.contains(ElecFunctionKind::communication))
        blocks << QStringLiteral("PN / 总线通讯");
    if (device.functions.contains(ElecFunctionKind::sensor))
        blocks << QStringLiteral("传感器 / 仪表采集");
    return blocks.join(QStringLiteral("；"));
}

// The distinct non-empty interlock texts in order of first appearance.
QStringList interlocksOf(const QList<const ElecMechanismSpec*>& mechanisms)
{
    QStringList out;
    QSet<QString> seen;
    // The set answers whether a text was seen, the list keeps the order: E1, empty, E2, E1 gives
    // E1, E2.
    for (const ElecMechanismSpec* m : mechanisms)
        if (!m->interlock.isEmpty() && !seen.contains(m->interlock)) {
            seen.insert(m->interlock);
            out.append(m->interlock);
        }
    return out;
}

} // namespace

QString elecWiringMarkdown(const ElecDoc& doc)
{
    Lines out;
    out.section(QStringLiteral("# 电气接线图 / 接线表"));
    // Components and wires are grouped by cabinet once: a wire belongs to every cabinet that holds
    // a component of either of its end ids.
    QHash<QString, QList<const ElecComponent*>> componentsOf;
    QHash<QString, QStringList> cabinetsOfId;
    for (const ElecComponent& p : doc.components) {
        componentsOf[p.cabinet].append(&p);
        // The reference points into the hash and is used only before the next insertion, which
        // could move the entry. An id that occurs in several cabinets collects all of them, each
        // one once.
        QStringList& cabinets = cabinetsOfId[p.id];
        if (!cabinets.contains(p.cabinet))
            cabinets.append(p.cabinet);
    }
    QHash<QString, QList<const ElecWire*>> wiresOf;
    for (const ElecWire& w : doc.wires) {
        // A copy, so adding the cabinets of the other end leaves the lookup table unchanged. With
        // end a in C1 and end b in C1 and C2 the union is C1, C2, and the wire is listed once in
        // each. A wire whose ends match no component id appears nowhere.
        QStringList cabinets = cabinetsOfId.value(w.a);
        for (const QString& cabinet : cabinetsOfId.value(w.b))
            if (!cabinets.contains(cabinet))
                cabinets.append(cabinet);
        for (const QString& cabinet : cabinets)
            wiresOf[cabinet].append(&w);
    }
    // The document's cabinet list drives the output, so components filed under a code missing from
    // that list are not printed.
    for (const ElecCabinetSpec& c : doc.cabinetSpecs) {
        out.section(QStringLiteral("## ") + c.code + QLatin1Char(' ') + c.name);
        out.section(QStringLiteral("### 柜内元件"));
        out.header({ "代号", "名称", "类型", "规格", "电压 / 电流", "端子" });
        for (const ElecComponent* p : componentsOf.value(c.code))
            out.row({ p->ref, p->label, componentWord(p->kind), p->spec,
                p->voltage + QLatin1Char(' ') + p->current, p->terminal });
        out << QString();
        out.section(QStringLiteral("### 柜内导线"));
        out.header({ "线号", "起点", "终点", "类型", "回路" });
        for (const ElecWire* w : wiresOf.value(c.code))
            out.row({ w->id, w->a, w->b, wireWord(w->kind), w->net });
        out << QString();
    }
    return out.text();
}

QString elecProgramMarkdown(const ElecDoc& doc)
{
    const ElecDesignBasis& b = doc.basis;
    Lines out;
    out.section(QStringLiteral("# 程序块逻辑"));
    out.section(QStringLiteral("## 控制原则"));
    out << QStringLiteral("- 位号规则：") + b.tagPrefix + b.tagSeparator + QStringLiteral("流水号")
        << QStringLiteral("- 信号隔离：") + needed(b.signalIsolation) + QStringLiteral("；中间继电器：")
            + needed(b.interposingRelay)
        << QStringLiteral("- 网络：") + b.network << QStringLiteral("- 总线：") + b.fieldbus << QString();
    const QHash<QString, QList<const ElecDeviceSpec*>> devicesOf = devicesByCabinet(doc);
    QHash<QString, QList<const ElecMechanismSpec*>> mechanismsOf;
    // Mechanisms are grouped by their device field, which is matched below against the device's
    // id, not its tag.
    for (const ElecMechanismSpec& m : doc.mechanisms)
        mechanismsOf[m.device].append(&m);
    for (const ElecCabinetSpec& c : doc.cabinetSpecs) {
        out.section(QStringLiteral("## ") + c.code + QLatin1Char(' ') + c.name);
        const QList<const ElecDeviceSpec*> devices = devicesOf.value(c.code);
        if (devices.isEmpty()) {
            // A cabinet without devices gets this line in place of an empty section.
            out << QStringLiteral("- 本柜无设备逻辑。") << QString();
            continue;
        }
        for (const ElecDeviceSpec* d : devices) {
            out.section(QStringLiteral("### ") + d->tag + QLatin1Char(' ') + d->name);
            // The stored kind is printed here, but programBlocks picks its text by
            // elecEffectiveDeviceKind, so the two lines can refer to different kinds.
            out << QStringLiteral("- 类型 / 驱动：") + elecDeviceKindLabel(d->kind) + QStringLiteral(" / ")
                    + elecInferredDriveText(*d, b)
                << QStringLiteral("- 功能：") + d->function + QStringLiteral("；机构：") + d->mechanism
                << QStringLiteral("- 逻辑块：") + programBlocks(*d, b);
            const QList<const ElecMechanismSpec*> mine = mechanismsOf.value(d->id);
            const QStringList groups = interlocksOf(mine);
            if (!groups.isEmpty()) {
                QStringList names;
                for (const ElecMechanismSpec* m : mine)
                    names.append(m->name);
                out << QStringLiteral("- 联锁组：") + groups.join(QStringLiteral("、")) + QStringLiteral("（")
                        + names.join(QStringLiteral(" / ")) + QStringLiteral("）");
            }
            out << QString();
        }
    }
    QList<const ElecMechanismSpec*> all;
    // interlocksOf takes pointers so that it can serve both one device's mechanisms and, as here,
    // the whole document.
    for (const ElecMechanismSpec& m : doc.mechanisms)
        all.append(&m);
    const QStringList groups = interlocksOf(all);
    if (!groups.isEmpty()) {
        out.section(QStringLiteral("## 互锁组汇总"));
        QHash<QString, QStringList> members;
        // Mechanisms without an interlock collect under the empty key, which is never printed
        // because interlocksOf drops empty texts. With M1 on D1 and M2 on D2 both naming E1, the
        // line for E1 reads M1(D1) ↔ M2(D2).
        for (const ElecMechanismSpec* m : all)
            members[m->interlock].append(m->name + QLatin1Char('(') + m->device + QLatin1Char(')'));
        for (const QString& g : groups)
            out << QStringLiteral("- **") + g + QStringLiteral("**：")
                    + members.value(g).join(QStringLiteral(" ↔ "));
    }
    return out.text();
}

QString elecA4IoMarkdown(const ElecDoc& doc, const Clock& clock)
{
    return a4Wrap(
        QStringLiteral("IO 清单"), elecIoMarkdown(doc), doc, QStringLiteral("按设备 / 电柜逐点编号"), clock);
}

QString elecA4WiringMarkdown(const ElecDoc& doc, const Clock& clock)
{
    return a4Wrap(QStringLiteral("电气接线图 / 接线表"), elecWiringMarkdown(doc), doc,
        QStringLiteral("柜内元件与导线连接"), clock);
}

QString elecA4ProgramMarkdown(const ElecDoc& doc, const Clock& clock)
{
    return a4Wrap(QStringLiteral("程序块逻辑"), elecProgramMarkdown(doc), doc,
        QStringLiteral("电机 / 伺服 / 气缸 / 加热 / 反馈 / 通讯 / 联锁"), clock);
}

// ---- HTML table workbook ----

namespace {

QString html(const QString& text)
{
    QString s = text;
    // The ampersand must go first: done later, it would escape the one in an already written
    // entity, turning &lt; into &amp;lt;.
    s.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    s.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    s.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    // The break tag goes in last, or its own angle brackets would be escaped. Quotes are left
    // alone, so the result suits element content, not attribute values.
    s.replace(QLatin1Char('\n'), QStringLiteral("<br/>"));
    return s;
}

QString tableOpen(const QStringList& headers)
{
    QString s = QStringLiteral("<table border=\"1\"><tr>");
    // Titles are inserted unescaped, so they must be plain literals without markup. The table
    // stays open; the caller adds the closing tag.
    for (const QString& h : headers)
        s += QStringLiteral("<th>") + h + QStringLiteral("</th>");
    return s + QStringLiteral("</tr>");
}

// Text cells pass through the escaping; numbers are given as text already.
struct Cell {
    // The constructors are deliberately implicit: a braced row can then mix texts, counts and real
    // numbers, and each value picks its own formatting.
    Cell(const QString& text)
        : value(html(text))
    {
    }
    // Counts must already be qint64. A plain int converts equally well to qint64 and double, so
    // the call would be ambiguous.
    Cell(qint64 n)
        : value(QString::number(n))
    {
    }
    // Writes the shortest form rather than fixed decimals, so a power of 1.25 stays 1.25 here
    // although the Markdown cabinet table rounds it to one decimal.
    Cell(double real)
        : value(formatShortest(real))
    {
    }
    QString value;
};

QString tableRow(std::initializer_list<Cell> cells)
{
    QStringList values;
    for (const Cell& c : cells)
        values.append(c.value);
    // The separator carries both the closing and the opening tag, so the first and last cell tags
    // have to stand outside the join.
    return QStringLiteral("<tr><td>") + values.join(QStringLiteral("</td><td>"))
        + QStringLiteral("</td></tr>");
}

} // namespace

QString elecCabinetXls(const ElecDoc& doc)
{
    // Entries are joined with line feeds only at the end, so each one forms a line of the page.
    // Unlike in the Markdown report, all tables are written even when their lists are empty.
    QStringList out;
    const QString close = QStringLiteral("</table>");
    out << QStringLiteral("<html><head><meta charset=\"utf-8\"></head><body>")
        << QStringLiteral("<h2>") + html(QStringLiteral("电气配电柜总清单")) + QStringLiteral("</h2>")
        << QStringLiteral("<p>置信度 ") + percent(doc.confidence) + QLatin1Char('%')
            + (doc.aiModel.isEmpty() ? QString() : QStringLiteral(" · ") + html(doc.aiModel))
            + QStringLiteral("</p>");
    if (!doc.aiReason.isEmpty())
        out << QStringLiteral("<p><b>推理说明：</b>") + html(doc.aiReason) + QStringLiteral("</p>");

    out << QStringLiteral("<h3>设备流水账</h3>")
        << tableOpen({ "位号", "名称", "功能", "驱动", "功率 kW", "电压", "型号", "供应商", "DI", "DO", "AI",
               "AO", "电柜", "位置号" });
    for (const ElecDeviceSpec& d : doc.devices) {
        const ElecIoCounts io = elecDeviceIoCounts(d, doc.basis);
        out << tableRow({ d.tag, d.name, d.function, d.drive, d.powerKw, d.voltage, d.model, d.supplier,
            io.di, io.dout, io.ai, io.aout, d.cabinetCode, d.position });
    }
    // Each heading entry first closes the table before it. A new table inserted into this chain
    // must do the same, or it would end up nested in the previous one.
    out << close << QStringLiteral("<h3>分区清单</h3>")
        << tableOpen({ "分区", "名称", "区属", "位置", "功率 kW", "DI", "DO", "AI", "AO", "备注" });
    for (const ElecZoneSpec& z : doc.zones)
        out << tableRow(
            { z.code, z.name, z.areaType, z.location, z.powerKw, z.ioDi, z.ioDo, z.ioAi, z.ioAo, z.note });
    out << close << QStringLiteral("<h3>电柜总清单</h3>")
        << tableOpen({ "柜号", "柜名", "分区", "区属", "形式", "材质", "尺寸", "安装", "功率 kW", "主断路器",
               "馈电", "DI", "DO", "AI", "AO", "变频", "伺服", "PLC/远程站", "中间继电器", "主要器件",
               "备注" });
    // The joined texts are wrapped in QString so that one implicit conversion leads to Cell, even
    // where + yields a string-builder expression. Form, material and size have columns of their
    // own here, giving 21 values that must match the titles.
    for (const ElecCabinetSpec& c : doc.cabinetSpecs)
        out << tableRow({ c.code, c.name, c.zone, c.areaType, c.form, c.material, c.size, c.mounting,
            c.powerKw, c.mainBreaker, QString(c.feedFrom + QStringLiteral(" / ") + c.feederBreaker), c.ioDi,
            c.ioDo, c.ioAi, c.ioAo, c.vfd, c.servo, QString(c.plc + QLatin1Char(' ') + c.remoteStation),
            c.relay, c.components.join(QStringLiteral("；")), c.note });
    out << close << QStringLiteral("<h3>IO 表</h3>")
        << tableOpen({ "地址", "类型", "点名", "设备", "电柜", "备注" });
    for (const ElecIoRow& r : elecIoRows(doc))
        out << tableRow({ r.address, elecIoTypeLabel(r.type), r.point, r.device, r.cabinet, r.note });
    out << close << QStringLiteral("<h3>设计规则</h3>") + tableOpen({ "规则", "内容" });
    for (const ElecDesignRule& r : doc.rules)
        out << tableRow({ r.key, r.value });
    out << close << QStringLiteral("<h3>待给项</h3>") + tableOpen({ "内容", "影响" });
    for (const ElecPendingItem& p : doc.pendingItems)
        out << tableRow({ p.content, p.impact });
    out << close << QStringLiteral("<h3>问题清单 / 逻辑矛盾</h3>") + tableOpen({ "级别", "问题", "建议" });
    for (const ElecIssue& i : doc.issues)
        out << tableRow({ levelWord(i.level), i.message, i.suggestion });
    // Closes the issue table, the last one opened, before the body and the page end.
    out << close << QStringLiteral("</body></html>");
    return out.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

} // namespace kvq

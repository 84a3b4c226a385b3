/*
 * Produces a checked copy of an electrical document. One pass over the components gathers findings
 * in a local list: missing main kinds first, then motors without a contactor, then IO points. The
 * findings are folded into the issues the document already has, and the errors among them scale
 * its confidence down. Issues from earlier passes are replaced or kept but not removed, so a
 * problem that has been solved stays listed until someone else drops it.
 */
#include "modules/elec/domain/elec_reasoner.h"

#include "text/utf16.h"

#include <QHash>
#include <algorithm>

namespace kvq {

namespace {

ElecIssue issue(const char* code, ElecIssueLevel level, const QString& message, const char* suggestion)
{
    return { QString::fromLatin1(code), level, message, QString::fromUtf8(suggestion) };
}

bool hasKind(const QList<ElecComponent>& components, ElecComponentKind kind)
{
    return std::any_of(
        components.begin(), components.end(), [&](const ElecComponent& c) { return c.kind == kind; });
}

} // namespace

QList<ElecIssue> elecMergeIssues(const QList<ElecIssue>& current, const QList<ElecIssue>& found)
{
    QList<ElecIssue> merged;
    QHash<QString, qsizetype> index;
    // The current list goes first, so its order survives. The hash stores positions rather than
    // pointers because append may move the elements. Current [A, B] and found [B, C] give [A, new
    // B, C]; a key repeated inside one list collapses the same way.
    for (const QList<ElecIssue>* list : { &current, &found }) {
        for (const ElecIssue& i : *list) {
            // The message belongs to the key because one code can apply to several components: the
            // findings for motors M1 and M2 share a code but name different refs, so both stay.
            const QString key = i.code + QLatin1Char('|') + i.message;
            const auto it = index.constFind(key);
            if (it != index.constEnd()) {
                merged[*it] = i;
            } else {
                index.insert(key, merged.size());
                merged.append(i);
            }
        }
    }
    return merged;
}

ElecDocPtr elecValidate(const ElecDoc& doc)
{
    using K = ElecComponentKind;
    using L = ElecIssueLevel;
    const QList<ElecComponent>& c = doc.components;
    QList<ElecIssue> found;
    if (!hasKind(c, K::power))
        found.append(issue("NO_POWER", L::error, QStringLiteral("没有电源 / 进线元件"),
            "增加电源或进线端子，并标注电压与相数"));
    if (!hasKind(c, K::breaker))
        found.append(issue(
            "NO_BREAKER", L::warning, QStringLiteral("没有断路器 / 熔断器"), "在电源与负载之间增加总断路器"));
    if (!hasKind(c, K::plc))
        found.append(issue("NO_PLC", L::warning, QStringLiteral("没有 PLC / 控制器"),
            "若需要自动节拍，补充 PLC 与 IO 地址"));

    // The contactors once, not the whole list again for every motor.
    QList<const ElecComponent*> contactors;
    for (const ElecComponent& k : c)
        if (k.kind == K::contactor)
            contactors.append(&k);
    for (const ElecComponent& m : c) {
        if (m.kind != K::motor)
            continue;
        // One mention in either direction is enough: the contactor's note names the motor, or the
        // motor's note names the contactor. Wires are not consulted.
        const bool linked = std::any_of(contactors.begin(), contactors.end(),
            [&](const ElecComponent* k) { return k->note.contains(m.ref) || m.note.contains(k->ref); });
        if (!linked)
            found.append(issue("MOTOR_NO_CONTACTOR", L::info,
                m.ref + QStringLiteral(" 未关联接触器（AI / 本地初稿可能未建立控制关系）"),
                "在机构仿真确认驱动，再补充接触器与热继电器"));
    }

    QHash<QString, QString> firstUser;
    for (const ElecComponent& p : c) {
        if (!p.io)
            continue;
        // Addresses are compared trimmed, so "I0.0" and " I0.0 " count as the same one. A point
        // left with no address ends here, without the duplicate and cabinet checks.
        const QString addr = trimUnicode(p.addr);
        if (addr.isEmpty()) {
            found.append(issue("IO_NO_ADDR", L::warning, p.ref + QStringLiteral(" 有 IO 类型但没有地址"),
                "在 IO 表中补充 I/Q/AI/AQ 地址"));
            continue;
        }
        // The first user of an address stays registered. If A, B and C share one, the findings are
        // A with B and A with C.
        const auto it = firstUser.constFind(addr);
        if (it != firstUser.constEnd())
            found.append(issue("IO_DUPLICATE", L::error,
                QStringLiteral("IO 地址 ") + addr + QStringLiteral(" 被 ") + *it + QStringLiteral(" 与 ")
                    + p.ref + QStringLiteral(" 重复使用"),
                "重新分配 IO 地址"));
        else
            firstUser.insert(addr, p.ref);
        if (trimUnicode(p.cabinet).isEmpty())
            found.append(issue("IO_NO_CABINET", L::info, p.ref + QStringLiteral(" 未分配电柜"),
                "在电气柜清单中指定安装位置"));
    }

    const auto errors
        = std::count_if(found.begin(), found.end(), [](const ElecIssue& i) { return i.level == L::error; });
    // Counts this pass's errors only; warnings and infos cost nothing. One error gives 0.75, three
    // give 0.25, and from four on the floor of 0.15 holds. With a base of 0.45, one error leads to
    // 0.3375.
    const double factor = std::clamp(1.0 - 0.25 * static_cast<double>(errors), 0.15, 1.0);
    // A confidence of zero or less counts as not set and starts from 0.45.
    const double base = doc.confidence > 0 ? doc.confidence : 0.45;
    ElecDoc::Changes changes;
    changes.issues = elecMergeIssues(doc.issues, found);
    changes.confidence = std::clamp(base * factor, 0.0, 1.0);
    return doc.copyWith(changes);
}

} // namespace kvq

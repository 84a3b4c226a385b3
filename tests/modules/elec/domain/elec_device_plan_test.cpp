/*
 * Checks how a device list gets its serials, tags and zones: elecNormalizeDevices fills in what is
 * missing or does not fit and keeps the rest, while elecRenumberDevices numbers the list afresh.
 * ledger builds the input from short rows and field reads one column of the result back, so a case
 * compares plain text lists. The order of the list matters, since given serials move the counter
 * for those that follow.
 */
#include "modules/elec/domain/elec_device_plan.h"

#include <gtest/gtest.h>

namespace kvq {
namespace {

// The texts as the user gave them; a row stops after the last one it needs and the defaults leave
// the rest empty.
struct Given {
    const char* serial;
    const char* tag = "";
    const char* cabinet = "";
    const char* zone = "";
};

QList<ElecDeviceSpec> ledger(std::initializer_list<Given> given)
{
    QList<ElecDeviceSpec> out;
    for (const Given& g : given) {
        ElecDeviceSpec d;
        d.serial = QString::fromUtf8(g.serial);
        d.tag = QString::fromUtf8(g.tag);
        d.cabinetCode = QString::fromUtf8(g.cabinet);
        d.zoneCode = QString::fromUtf8(g.zone);
        out.append(d);
    }
    return out;
}

// The member pointer selects the column, so one helper serves serials, tags, zones and cabinet
// codes.
QStringList field(const QList<ElecDeviceSpec>& devices, QString ElecDeviceSpec::*member)
{
    QStringList out;
    for (const ElecDeviceSpec& d : devices)
        out.append(d.*member);
    return out;
}

TEST(ElecNormalize, SerialsTagsAndZones)
{
    ElecDesignBasis basis;
    ElecDesignBasis prefix1Q;
    // This prefix has the form of a zone code, and the zone is taken from it when the cabinet code
    // gives none.
    prefix1Q.tagPrefix = QStringLiteral("1Q301");
    ElecDesignBasis prefix1;
    // The serial 12 already begins with this prefix and so becomes the tag unchanged, instead of
    // 1_12.
    prefix1.tagPrefix = QStringLiteral("1");
    ElecDesignBasis start0;
    // A start below 1 is raised to 1.
    start0.tagStart = 0;
    ElecDesignBasis startHuge;
    // The start is held at 999999, but counting on from there may pass it: the second device gets
    // 1000000.
    startHuge.tagStart = 2000000;
    // A blank or repeated serial takes the next number, and a smaller one given later does not set
    // the counter back: 5, blank, 2, blank gives 5, 6, 2, 7. A given tag is kept, trimmed, if it
    // starts with the prefix and ends with the serial: 1A123_110 stays for serial 10, while
    // 1A123_8 for 9 and X_11 for 11 are rebuilt.
    const struct {
        QList<ElecDeviceSpec> in;
        ElecDesignBasis basis;
        QStringList serials, tags, zones;
    } cases[] = {
        { ledger({ { "" }, { "" }, { " " } }), basis, { "1", "2", "3" }, { "1A123_1", "1A123_2", "1A123_3" },
            { "", "", "" } },
        { ledger({ { "5" }, { "" }, { "2" }, { "" } }), basis, { "5", "6", "2", "7" },
            { "1A123_5", "1A123_6", "1A123_2", "1A123_7" }, { "", "", "", "" } },
        { ledger({ { "3" }, { "" }, { "1" }, { "" } }), basis, { "3", "4", "1", "5" }, {}, {} },
        { ledger({ { "4" }, { "4" } }), basis, { "4", "5" }, {}, {} },
        // Given texts are compared exactly and keep their form.
        { ledger({ { "7" }, { "07" }, { "007" } }), basis, { "7", "07", "007" }, {}, {} },
        { ledger({ { "9", "1A123_8" }, { "10", "1A123_110" }, { "11", "X_11" }, { "12", " 1A123-12 " } }),
            basis, { "9", "10", "11", "12" }, { "1A123_9", "1A123_110", "1A123_11", "1A123-12" }, {} },
        { ledger({ { "A-07" }, { "" } }), basis, { "A-07", "1" }, { "1A123_A-07", "1A123_1" }, {} },
        { ledger({ { "12" } }), prefix1, { "12" }, { "12" }, {} },
        { ledger({ { "" } }), start0, { "1" }, {}, {} },
        { ledger({ { "" }, { "" } }), startHuge, { "999999", "1000000" }, {}, {} },
        // A serial past the 64-bit range is text; one at its end moves the counter past it.
        { ledger({ { "1234567890123456789012345678901234567890" }, { "" } }), basis,
            { "1234567890123456789012345678901234567890", "1" }, {}, {} },
        { ledger({ { "9223372036854775807" }, { "" }, { "" } }), basis,
            { "9223372036854775807", "9223372036854775808", "9223372036854775809" }, {}, {} },
        { ledger({ { "-5" }, { "" } }), basis, { "-5", "1" }, { "1A123_-5", "1A123_1" }, {} },
        { ledger({ { "", "", " 1Q205DQQD3" }, { "4", "", "ABC" }, { "1", "", "x", " 1Q9 " },
              { "2", "", "1Qx" } }),
            basis, {}, {}, { "1Q205", "", "1Q9", "" } },
        { ledger({ { "4", "", "ABC" } }), prefix1Q, {}, { "1Q301_4" }, { "1Q301" } },
        { ledger({ { "\u30008\u3000" } }), basis, { "8" }, { "1A123_8" }, {} },
    };
    for (const auto& c : cases) {
        const QList<ElecDeviceSpec> out = elecNormalizeDevices(c.in, c.basis);
        ASSERT_EQ(out.size(), c.in.size());
        const std::string name = field(c.in, &ElecDeviceSpec::serial).join(",").toStdString();
        // An empty list means that the column is not checked in this case; expected blanks are
        // written out as empty texts.
        if (!c.serials.isEmpty()) {
            EXPECT_EQ(field(out, &ElecDeviceSpec::serial), c.serials) << name;
        }
        if (!c.tags.isEmpty()) {
            EXPECT_EQ(field(out, &ElecDeviceSpec::tag), c.tags) << name;
        }
        // A zone needs a digit after 1Q, so the cabinet 1Qx gives none, and a given zone is used
        // with its blanks trimmed.
        if (!c.zones.isEmpty()) {
            EXPECT_EQ(field(out, &ElecDeviceSpec::zoneCode), c.zones) << name;
        }
        // The cabinet code keeps its blanks.
        EXPECT_EQ(field(out, &ElecDeviceSpec::cabinetCode), field(c.in, &ElecDeviceSpec::cabinetCode))
            << name;
    }
}

TEST(ElecRenumber, NumbersFromTheFirstSerialInListOrder)
{
    ElecDesignBasis basis;
    basis.tagStart = 10;
    // Holds a repeated serial, a blank, a text and a foreign tag, none of which may survive the
    // renumbering.
    QList<ElecDeviceSpec> in = ledger({ { "3", "x", "", "1Q1" }, { "" }, { "3" }, { "A" } });
    const QList<ElecDeviceSpec> out = elecRenumberDevices(in, basis);
    EXPECT_EQ(field(out, &ElecDeviceSpec::serial), (QStringList { "10", "11", "12", "13" }));
    EXPECT_EQ(
        field(out, &ElecDeviceSpec::tag), (QStringList { "1A123_10", "1A123_11", "1A123_12", "1A123_13" }));
    // Renumbering replaces serial and tag but leaves the given zone alone.
    EXPECT_EQ(out[0].zoneCode, "1Q1");
    EXPECT_TRUE(elecRenumberDevices({}, basis).isEmpty());
}

} // namespace
} // namespace kvq

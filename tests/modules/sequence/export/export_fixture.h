/*
 * Supplies the export tests with one shared project and with the comparison against stored golden
 * files. The golden texts depend on every value in exportProject, so a change there means
 * rewriting them and rechecking the numbers the tests spell out.
 */
#pragma once

#include "model/project.h"
#include "modules/sequence/layout/layout_fixtures.h"
#include "support/outside_tool.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace kvq::testing {

// A small project with Chinese names, every dependency type, a wrapping action, two slots and
// an id that needs escaping.
inline Project exportProject()
{
    Project p = bareProject();
    p.name = "装配线 A&B";
    p.stations = { { "ST1", "上料工位", 0, 0xff4cc9f0 }, { "ST2", "检测工位", 1, 0x80ffd166 } };
    // Lane 1 needs two slots because A2 (50 to 105 degrees) and a<b (90 to 160) overlap in it.
    p.laneSlots = p.laneSlots.with(1, 2);
    p.actions = {
        act("A1", 0, 45, 0),
        act("A2", 50, 55, 1, 1, { depOn("A1", "A2") }),
        act("a<b", 90, 70, 1, 0, { depOn("A2", "a<b", DepType::ss, 0, 10) }),
        act("A4", 300, 120, 2, -1, { depOn("a<b", "A4", DepType::ff), depOn("A1", "A4", DepType::sf) }),
    };
    p.actions[0].name = "上料";
    p.actions[0].stationId = "ST1";
    p.actions[0].driver = "气缸 Y1";
    p.actions[1].name = "定位夹紧";
    p.actions[2].name = "视觉\"检测\"";
    p.actions[2].stationId = "ST2";
    p.actions[2].color = 0x80ffd166;
    p.actions[3].name = "超声焊接";
    p.phaseZones = { { "上料相位", 0, 70 }, { "加工相位", 70, 200 }, { "检测相位", 200, 360 } };
    return p;
}

inline QByteArray readFile(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened reads as empty, so a missing golden file shows up as a mismatch
    // in expectGolden.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The text equals the golden file (KVQ_UPDATE_GOLDEN=1 rewrites it).
inline void expectGolden(const QString& text, const QString& name)
{
    const QString path = QStringLiteral(KVQ_TEST_DATA_DIR "/sequence/") + name;
    // Any value of the variable counts, even 0. The inner scope closes the file, which flushes it
    // before the comparison below reads it back.
    if (qEnvironmentVariableIsSet("KVQ_UPDATE_GOLDEN")) {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
    }
    EXPECT_EQ(text.toUtf8(), readFile(path)) << name.toStdString();
}

using test::runTool;

} // namespace kvq::testing

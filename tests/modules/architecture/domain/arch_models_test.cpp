#include "modules/architecture/domain/arch_models.h"

#include <gtest/gtest.h>

using namespace kvq;

TEST(ArchModels, NewIdTakesTheSmallestFreeNumber)
{
    const QString p = QStringLiteral("P");
    EXPECT_EQ(archNewId(p, {}), QStringLiteral("P1"));
    EXPECT_EQ(archNewId(p, { "P1", "P2", "P4" }), QStringLiteral("P3"));
    EXPECT_EQ(archNewId(p, { "S1", "P01", "p1" }), QStringLiteral("P1"));
    EXPECT_EQ(archNewId(QStringLiteral("S"), { "S2", "S1", "S3" }), QStringLiteral("S4"));
}

TEST(ArchModels, ColourText)
{
    EXPECT_EQ(archColorHex(0x0a0b0c0d), QStringLiteral("#0a0b0c0d"));
    EXPECT_EQ(archColorHex(0xffff0000), QStringLiteral("#ffff0000"));
    const Argb fb = 0x12345678;
    const std::pair<Json, Argb> rows[] = {
        { "#80112233", 0x80112233 },
        { "112233", 0xff112233 },
        { "#fff", 0xff000fff },
        { " #FF4CC9F0 ", 0xff4cc9f0 },
        { "#1112233", 0x01112233 }, // seven digits: a small alpha
        { "1ff112233", 0xff112233 }, // the low 32 bits
        { 0xff112233, fb },
        { "xyz", fb },
        { "", fb },
        { "#", fb },
        { "12 34", fb },
        { nullptr, fb },
    };
    for (const auto& [value, expected] : rows)
        EXPECT_EQ(archHexColor(value, fb), expected) << value.dump();
    EXPECT_EQ(archHexColor(Json(true)), 0xff4cc9f0u);
    for (Argb c : { 0x00000000u, 0x01020304u, 0xffffffffu })
        EXPECT_EQ(archHexColor(archColorHex(c).toStdString()), c);
}

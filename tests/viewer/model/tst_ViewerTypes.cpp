/*
 * Checks the viewer's value types: conversion of the two mode enums from and to text, equality of
 * regions and navigation snapshots, and the shape bookkeeping of a contact tile. Matrix mode
 * parsing runs from a data table, one case per row, while the other slots assert directly. The
 * slots share no state, so their order does not matter.
 */
#include "TestMain.h"
#include "ViewModelFixture.h"

#include <QTest>

class ViewerTypesTest : public QObject {
    Q_OBJECT

private slots:
    void matrixModeFromText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<MatrixMode>>("mode");
        QTest::newRow("raw") << "raw" << std::optional(MatrixMode::raw);
        QTest::newRow("ice") << "ice" << std::optional(MatrixMode::ice);
        QTest::newRow("oe_snr") << "oe_snr" << std::optional(MatrixMode::oeSnr);
        // The enumerator's own spelling is not accepted as text, and neither is another case: only
        // the raw value "oe_snr" maps to this mode.
        QTest::newRow("case name") << "oeSnr" << std::optional<MatrixMode>();
        QTest::newRow("capitals") << "OE_SNR" << std::optional<MatrixMode>();
        QTest::newRow("empty") << "" << std::optional<MatrixMode>();
    }

    void matrixModeFromText()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<MatrixMode>, mode);
        QCOMPARE(matrixModeFromRaw(text), mode);
        // The way back is checked only for accepted text, because an empty optional must not be
        // dereferenced.
        if (mode) {
            QCOMPARE(rawValue(*mode), text);
            QCOMPARE(id(*mode), text);
        }
    }

    void matrixModesInOrder()
    {
        QCOMPARE(std::size(allMatrixModes), 3u);
        QCOMPARE(allMatrixModes[0], MatrixMode::raw);
        QCOMPARE(allMatrixModes[1], MatrixMode::ice);
        QCOMPARE(allMatrixModes[2], MatrixMode::oeSnr);
    }

    void viewModeFromText()
    {
        QCOMPARE(viewModeFromRaw(u"multi"), std::optional(ViewMode::multi));
        QCOMPARE(viewModeFromRaw(u"single"), std::optional(ViewMode::single));
        QCOMPARE(viewModeFromRaw(u"Multi"), std::nullopt);
        QCOMPARE(rawValue(ViewMode::multi), QStringLiteral("multi"));
        // Both sides use the default seed, so a mode has to hash exactly as its raw text does.
        QCOMPARE(qHash(ViewMode::multi), qHash(QStringLiteral("multi")));
        QCOMPARE(qHash(MatrixMode::oeSnr), qHash(QStringLiteral("oe_snr")));
    }

    void orientationCountsInEquality()
    {
        const RegionSpec forward = region("chr1", 10, 20);
        const RegionSpec reversed = region("chr1", 10, 20, true);
        QVERIFY(forward != reversed);
        // The inner parentheses keep the commas between the braces from splitting the macro's
        // argument.
        QVERIFY(RegionSpec{} == (RegionSpec{"", 0, 0, false}));
        QVERIFY((NavSnapshot{ViewMode::multi, forward, forward}) != (NavSnapshot{ViewMode::multi, forward, reversed}));
        QVERIFY((NavSnapshot{ViewMode::multi, forward, forward}) == (NavSnapshot{ViewMode::multi, forward, forward}));
        QVERIFY((NavSnapshot{ViewMode::single, forward, forward}) != (NavSnapshot{ViewMode::multi, forward, forward}));
    }

    void tileShape()
    {
        // An AB tile of a 3-bin window B and a 5-bin window A.
        ContactTile ab{std::vector<float>(15), {3, 5}};
        // Values are stored row by row: row 2, column 4 of 5 columns is index 2 * 5 + 4 = 14, the
        // last of the 15.
        ab.floats[2 * 5 + 4] = 7;
        QCOMPARE(ab.rows(), 3);
        QCOMPARE(ab.cols(), 5);
        QVERIFY(ab.isComplete());
        QCOMPARE(ab.floats[14], 7.0f);
        // Three ways to be incomplete: 14 values where 3 x 5 needs 15, a negative dimension, and a
        // shape with one dimension instead of two.
        QVERIFY(!(ContactTile{std::vector<float>(14), {3, 5}}).isComplete());
        QVERIFY(!(ContactTile{{}, {-1, 5}}).isComplete());
        QVERIFY(!(ContactTile{{1}, {1}}).isComplete());
    }
};

KESTRINE_TEST(ViewerTypesTest)
#include "tst_ViewerTypes.moc"

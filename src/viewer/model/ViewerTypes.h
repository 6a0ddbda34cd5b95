#pragma once
// The genome viewer's small value types: regions, modes, history entries and
// contact tiles. Region arithmetic lives with the view model.

#include <QHash>
#include <QMetaType>
#include <QString>

#include <optional>
#include <vector>

struct RegionSpec {
    QString chrom;
    qint64 startBp = 0;
    qint64 endBp = 0;
    bool reversed = false;

    friend bool operator==(const RegionSpec &, const RegionSpec &) = default;
};

enum class ViewMode { single, multi };

QString rawValue(ViewMode mode);
std::optional<ViewMode> viewModeFromRaw(QStringView text);

enum class MatrixMode { raw, ice, oeSnr };

QString rawValue(MatrixMode mode);
std::optional<MatrixMode> matrixModeFromRaw(QStringView text);
// The identity of a mode in lists and pickers: its raw value.
inline QString id(MatrixMode mode) { return rawValue(mode); }
// Every case, in declaration order.
inline constexpr MatrixMode allMatrixModes[] = {MatrixMode::raw, MatrixMode::ice, MatrixMode::oeSnr};

inline size_t qHash(ViewMode m, size_t seed = 0) { return qHash(rawValue(m), seed); }
inline size_t qHash(MatrixMode m, size_t seed = 0) { return qHash(rawValue(m), seed); }

struct NavSnapshot {
    ViewMode viewMode = ViewMode::single;
    RegionSpec regionA;
    RegionSpec regionB;

    friend bool operator==(const NavSnapshot &, const NavSnapshot &) = default;
};

enum class SingleTransitionAnchor { regionA, regionB };

inline size_t qHash(SingleTransitionAnchor a, size_t seed = 0) { return qHash(int(a), seed); }

// One block of the contact matrix: rows × cols float32 values, row-major
// (row r, column c at r × cols + c). shape is {rows, cols}. The AB tile has
// window B's bins along its rows and window A's along its columns.
struct ContactTile {
    std::vector<float> floats;
    std::vector<int> shape;

    int rows() const { return shape.size() == 2 ? shape[0] : 0; }
    int cols() const { return shape.size() == 2 ? shape[1] : 0; }
    // True when the values cover the whole shape, so reading them is safe.
    bool isComplete() const
    {
        return shape.size() == 2 && shape[0] >= 0 && shape[1] >= 0 &&
               floats.size() >= size_t(shape[0]) * size_t(shape[1]);
    }
};

Q_DECLARE_METATYPE(RegionSpec)
Q_DECLARE_METATYPE(ViewMode)
Q_DECLARE_METATYPE(MatrixMode)
Q_DECLARE_METATYPE(NavSnapshot)
Q_DECLARE_METATYPE(SingleTransitionAnchor)

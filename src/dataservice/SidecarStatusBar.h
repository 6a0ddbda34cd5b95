#pragma once
// One line under the viewer: whether the sidecar is usable (a coloured dot and
// a text from the sidecar manager) and, once a contact-map fetch has
// completed, its bin size, timing, payload and transfer rate; after a failed
// fetch, in their place, that the map could not be loaded and why. It has no
// actions and changes no state.

#include "dataservice/SidecarManager.h"
#include "dataservice/TileFetchStats.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <optional>

class QLabel;

class SidecarStatusBar : public QWidget {
    Q_OBJECT
public:
    enum class DotColor { yellow, blue, green, red };

    explicit SidecarStatusBar(SidecarManager *sidecar, QWidget *parent = nullptr);
    ~SidecarStatusBar() override;

    // Follows the tileStats and tileFetchError of a view model (any object
    // with those and their change signals); nullptr shows neither.
    template <class ViewModel> void setViewModel(ViewModel *vm)
    {
        QObject::disconnect(m_statsConnection);
        QObject::disconnect(m_errorConnection);
        if (!vm) {
            setTileStats(std::nullopt);
            setFetchError(std::nullopt);
            return;
        }
        m_statsConnection = connect(vm, &ViewModel::tileStatsChanged, this, [this, vm] { setTileStats(vm->tileStats()); });
        m_errorConnection =
            connect(vm, &ViewModel::tileFetchErrorChanged, this, [this, vm] { setFetchError(vm->tileFetchError()); });
        setTileStats(vm->tileStats());
        setFetchError(vm->tileFetchError());
    }
    void setTileStats(std::optional<TileFetchStats> stats);
    // The text of the error that left the map without its tiles, or none.
    void setFetchError(std::optional<QString> error);
    static QString fetchErrorText(const QString &error);

    static DotColor dotColor(const SidecarManager::State &state, const SidecarManager::Mode &mode);
    static QColor color(DotColor dot);
    static QString statusText(const SidecarManager::State &state, const SidecarManager::Mode &mode);
    // The items after the status text, each separator ("·") an item of its own.
    static QStringList statsItems(const TileFetchStats &stats, const SidecarManager::Mode &mode);
    static constexpr char16_t separator = u'\u00B7';

    // What the row shows: the visible texts in order, joined by blanks.
    QString text() const;
    DotColor shownDot() const { return m_dot; }

protected:
    void changeEvent(QEvent *event) override;

private:
    class Dot;

    void refresh();
    void applyColors();

    QPointer<SidecarManager> m_sidecar;
    std::optional<TileFetchStats> m_stats;
    std::optional<QString> m_fetchError;
    QMetaObject::Connection m_statsConnection;
    QMetaObject::Connection m_errorConnection;
    DotColor m_dot = DotColor::yellow;
    Dot *m_dotWidget;
    QLabel *m_status;
    QList<QLabel *> m_items; // reused; the unused ones are hidden
    QLabel *m_error;
};

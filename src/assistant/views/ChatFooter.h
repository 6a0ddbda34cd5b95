#pragma once
// Under the composer: the last send's error line, the disclaimer and, once a
// reply has come, the share of the day's token budget that is left.

#include "assistant/ChatStore.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;

class ChatFooter : public QWidget {
    Q_OBJECT
public:
    enum class Tone { secondary, orange, red };

    struct ErrorLine {
        QString text;
        Tone tone = Tone::orange;
        bool operator==(const ErrorLine &) const = default;
    };

    // The usage figure for a remaining token count: the shown percentage
    // (0 to 100) and its tone, from the unclamped percentage.
    struct Usage {
        int shown = 0;
        Tone tone = Tone::secondary;
    };
    static Usage usageFor(qint64 remainingTokens);
    static QColor colorOf(Tone tone, const QPalette &palette);

    explicit ChatFooter(ChatStore *store, QWidget *parent = nullptr);

    void setError(const std::optional<ErrorLine> &error);
    const std::optional<ErrorLine> &error() const { return m_error; }
    QString errorText() const;
    QString usageText() const;

protected:
    void changeEvent(QEvent *event) override;

private:
    void refresh();

    QPointer<ChatStore> m_store;
    std::optional<ErrorLine> m_error;
    QLabel *m_errorLabel;
    QLabel *m_disclaimer;
    QLabel *m_usage;
};

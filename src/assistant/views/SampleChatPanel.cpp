/*
 * Supplies the chat panel for one sample: the constructor passes the shared conversation view a
 * title built from the sample's name, together with questions about a single sample.
 */
#include "assistant/views/SampleChatPanel.h"

#include "core/Text.h"

QStringList SampleChatPanel::starterQuestions()
{
    return {QStringLiteral("Summarize this sample's key variants"),
            QStringLiteral("Which SVs have curator annotations?"),
            QStringLiteral("Are there any high-level amplifications (AMP)?"),
            QStringLiteral("What SNVs affect known cancer genes?"),
            QStringLiteral("What's the tumor type and top annotated finding?")};
}

// The name goes through core::isolatedName before it replaces %1 in the translated title. Only the
// title uses it here; neither the starter questions nor the input hint depends on the sample.
SampleChatPanel::SampleChatPanel(ChatStore *store, const QString &sampleName, QWidget *parent)
    : ChatConversationView(store,
                           {tr("Ask about %1").arg(core::isolatedName(sampleName)), 15, true, starterQuestions(),
                            QStringLiteral("sample-chat-bottom-anchor"),
                            QStringLiteral("Ask about this sample…")},
                           parent)
{
    setObjectName(QStringLiteral("sampleChatPanel"));
}

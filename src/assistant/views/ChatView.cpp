/*
 * Supplies the cohort-wide chat screen: the constructor hands the shared conversation view its
 * title, starter questions and input hint, and the view's behaviour comes from that base class.
 */
#include "assistant/views/ChatView.h"

QStringList ChatView::starterQuestions()
{
    return {QStringLiteral("Which of my samples have KRAS G12 mutations?"),
            QStringLiteral("Find SVs in the IGH locus (chr14:105,583,731-106,886,651)"),
            QStringLiteral("Which of my samples have a BCR-ABL1 fusion?"),
            QStringLiteral("Show me samples with MYC or MYCN amplifications"),
            QStringLiteral("Summarize my cohort — how many samples and what tumor types?")};
}

// The braced values are matched by position, so their order must follow the base's parameter type.
// starterQuestions() runs before the base is constructed, which works because it is static.
ChatView::ChatView(ChatStore *store, QWidget *parent)
    : ChatConversationView(store,
                           {QStringLiteral("Ask about your samples"), 17, false, starterQuestions(),
                            QStringLiteral("chat-bottom-anchor"),
                            QStringLiteral("Ask about your samples…")},
                           parent)
{
    setObjectName(QStringLiteral("chatView"));
}

#pragma once
// The assistant screen for questions about all of the user's samples: the
// user's cohort conversation, with its starter questions.

#include "assistant/views/ChatConversationView.h"

class ChatView : public ChatConversationView {
    Q_OBJECT
public:
    static QStringList starterQuestions();
    explicit ChatView(ChatStore *store, QWidget *parent = nullptr);
};

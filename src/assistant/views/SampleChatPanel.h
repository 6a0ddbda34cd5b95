#pragma once
// The assistant drawer beside a sample's dashboard: that sample's
// conversation, titled with the sample's name. Made anew each time the drawer
// opens, so its draft and error line start empty.

#include "assistant/views/ChatConversationView.h"

class SampleChatPanel : public ChatConversationView {
    Q_OBJECT
public:
    static QStringList starterQuestions();
    SampleChatPanel(ChatStore *store, const QString &sampleName, QWidget *parent = nullptr);
};

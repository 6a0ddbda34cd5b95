// A sample name a colleague controls, full of markup and with a direction
// override, in the sample chat's title: shown as the text it is and isolated
// from "Ask about" around it.

#include "TestMain.h"

#include "OutsideText.h"

#include "assistant/ChatStore.h"
#include "assistant/views/SampleChatPanel.h"

#include <QTemporaryDir>
#include <QTest>

class ChatOutsideTextTest : public QObject {
    Q_OBJECT

private slots:
    void titleShownLiterally()
    {
        QTemporaryDir dir;
        ChatStore::Environment env;
        env.dataLocation = dir.path();
        ChatStore store(QUuid::createUuid(), QUuid::createUuid(), env);
        SampleChatPanel panel(&store, outsidetext::hostileName);
        panel.resize(700, 600);
        panel.show();
        outsidetext::verifyShownLiterally({&panel});
    }
};

KESTRINE_TEST(ChatOutsideTextTest)
#include "tst_OutsideText.moc"

/*
 * Drives a real AnnotateSampleWidget and checks what the row shows and which requests it sends.
 * Most tests push annotations, a job status or the polling flag into a shared AppState and read
 * the title, pill and count line back from the widget. Clicks go the other way: the test server
 * records the requests, and their paths, number and bodies are compared. Pointer position and the
 * Alt key outlive a single test, so the fixture parks the pointer first and each Alt press is
 * paired with a release. One test runs a whole job against the demo backend instead of scripted
 * replies.
 */
#include "../../app/AppFixture.h"
#include "Await.h"
#include "DemoCuration.h"
#include "TestMain.h"

#include "curation/views/AnnotateSampleWidget.h"
#include "ui/Appearance.h"

#include <QCursor>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using backend::Reply;
using testsupport::await;

namespace {

// The form of an id in request paths and JSON bodies. Scripts and request counts use paths built
// with it, so it has to agree with what the client sends.
QString idText(const QUuid &id) { return id.toString(QUuid::WithoutBraces).toLower(); }

// Each call makes a new userID, so two profiles are different users even with the same role, email
// and name.
UserProfile profile(UserProfile::Role role)
{
    UserProfile p;
    p.userID = QUuid::createUuid();
    p.email = QStringLiteral("ada@lab.org");
    p.username = QStringLiteral("ada");
    p.role = role;
    return p;
}

// Each call is a new job with its own id. A test that follows one job through several statuses
// keeps the returned value and changes its status, as donePill does.
AnnotationJobStatus job(const QString &status, std::optional<QString> error = std::nullopt)
{
    AnnotationJobStatus s;
    s.jobId = QUuid::createUuid();
    s.status = status;
    s.error = std::move(error);
    return s;
}

// The keys run from svs:0 to svs:(n-1), so the result has exactly n entries: annotations(2) holds
// svs:0 and svs:1. Zero gives an empty set, which stands for a sample without annotations.
SVAnnotations annotations(int n)
{
    SVAnnotations out;
    for (int i = 0; i < n; ++i) {
        SVAnnotation a;
        a.variantKey = QStringLiteral("svs:%1").arg(i);
        out.insert(a.variantKey, a);
    }
    return out;
}

// The widget in a window of its own (its place in the dashboard card comes
// with the card), under an administrator.
struct WidgetFixture : AppFixture {
    QUuid sample = QUuid::createUuid();
    std::unique_ptr<AppState> state = makeState();
    // Declared after state and so destroyed before it: the widget is a child of window and was
    // given a raw pointer to state, which must still be valid when the widget goes.
    QWidget window;
    // Owned by window through its parent; never deleted here.
    AnnotateSampleWidget *widget;

    // Session, profile and sample are in place before the widget is built, so it starts from a
    // settled state. The window must then be exposed before the pointer moves, or hovering could
    // not be tested.
    explicit WidgetFixture(UserProfile::Role role = UserProfile::Role::admin)
    {
        signIn();
        state->setUserProfile(profile(role));
        state->setCurrentCloudSampleId(sample);
        auto *column = new QVBoxLayout(&window);
        // Takes the first place in the layout; onlyForAdministrators measures the window's height
        // against this item.
        column->addWidget(new QLabel(QStringLiteral("Sample information"), &window));
        widget = new AnnotateSampleWidget(sample, state.get(), &window);
        column->addWidget(widget);
        window.resize(520, 80);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        unhover(); // wherever the last test left the pointer
        QTRY_VERIFY(!widget->isHovering());
    }
    QPushButton *button() const { return widget->findChild<QPushButton *>("annotateButton"); }
    // The one path that starts a run for this sample; used both to script replies and to count
    // requests.
    QString startPath() const { return "/samples/" + idText(sample) + "/annotate"; }
    // Two moves, so that the pointer really enters the button even if it rested on it before. The
    // corner point differs from the one unhover() uses, which makes the first move a real one
    // after unhover() too. The widget may learn of it later, so callers wait on isHovering().
    void hover()
    {
        QTest::mouseMove(&window, QPoint(2, 2));
        QTest::mouseMove(button());
    }
    // A point near the window's corner, off the button; callers wait for isHovering() to turn
    // false.
    void unhover() { QTest::mouseMove(&window, QPoint(5, 5)); }
};

} // namespace

// The annotate control row against the application state's published job.
class AnnotateSampleWidgetTest : public QObject {
    Q_OBJECT
private slots:
    void countText_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << 0 << "No annotations found";
        QTest::newRow("one") << 1 << "1 annotation found";
        QTest::newRow("two") << 2 << "2 annotations found";
        // The number is written without a thousands separator: "1,234" would fail.
        QTest::newRow("no grouping") << 1234 << "1234 annotations found";
    }
    void countText()
    {
        QFETCH(int, count);
        QFETCH(QString, text);
        QCOMPARE(AnnotateSampleWidget::countText(count), text);
    }

    // A new annotations answer changes the count line's text; the row's
    // controls keep their style sheets, which would polish them anew.
    void newAnnotationsKeepTheStyles()
    {
        WidgetFixture f;
        // Already a count above zero, so that the second answer changes only the number and does
        // not make the count line appear.
        f.state->setAnnotations(annotations(2));
        // Counts the StyleChange events that reach the watched widgets; setting a style sheet
        // sends one.
        struct StyleChanges : QObject {
            int count = 0;
            bool eventFilter(QObject *, QEvent *e) override
            {
                if (e->type() == QEvent::StyleChange)
                    ++count;
                // Lets the event through, so that watching does not change what the widgets do.
                return false;
            }
        } changes;
        auto *label = f.widget->findChild<QLabel *>("annotationCount");
        const QList<QWidget *> styled{label, f.button(), f.widget->findChild<QLabel *>("annotationPill"),
                                      f.widget->findChild<QLabel *>("annotationError")};
        for (QWidget *w : styled) {
            // A missing widget or one without a style sheet would let the zero below pass without
            // proving anything.
            QVERIFY(w && !w->styleSheet().isEmpty());
            // Installed only now, so that the styling done while the row was built is not counted.
            w->installEventFilter(&changes);
        }
        f.state->setAnnotations(annotations(5));
        QCOMPARE(label->text(), QStringLiteral("5 annotations found"));
        QCOMPARE(changes.count, 0);
    }

    // Anyone but an administrator sees nothing and the row takes no space; a
    // profile change shows it.
    void onlyForAdministrators()
    {
        WidgetFixture f(UserProfile::Role::user);
        QVERIFY(f.widget->isHidden());
        // A hidden row adds neither its height nor the layout's spacing. With a label 16 high and
        // margins of 9, the hint must be 16 + 2 * 9 = 34; anything above that is space the row
        // still takes.
        QCOMPARE(f.window.layout()->sizeHint().height(),
                 f.window.layout()->itemAt(0)->sizeHint().height() + 2 * f.window.layout()->contentsMargins().top());
        f.state->setUserProfile(profile(UserProfile::Role::admin));
        QVERIFY(f.widget->isVisible());
        // No profile at all counts as not being an administrator.
        f.state->setUserProfile(std::nullopt);
        QVERIFY(f.widget->isHidden());
        // Showing and hiding the row must not start a run by itself.
        QCOMPARE(f.server.count("POST", f.startPath()), 0);
    }

    // The rows set the order in which the inputs win. Polling beats everything: "Annotating…"
    // whatever the count, pointer or Alt. Otherwise the title is "Annotate" with nothing to
    // replace and "Re-annotate" after a finished run or with annotations present; "Overwrite all"
    // needs annotations, the pointer over the button and Alt, all three.
    void titleAndPill_data()
    {
        QTest::addColumn<bool>("polling");
        QTest::addColumn<QString>("status"); // empty: no job
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("hover");
        QTest::addColumn<bool>("alt");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("pill");

        QTest::newRow("fresh") << false << "" << 0 << false << false << "Annotate" << "";
        QTest::newRow("fresh, Alt over the button") << false << "" << 0 << true << true << "Annotate" << "";
        QTest::newRow("queued") << true << "queued" << 0 << false << false << "Annotating…" << "Queued";
        // Without a status a polling row reads as queued, and hover with Alt cannot offer
        // overwriting during a run.
        QTest::newRow("polling, no status yet") << true << "" << 3 << true << true << "Annotating…" << "Queued";
        QTest::newRow("running") << true << "running" << 3 << false << false << "Annotating…" << "Running…";
        // The job is done but polling goes on, so the pill still says "Running…"; "Done" waits
        // until polling has stopped.
        QTest::newRow("done, reloading") << true << "done" << 3 << false << false << "Annotating…" << "Running…";
        QTest::newRow("annotated") << false << "" << 3 << false << false << "Re-annotate" << "";
        QTest::newRow("annotated, hovered") << false << "" << 3 << true << false << "Re-annotate" << "";
        QTest::newRow("annotated, Alt off the button") << false << "" << 3 << false << true << "Re-annotate" << "";
        QTest::newRow("annotated, Alt over the button") << false << "" << 3 << true << true << "Overwrite all" << "";
        // A finished run that found nothing still counts as a run: the title is "Re-annotate" at a
        // count of 0.
        QTest::newRow("done with none") << false << "done" << 0 << false << false << "Re-annotate" << "Done";
        QTest::newRow("failed") << false << "failed" << 2 << false << false << "Re-annotate" << "Failed";
    }

    void titleAndPill()
    {
        QFETCH(bool, polling);
        QFETCH(QString, status);
        QFETCH(int, count);
        QFETCH(bool, hover);
        QFETCH(bool, alt);
        QFETCH(QString, title);
        QFETCH(QString, pill);

        WidgetFixture f;
        f.state->setAnnotations(annotations(count));
        // An empty status leaves the job unset, which is not the same as a job whose status is an
        // empty text.
        if (!status.isEmpty())
            f.state->setAnnotationJobStatus(job(status));
        f.state->setIsPollingAnnotation(polling);
        if (hover) {
            f.hover();
            QTRY_VERIFY(f.widget->isHovering());
        }
        // Sent to the button even in the row where the pointer is elsewhere: the key alone must
        // not change the title.
        if (alt)
            QTest::keyPress(f.button(), Qt::Key_Alt, Qt::AltModifier);
        // The title may follow hover and Alt with a delay, so it is awaited; the button's text
        // must then agree at once.
        QTRY_COMPARE(f.widget->buttonTitle(), title);
        QCOMPARE(f.button()->text(), title);
        QCOMPARE(f.button()->isEnabled(), !polling);
        QCOMPARE(f.widget->pillText(), pill);
        auto *pillLabel = f.widget->findChild<QLabel *>("annotationPill");
        QCOMPARE(pillLabel->isVisible(), !pill.isEmpty());
        // The count line shows for any annotations and also after a run that found none, where it
        // has "No annotations found" to say. A failed run with a count of 0 would not show it.
        QCOMPARE(f.widget->findChild<QWidget *>("annotationCountLine")->isVisible(), count > 0 || status == "done");
        // Without the release the next row could start with Alt still held.
        if (alt)
            QTest::keyRelease(f.button(), Qt::Key_Alt);
    }

    // Alt pressed and released over the button switches the title and back.
    void altOverTheButton()
    {
        WidgetFixture f;
        f.state->setAnnotations(annotations(2));
        // Alt counts only over the button, so hovering has to be known before the key is pressed.
        f.hover();
        QTRY_VERIFY(f.widget->isHovering());
        QTest::keyPress(f.button(), Qt::Key_Alt, Qt::AltModifier);
        QCOMPARE(f.button()->text(), QStringLiteral("Overwrite all"));
        QTest::keyRelease(f.button(), Qt::Key_Alt);
        QCOMPARE(f.button()->text(), QStringLiteral("Re-annotate"));
        // Held while the pointer leaves: back to the plain title.
        QTest::keyPress(f.button(), Qt::Key_Alt, Qt::AltModifier);
        // Alt is still down here: leaving the button is enough to end the overwrite title, without
        // a key release.
        f.unhover();
        QTRY_VERIFY(!f.widget->isHovering());
        QCOMPARE(f.button()->text(), QStringLiteral("Re-annotate"));
        QTest::keyRelease(f.button(), Qt::Key_Alt);
    }

    // A run that ends under a still pointer: the count line comes, the
    // button moves under the pointer, and Alt still finds it there.
    void altAfterARunUnderAStillPointer()
    {
        WidgetFixture f;
        // Starts in the look of a running job, whose layout decides where the button stands before
        // the run ends.
        f.state->setIsPollingAnnotation(true);
        QTRY_VERIFY(f.widget->findChild<QLabel *>("annotationPill")->isVisible());
        // A point 60 pixels right of the button's right edge, at half its height. For a button 100
        // wide that is x = 160 in its own coordinates, outside it until the count line pushes it
        // to the right.
        const QPoint pointer = f.button()->mapToGlobal(QPoint(f.button()->width() + 60, f.button()->height() / 2));
        QCursor::setPos(pointer);
        QTRY_COMPARE(QCursor::pos(), pointer);
        // Makes sure that the hover found later comes from the button's move and not from before.
        QVERIFY(!f.widget->isHovering());
        // The annotations come before polling stops, so the row goes straight from the running
        // look to one with a count.
        f.state->setAnnotations(annotations(3));
        f.state->setIsPollingAnnotation(false);
        // Waits for the layout to carry the button under the pointer, which itself does not move
        // again.
        QTRY_VERIFY(f.button()->rect().contains(f.button()->mapFromGlobal(pointer)));
        QTest::keyPress(f.button(), Qt::Key_Alt, Qt::AltModifier);
        QTRY_COMPARE(f.button()->text(), QStringLiteral("Overwrite all"));
        QTest::keyRelease(f.button(), Qt::Key_Alt);
        QCOMPARE(f.button()->text(), QStringLiteral("Re-annotate"));
    }

    void failedPillTooltip_data()
    {
        QTest::addColumn<std::optional<QString>>("error");
        QTest::addColumn<QString>("tooltip");
        // Markup in the server's error must be shown as text, not rendered.
        QTest::newRow("the job's error, as plain text") << std::optional<QString>("No <b>SV</b> table")
                                                        << "No <b>SV</b> table";
        QTest::newRow("none") << std::optional<QString>() << "Annotation failed.";
    }
    void failedPillTooltip()
    {
        QFETCH(std::optional<QString>, error);
        QFETCH(QString, tooltip);
        WidgetFixture f;
        f.state->setAnnotationJobStatus(job("failed", error));
        const QString shown = f.widget->findChild<QLabel *>("annotationPill")->toolTip();
        // convertFromPlainText escapes the text, turning <b> into &lt;b&gt;, so the tooltip is
        // rich text that displays the original characters. The next check makes sure that no raw
        // tag got through.
        QCOMPARE(shown, Qt::convertFromPlainText(tooltip));
        QVERIFY(!shown.contains("<b>"));
        // An error in starting is kept apart from the job's own status and has its own label,
        // shown word for word.
        f.state->setAnnotationError(QStringLiteral("Failed to start annotation. Retry"));
        auto *errorLabel = f.widget->findChild<QLabel *>("annotationError");
        QVERIFY(errorLabel->isVisible());
        QCOMPARE(errorLabel->text(), QStringLiteral("Failed to start annotation. Retry"));
    }

    void overwriteAsksFirst_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("no") << false;
        QTest::newRow("yes") << true;
    }

    // "Overwrite all" asks; "No" sends nothing, "Yes" one start with force.
    void overwriteAsksFirst()
    {
        QFETCH(bool, yes);
        WidgetFixture f;
        const QUuid jobId = QUuid::createUuid();
        // The path must carry the sample's id in the form of idText(), and the reply names the job
        // that is then looked up.
        f.server.script("POST", f.startPath(),
                        {Reply::json(compactJson({{"job_id", idText(jobId)}, {"sample_id", idText(f.sample)},
                                                  {"status", "queued"}}))});
        // The lookup of the job finds nothing, which ends polling soon after the start. The waits
        // for isPollingAnnotation() to turn false depend on this.
        f.server.script("GET", "/annotate-jobs/" + idText(jobId), {Reply::json("{}", 404)});
        f.state->setAnnotations(annotations(2));
        f.hover();
        QTRY_VERIFY(f.widget->isHovering());
        // The key goes down before the click and the click carries the modifier as well, so both
        // the hover title and the click itself see Alt.
        QTest::keyPress(f.button(), Qt::Key_Alt, Qt::AltModifier);
        QTest::mouseClick(f.button(), Qt::LeftButton, Qt::AltModifier);
        QTest::keyRelease(f.button(), Qt::Key_Alt);
        QMessageBox *box = nullptr;
        // The click returns while the box is still open, so the box is found by name and polled
        // until it is visible.
        QTRY_VERIFY((box = f.widget->findChild<QMessageBox *>("overwriteConfirmation")) && box->isVisible());
        QCOMPARE(box->windowTitle(), QStringLiteral("Are you sure?"));
        QVERIFY(box->informativeText().startsWith("This action will re-annotate all structural variants"));
        // Nothing may be sent before the question is answered.
        QCOMPARE(f.server.count("POST", f.startPath()), 0);
        QAbstractButton *answer = nullptr;
        // The buttons are matched by their text, so the labels "Yes" and "No" are part of the
        // check.
        for (QAbstractButton *b : box->buttons())
            if (b->text() == (yes ? "Yes" : "No"))
                answer = b;
        QVERIFY(answer);
        // Escape has to mean "No", so that dismissing the box never overwrites anything.
        if (!yes)
            QCOMPARE(box->escapeButton(), answer);
        answer->click();
        // The box is deleted after the answer, not just hidden; a later question would otherwise
        // find the old one.
        QTRY_VERIFY(!f.widget->findChild<QMessageBox *>("overwriteConfirmation"));
        if (yes) {
            QTRY_COMPARE(f.server.count("POST", f.startPath()), 1);
            const QJsonObject body = QJsonDocument::fromJson(f.server.requests("POST", f.startPath())[0].body).object();
            // Compared as a JSON boolean: a missing key or the text "true" would fail.
            QCOMPARE(body.value("force"), QJsonValue(true));
            // The button is disabled while polling, so the plain click below needs the run to be
            // over.
            QTRY_VERIFY(!f.state->isPollingAnnotation());
        } else {
            QCOMPARE(f.server.count("POST", f.startPath()), 0);
        }
        // A plain click starts a job without force.
        f.unhover();
        // With no annotations and no job the button is back to a first "Annotate", which needs no
        // question.
        f.state->setAnnotations({});
        f.state->setAnnotationJobStatus(std::nullopt);
        QTest::mouseClick(f.button(), Qt::LeftButton);
        // After "Yes" this is the second start, after "No" the first.
        QTRY_COMPARE(f.server.count("POST", f.startPath()), yes ? 2 : 1);
        const QJsonObject last = QJsonDocument::fromJson(f.server.requests("POST", f.startPath()).back().body).object();
        // The key must be sent with the value false; a body without it would give an undefined
        // value, which is not equal.
        QCOMPARE(last.value("force"), QJsonValue(false));
        QTRY_VERIFY(!f.state->isPollingAnnotation());
    }

    // "Done" stays 3 s; a newer status hides it at once; a repeated "done"
    // does not bring it back.
    void donePill()
    {
        WidgetFixture f;
        // One status value is reused throughout, so all steps belong to the same job id.
        AnnotationJobStatus s = job("running");
        f.state->setAnnotationJobStatus(s);
        s.status = "done";
        f.state->setAnnotationJobStatus(s);
        QCOMPARE(f.widget->pillText(), QStringLiteral("Done"));
        // "Done" goes by itself after 3 s, so the wait is given 10 s to leave room on a slow
        // machine.
        QTRY_COMPARE_WITH_TIMEOUT(f.widget->pillText(), QString(), 10000);
        f.state->setAnnotationJobStatus(s); // the same text again: no new 3 s
        QCOMPARE(f.widget->pillText(), QString());

        // Going through "running" makes the next "done" a new one, which shows the pill again.
        s.status = "running";
        f.state->setAnnotationJobStatus(s);
        s.status = "done";
        f.state->setAnnotationJobStatus(s);
        QVERIFY(f.widget->isDoneVisible());
        s.status = "running";
        f.state->setAnnotationJobStatus(s);
        QVERIFY(!f.widget->isDoneVisible());
        // Polling was never switched on here, so "running" alone gives no pill.
        QCOMPARE(f.widget->pillText(), QString());
    }

    // A whole job on devcloud: "Queued", "Running…", "Done" and the count.
    void demoRun()
    {
        AppFixture f;
        backend::DemoAuth auth;
        backend::DemoSamples samples{auth};
        backend::DemoCuration curation{samples};
        const backend::DemoUser user = auth.addUser("demo@kestrine.io", "demo", "admin");
        backend::installAuthRoutes(f.server, auth);
        backend::installSampleRoutes(f.server, samples);
        // The samples are seeded before the curation data that is built on them.
        backend::seedDemoSamples(samples, user, 4);
        backend::seedDemoCuration(curation, user);
        backend::installCurationRoutes(f.server, curation);
        const auto [access, refresh] = auth.signIn(user.email);
        f.client.setTokens(access, refresh, 3600);
        // Stays a null id if no seeded sample has the name; the wait for annotations below then
        // cannot succeed as meant.
        QUuid sample;
        for (const auto &s : samples.all())
            if (s.name == "K562-HiC")
                sample = QUuid(s.id);
        auto state = f.makeState();
        state->setUserProfile(profile(UserProfile::Role::admin));
        await(state->openCloudSample(sample));

        // Declared after state, so the widget is destroyed before the state it points to.
        AnnotateSampleWidget widget(sample, state.get());
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        // The seeded annotations must have arrived before the click, or the title would still be
        // "Annotate".
        QTRY_VERIFY_WITH_TIMEOUT(!state->annotations().isEmpty(), 10000);
        QCOMPARE(widget.buttonTitle(), QStringLiteral("Re-annotate"));
        const QString before = widget.countText();

        QStringList pills;
        // Keeps a pill only when it differs from the last one kept: Queued, Queued, Running…
        // becomes two entries. Empty pills are skipped, so gaps between the texts do not matter.
        auto record = [&] {
            if (!widget.pillText().isEmpty() && (pills.isEmpty() || pills.back() != widget.pillText()))
                pills << widget.pillText();
        };
        // The pill depends on both the status and the polling flag, so both signals are recorded;
        // either may be the one that changes it.
        QObject::connect(state.get(), &AppState::annotationJobStatusChanged, &widget, record);
        QObject::connect(state.get(), &AppState::isPollingAnnotationChanged, &widget, record);
        QTest::mouseClick(widget.findChild<QPushButton *>("annotateButton"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(widget.buttonTitle(), QStringLiteral("Annotating…"), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(widget.pillText(), QStringLiteral("Done"), 20000);
        // Order and completeness in one check: a skipped, repeated or swapped pill fails, and the
        // message lists what was seen.
        QVERIFY2(pills == QStringList({"Queued", "Running…", "Done"}), qPrintable(pills.join('|')));
        QCOMPARE(widget.buttonTitle(), QStringLiteral("Re-annotate"));
        // The widget's own count text and the static function must agree for the annotations now
        // in the state.
        QCOMPARE(widget.countText(), AnnotateSampleWidget::countText(state->annotations().size()));
        QVERIFY(!before.isEmpty());
        QCOMPARE(widget.findChild<QLabel *>("annotationCount")->text(), widget.countText());
    }

    void screenshots()
    {
        for (const bool dark : {false, true}) {
            WidgetFixture f;
            ui::applyAppearance(dark);
            f.state->setAnnotations(annotations(12));
            f.state->setAnnotationJobStatus(job("failed", QStringLiteral("Sample has no SV table to annotate.")));
            f.state->setAnnotationError(QStringLiteral("Failed to start annotation. Retry"));
            // The new palette may reach the widget later than the call, so it is awaited before
            // the picture is taken.
            QTRY_COMPARE(ui::isDarkPalette(f.widget->palette()), dark);
            auto *error = f.widget->findChild<QLabel *>("annotationError");
            // The error text must have its full width, or the picture would show it cut off.
            QTRY_VERIFY(error->width() >= error->sizeHint().width());
            const QImage image = f.window.grab().toImage();
            QVERIFY(!image.isNull());
            // Files are written only when the variable names a directory; otherwise the test just
            // checks that the row can be drawn.
            if (qEnvironmentVariableIsSet("KESTRINE_SCREENSHOTS"))
                image.save(QStringLiteral("%1/annotate-%2.png").arg(qEnvironmentVariable("KESTRINE_SCREENSHOTS"),
                                                                   dark ? "dark" : "light"));
        }
        // The appearance belongs to the whole application, so light is restored for whatever runs
        // next.
        ui::applyAppearance(false);
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so its moc code is included after it.
KESTRINE_TEST(AnnotateSampleWidgetTest)
#include "tst_AnnotateSampleWidget.moc"

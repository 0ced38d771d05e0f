/*
 * Drives the whole window through the shared fixture: the resource list and its selection count,
 * playback of converted files, and conversion jobs run through a decoder that is often a shell
 * script given to decoder(). A job test selects rows, then calls startJob, which can fire timed
 * callbacks while the job is in progress. Afterwards runs() yields each decoder call's argument
 * list, names() the list rows in order, and messages and errors hold what the window reported. The
 * first test checks OutputBaseName alone: the rule that cuts an output name to 37 UTF-16 units
 * without splitting a surrogate pair.
 */
#include "WorkbenchFixture.h"
#include "Process.h"

#include <QRegularExpression>
#include <QScrollBar>
#include <QThread>

using Selection = WorkbenchTest;
using Job = WorkbenchTest;

TEST(OutputBaseName, KeepsThirtySevenUnitsWithoutSplittingAPair)
{
    // A 37-unit name is the longest one kept whole; three more units are cut off.
    const QString forty = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456.sns"); // 37 units
    // One code point outside the BMP, stored as a surrogate pair of two units.
    const QString note = QString::fromUcs4(U"\U0001F3B5");
    // With 36 a's the pair would fill units 37 and 38, so a cut at 37 would split it; the whole
    // pair goes, leaving 36 units. With 35 a's the pair ends at unit 37 and stays.
    const struct {
        QString name, base;
    } cases[] = {
        {QStringLiteral("abc.snr"), QStringLiteral("abc.snr")},
        {forty, forty},
        {forty + QStringLiteral("xyz"), forty},
        {QString(36, QLatin1Char('a')) + note + QStringLiteral(".snr"), QString(36, QLatin1Char('a'))},
        {QString(35, QLatin1Char('a')) + note + QStringLiteral(".snr"), QString(35, QLatin1Char('a')) + note},
        // an escaped byte is a lone unit and is cut like any other
        {QString(36, QLatin1Char('a')) + QChar(char16_t(0xDCE9)) + QStringLiteral(".snr"),
         QString(36, QLatin1Char('a')) + QChar(char16_t(0xDCE9))},
    };
    for (const auto &c : cases)
        EXPECT_EQ(OutputBaseName(c.name), c.base) << c.name.toStdString();
}

TEST_F(Selection, ClicksCountTheSelectionAndPrepareAConversion)
{
    for (const char *n : {"a.snr", "b.snr", "c.snr", "d.sns"})
        resource(n);
    TfrmA &f = window();
    // Panel 1 shows the number of items in the list and panel 3 the number selected.
    EXPECT_EQ(panel(1), QStringLiteral("4"));
    clickRow(0);
    EXPECT_EQ(panel(3), QStringLiteral("1"));
    EXPECT_TRUE(f.cmdStart->isEnabled());
    EXPECT_TRUE(f.grbSnr->isEnabled());
    EXPECT_EQ(f.lblMsg->text(), QStringLiteral("Cliquer sur \"Start\" pour convertir..."));
    // A Shift-click from row 0 to row 2 selects three rows, and the gauge maximum follows the
    // selection count.
    clickRow(2, Qt::ShiftModifier);
    EXPECT_EQ(panel(3), QStringLiteral("3"));
    EXPECT_EQ(f.progBar->Max(), 3);
    clickRow(3, Qt::ControlModifier);
    EXPECT_EQ(panel(3), QStringLiteral("4"));
    // Ctrl+click each one off again: the count follows down to 0, the gauge too.
    for (int r = 3; r >= 0; --r)
        clickRow(r, Qt::ControlModifier);
    EXPECT_EQ(panel(3), QStringLiteral("0"));
    EXPECT_EQ(f.progBar->Max(), 0);
    EXPECT_EQ(SelCount, 0u);
    // The button stays enabled, and a click on it changes nothing.
    ASSERT_TRUE(f.cmdStart->isEnabled());
    f.cmdStart->click();
    // With nothing selected, the click records no decoder run and leaves the message as it was.
    EXPECT_TRUE(runs().isEmpty());
    EXPECT_EQ(f.lblMsg->text(), QStringLiteral("Cliquer sur \"Start\" pour convertir..."));
    // Keyboard moves count as clicks: Down moves the current item and selects it alone.
    f.LsbV->setFocus();
    key(f.LsbV, Qt::Key_Down);
    EXPECT_EQ(panel(3), QStringLiteral("1"));
    // Ctrl+A selects all four items.
    key(f.LsbV, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(panel(3), QStringLiteral("4"));
}

TEST_F(Selection, ListeningPlaysFromTheRightFolderAndAResourceClickSilencesIt)
{
    resource("r.snr");
    // Copied into Mp3 so that a converted MP3 exists without running a job.
    ASSERT_TRUE(QFile::copy(PALVEX_STAGE_DIR "/Lib/jingle.mp3", root + "Mp3/song.mp3"));
    // A WAV made by the bundled decoder from a demo resource.
    TProcessLaunch wav;
    // Given the same four arguments the window uses for WAV output: input, -w, -o, output.
    ASSERT_TRUE(wav.Start(PALVEX_STAGE_DIR "/Lib/ealayer3.exe",
        {PALVEX_STAGE_DIR "/PalvexRES/door_creak.snr", "-w", "-o", root + "Wave/door.wav"}, nullptr));
    wav.WaitForEnd();
    ASSERT_EQ(wav.ExitCode(), 0);
    TfrmA &f = window();
    // As a job leaves converted files in the list.
    f.LsbV->AddItem({Mp3Path, QStringLiteral("song.mp3"), TfrmA::ikConverted});
    f.LsbV->AddItem({WavePath, QStringLiteral("door.wav"), TfrmA::ikConverted});

    click("song.mp3");
    EXPECT_EQ(f.MPlayer->FileName(), Mp3Path + "song.mp3");
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_TRUE(IsPlaying);
    EXPECT_TRUE(f.MPlayer->isEnabled());
    EXPECT_FALSE(f.cmdStart->isEnabled());
    EXPECT_FALSE(f.grbSnr->isEnabled());
    EXPECT_EQ(f.lblMsg->text(), QStringLiteral("Ecoute : song.mp3"));
    // Listening shows its message in blue.
    EXPECT_EQ(messageColour(), QColor(0, 0, 255));
    EXPECT_TRUE(f.Hpg->isVisible() && f.Hpd->isVisible());
    EXPECT_TRUE(f.Hpg->Animate());
    EXPECT_TRUE(platformtest::serveUntil([&] { return f.MPlayer->Mode() == mpPlaying; }, 5000));

    // The player's own Stop stills the loudspeakers; a click on the same, still selected item plays it again.
    f.MPlayer->Button(btStop)->click();
    EXPECT_FALSE(f.Hpg->Animate());
    EXPECT_NE(f.MPlayer->Mode(), mpPlaying);
    click("song.mp3");
    EXPECT_TRUE(platformtest::serveUntil([&] { return f.MPlayer->Mode() == mpPlaying; }, 5000));
    // Pause and Play on the player switch the loudspeaker animation off and on.
    f.MPlayer->Button(btPause)->click();
    EXPECT_FALSE(f.Hpg->Animate());
    f.MPlayer->Button(btPlay)->click();
    EXPECT_TRUE(f.Hpg->Animate());

    click("door.wav");
    // A WAV opens from WavePath, so each converted kind plays from its own folder.
    EXPECT_EQ(f.MPlayer->FileName(), WavePath + "door.wav");
    EXPECT_EQ(f.lblMsg->text(), QStringLiteral("Ecoute : door.wav"));
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();

    // A click on a resource ends playback and brings back the conversion prompt.
    click("r.snr");
    EXPECT_FALSE(IsPlaying);
    EXPECT_FALSE(f.MPlayer->IsOpen());
    EXPECT_FALSE(f.MPlayer->isEnabled());
    EXPECT_TRUE(f.Hpg->isHidden() && f.Hpd->isHidden());
    EXPECT_EQ(f.lblMsg->text(), QStringLiteral("Cliquer sur \"Start\" pour convertir..."));
    EXPECT_EQ(messageColour(), QColor(0, 0, 255)); // the colour it had
    // Panel 5 holds the conversion count after a job; no job has run here.
    EXPECT_EQ(panel(5), QStringLiteral("..."));
}

TEST_F(Selection, AConvertedFileThatCannotBeOpenedReachesTheErrorHandler)
{
    resource("r.snr");
    TfrmA &f = window();
    f.LsbV->AddItem({Mp3Path, QStringLiteral("gone.mp3"), TfrmA::ikConverted});
    // The file was never created, so the open fails and is reported exactly once through errors.
    click("gone.mp3");
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QStringLiteral("gone.mp3")));
    EXPECT_FALSE(IsPlaying);
    // The conversion controls stay disabled after the failed open, while the player stays enabled.
    EXPECT_FALSE(f.cmdStart->isEnabled());
    EXPECT_FALSE(f.grbSnr->isEnabled());
    EXPECT_TRUE(f.MPlayer->isEnabled());
    EXPECT_TRUE(f.Hpg->isHidden());
}

TEST_F(Job, ConvertsTheSelectionNamesTheOutputsAndEndsGreen)
{
    // 43 units, so its output base is its first 37 units.
    const QString longName = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789ABC.sns"); // 43 units
    for (const char *n : {"one.snr", "two.snr", "skip.snr"})
        resource(n);
    resource(longName.toUtf8());
    TfrmA &f = window();
    click("one.snr");
    click("two.snr", Qt::ControlModifier);
    click(longName, Qt::ControlModifier);
    // WAV output goes to the Wave folder with .wav appended.
    f.rdbWav->click();
    QStringList before = names();

    QStringList seen;
    // The callbacks fire at 60 ms and 1500 ms. The first finds the grey background of a running
    // job, and the second finds the green success text with all three files counted.
    startJob({{60, [&] {
                   seen << f.lblMsg->text();
                   EXPECT_EQ(background(), QColor(192, 192, 192));
               }},
        {1500, [&] {
             seen << f.lblMsg->text();
             EXPECT_EQ(messageColour(), QColor(0, 128, 0));
             EXPECT_EQ(f.progBar->Position(), 3);
         }}});
    EXPECT_EQ(seen, (QStringList{"Un instant SVP. Conversion en cours...", "Job terminé sans erreur."}));
    // Once startJob returns, the message is cleared and the colours go back to black on white.
    EXPECT_EQ(f.lblMsg->text(), QString());
    EXPECT_EQ(messageColour(), QColor(0, 0, 0));
    EXPECT_EQ(background(), QColor(255, 255, 255));
    EXPECT_EQ(panel(5), QStringLiteral("3"));
    EXPECT_EQ(f.progBar->Max(), 3);
    EXPECT_FALSE(JobFailed);
    EXPECT_FALSE(f.cmdStart->isEnabled());
    // The long name keeps its first 37 units, which drops its .sns extension; the short names keep
    // .snr before .wav.
    const QString longBase = longName.left(37);
    // Each item keeps its place and its selection.
    EXPECT_EQ(names(), before.replaceInStrings(QRegularExpression("^(one|two).*"), "\\1.snr.wav")
                           .replaceInStrings(longName, longBase + ".wav"));
    EXPECT_EQ(selectedNames().size(), 3);
    EXPECT_TRUE(exists("Wave/one.snr.wav") && exists("Wave/" + longBase + ".wav"));
    const auto r = runs();
    ASSERT_EQ(r.size(), 3);
    // Each run gets input, -w, -o and output, with both paths in the byte form EncodeFileName
    // gives.
    EXPECT_TRUE(r.contains(QList<QByteArray>{EncodeFileName(ResPath + "one.snr"), "-w", "-o",
                         EncodeFileName(WavePath + "one.snr.wav")}));

    // A second job skips what is converted: only the new resource runs, and the count starts again.
    f.rdbMp3->click();
    click("skip.snr", Qt::ControlModifier);
    startJob();
    // Rows already converted are skipped, so there is one run on top of the three earlier ones.
    EXPECT_EQ(runs().size(), 4);
    EXPECT_EQ(runs()[3][3], EncodeFileName(Mp3Path + "skip.snr.mp3"));
    EXPECT_EQ(panel(5), QStringLiteral("1"));
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(Job, ALaunchFailureStopsTheJobAndHoldsTheRedMessageTwice)
{
    for (const char *n : {"1.snr", "2.snr", "3.snr", "4.snr", "5.snr"})
        resource(n);
    // The second run takes the decoder's execute right away, so the third launch fails.
    decoder(QStringLiteral("printf 'x' > \"$4\"\n"
                           "[ \"$(wc -l < '%1args.log')\" -ge 2 ] && chmod a-x \"$0\"\nexit 0\n")
                .arg(root));
    TfrmA &f = window();
    click("1.snr");
    key(f.LsbV, Qt::Key_A, Qt::ControlModifier);
    // Ctrl+A after the first click selects all five.
    ASSERT_EQ(SelCount, 5u);
    const QStringList before = names();
    QElapsedTimer clock;
    clock.start();
    QStringList red;
    // Records the text only while it is red, so each sample shows whether the failure message is
    // still up.
    auto noteRed = [&] {
        if (messageColour() == QColor(255, 0, 0))
            red << f.lblMsg->text();
    };
    // Samples at 1.2 s and 3.3 s; both must find the red text, and the job must not return before
    // 4 s.
    startJob({{1200, noteRed}, {3300, noteRed}});
    EXPECT_GE(clock.elapsed(), 4000);
    // The failed launch is reported in a single box with the system's text.
    EXPECT_EQ(messages, (QStringList{"Accès refusé."}));
    EXPECT_EQ(red, (QStringList{"Conversion(s) echouée(s) !!!", "Conversion(s) echouée(s) !!!"}));
    EXPECT_EQ(f.lblMsg->text(), QStringLiteral("Conversion(s) echouée(s) !!!"));
    EXPECT_TRUE(JobFailed);
    // The two finished runs are converted, and the job stops at the failed third launch, leaving
    // the last three rows untouched.
    EXPECT_EQ(names(), (QStringList{before[0] + ".mp3", before[1] + ".mp3", before[2], before[3], before[4]}));
    EXPECT_EQ(selectedNames().size(), 5);
    EXPECT_EQ(panel(5), QStringLiteral("2"));
    EXPECT_FALSE(f.cmdStart->isEnabled());
    // The background keeps the running grey after a launch failure.
    EXPECT_EQ(background(), QColor(192, 192, 192));
}

TEST_F(Job, AFailedRunIsNotAConversion)
{
    for (const char *n : {"good.snr", "exits.snr", "killed.snr", "nothing.snr", "empty.snr", "appends.snr"})
        resource(n);
    decoder(QStringLiteral("case \"$1\" in\n"
                           "*exits.snr) printf 'partial' > \"$4\"; echo 'noise' >&2; echo 'bad header' >&2; exit 1;;\n"
                           // Exits 0 while its child still writes the output.
                           "*appends.snr) printf 'partial' > \"$4\"\n"
                           "  (while :; do printf x >> \"$4\"; sleep 0.05; done) & exit 0;;\n"
                           "*killed.snr) printf 'partial' > \"$4\"; kill -9 $$;;\n"
                           "*nothing.snr) exit 0;;\n"
                           "*empty.snr) : > \"$4\"; exit 0;;\n"
                           "*) printf 'ok' > \"$4\";;\n"
                           "esac\n"));
    // An earlier conversion that a failing run never touches stays.
    touch("Mp3/nothing.snr.mp3", "earlier");
    TfrmA &f = window();
    click("good.snr");
    key(f.LsbV, Qt::Key_A, Qt::ControlModifier);
    const QStringList before = names();
    startJob();
    // Each failure kind has the reason the summary gives: the last line written to stderr, the
    // signal, no output, an empty output, or decoder processes left running.
    const QHash<QString, QString> reasons{{"exits.snr", "bad header"},
        {"killed.snr", "arrêté par le signal 9 (SIGKILL)"}, {"nothing.snr", "aucun fichier produit"},
        {"empty.snr", "fichier produit vide"},
        {"appends.snr", "des processus du décodeur tournaient encore à sa fin (arrêtés)"}};
    // Lines are appended in list order, each as a newline followed by "name : reason", so a blank
    // line follows the header.
    QString expected = QStringLiteral("La conversion a échoué pour 5 fichier(s) :\n");
    QStringList after = before;
    for (QString &n : after) {
        if (n == "good.snr")
            n += ".mp3";
        else
            expected += "\n" + n + " : " + reasons.value(n);
    }
    EXPECT_EQ(names(), after);
    EXPECT_EQ(selectedNames().size(), 6);
    // Only good.snr counts as converted, though the gauge advanced over all six.
    EXPECT_EQ(panel(5), QStringLiteral("1"));
    EXPECT_EQ(f.progBar->Position(), 6);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], expected);
    EXPECT_TRUE(JobFailed);
    EXPECT_EQ(f.lblMsg->text(), QStringLiteral("Conversion(s) echouée(s) !!!"));
    EXPECT_EQ(messageColour(), QColor(255, 0, 0));
    EXPECT_EQ(background(), QColor(255, 255, 255));
    // Partial or empty outputs of failed runs are removed; the earlier nothing.snr.mp3, which that
    // run never wrote, survives.
    EXPECT_FALSE(exists("Mp3/exits.snr.mp3"));
    EXPECT_FALSE(exists("Mp3/killed.snr.mp3"));
    EXPECT_FALSE(exists("Mp3/empty.snr.mp3"));
    EXPECT_TRUE(exists("Mp3/nothing.snr.mp3"));
    // What the decoder left running was ended before the verdict: nothing writes the output any more.
    QThread::msleep(200);
    EXPECT_FALSE(exists("Mp3/appends.snr.mp3"));
}

TEST_F(Job, ManyFailuresAreSummedUpInOneBox)
{
    // Resources f10.snr to f32.snr, 23 in all.
    for (int i = 0; i < 23; ++i)
        resource(QByteArray("f") + QByteArray::number(i + 10) + ".snr");
    // Every run exits with status 2.
    decoder(QStringLiteral("exit 2\n"));
    TfrmA &f = window();
    clickRow(0);
    key(f.LsbV, Qt::Key_A, Qt::ControlModifier);
    ASSERT_EQ(SelCount, 23u);
    startJob();
    ASSERT_EQ(messages.size(), 1);
    const QStringList lines = messages[0].split('\n');
    EXPECT_EQ(lines.first(), QStringLiteral("La conversion a échoué pour 23 fichier(s) :"));
    // The header, a blank line, the first 20 failures, then one line for the remaining 23 - 20 =
    // 3.
    EXPECT_EQ(lines.size(), 2 + 20 + 1);
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral(" : code de sortie 2")));
    EXPECT_EQ(lines.last(), QStringLiteral("… et 3 autre(s)"));
}

TEST_F(Job, NamesAgreeingInTheirFirst37UnitsGetTheirOwnOutputs)
{
    const QByteArray stem = "a_resource_name_that_is_long_enough__"; // 37 units
    resource(stem + "1.snr");
    resource(stem + "2.snr");
    // Each output holds its own input path, so the two files differ only if neither overwrote the
    // other.
    decoder(QStringLiteral("printf '%s' \"$1\" > \"$4\"\n"));
    TfrmA &f = window();
    clickRow(0);
    key(f.LsbV, Qt::Key_A, Qt::ControlModifier);
    startJob();
    const QStringList n = names();
    const QString base = QString::fromUtf8(stem + "1").left(37);
    ASSERT_EQ(n.size(), 2);
    // One output gets " (2)" before the extension; the test does not fix which one, so a set is
    // compared.
    EXPECT_EQ(QSet<QString>(n.begin(), n.end()), (QSet<QString>{base + ".mp3", base + " (2).mp3"}));
    QFile a(Mp3Path + base + ".mp3"), b(Mp3Path + base + " (2).mp3");
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    EXPECT_NE(a.readAll(), b.readAll()); // one output each, nothing overwritten
}

TEST_F(Job, AnyNameReachesTheDecoderAsExactlyFourArguments)
{
    // Names with spaces, quotes, non-ASCII bytes, leading dashes and shell substitution syntax.
    const QByteArray hostile[] = {"with space.snr", "quote\"d 'name'.snr", "accentu\xC3\xA9.snr", "-o.snr",
        "--help.snr", "$(touch pwned).snr", "n\xE9 latin1.snr"};
    for (const QByteArray &n : hostile)
        resource(n);
    TfrmA &f = window();
    clickRow(0);
    key(f.LsbV, Qt::Key_A, Qt::ControlModifier);
    startJob();
    const auto r = runs();
    ASSERT_EQ(r.size(), int(std::size(hostile)));
    QSet<QByteArray> inputs;
    for (const auto &args : r) {
        // Exactly four arguments, input, -m, -o and output, however the name is formed.
        ASSERT_EQ(args.size(), 4);
        EXPECT_EQ(args[1], "-m");
        EXPECT_EQ(args[2], "-o");
        inputs << args[0];
        const QByteArray name = args[0].mid(args[0].lastIndexOf('/') + 1);
        // The output is the MP3 folder plus the input's file name and .mp3, byte for byte.
        EXPECT_EQ(args[3], EncodeFileName(Mp3Path) + name + ".mp3");
    }
    for (const QByteArray &n : hostile)
        EXPECT_TRUE(inputs.contains(EncodeFileName(ResPath) + n)) << n.constData();
    // The substitution in one name was never run by a shell.
    EXPECT_FALSE(QFileInfo::exists(QDir::currentPath() + "/pwned"));
    EXPECT_EQ(panel(5), QString::number(std::size(hostile)));
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

TEST_F(Job, QuitDuringAHangingDecoderEndsItAndStartsNothingMore)
{
    for (const char *n : {"a.snr", "b.snr"})
        resource(n);
    // Writes a partial output, ignores the polite request and hangs.
    decoder(QStringLiteral("trap '' TERM\nprintf 'partial' > \"$4\"\nwhile :; do sleep 1; done\n"));
    TfrmA &f = window();
    clickRow(0);
    key(f.LsbV, Qt::Key_A, Qt::ControlModifier);
    const QStringList before = names();
    QElapsedTimer clock;
    clock.start();
    // Quit is pressed 400 ms in, while the first decoder hangs.
    startJob({{400, [&] { f.cmdQuit->click(); }}});
    // Quit must return within 8 s even though the decoder ignores the request to stop.
    EXPECT_LT(clock.elapsed(), 8000);
    EXPECT_GE(clock.elapsed(), 2000); // the polite request had its two seconds
    EXPECT_TRUE(Application().Terminated());
    // Only the first file was started; the second never runs.
    EXPECT_EQ(runs().size(), 1);
    EXPECT_EQ(names(), before);
    // The partial output is removed and no row is renamed.
    EXPECT_FALSE(exists("Mp3/" + before[0] + ".mp3"));
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(Job, ASecondJobInsideTheFirstRunsOneDecoderAtATime)
{
    for (const char *n : {"a.snr", "b.snr", "c.snr"})
        resource(n);
    // Each run notes whether another one was running when it began.
    const QString lock = root + "running";
    // A run that starts while the lock file exists appends to the log; each run creates the lock,
    // sleeps 0.3 s, writes its output and removes the lock.
    decoder(QStringLiteral("[ -e '%1' ] && echo overlap >> '%1.log'\n: > '%1'\nsleep 0.3\nprintf x > \"$4\"\nrm -f '%1'\n")
                .arg(lock));
    TfrmA &f = window();
    click("a.snr");
    // While a.snr converts, the user picks c.snr and starts again.
    startJob({{100, [&] {
        click("c.snr");
        EXPECT_TRUE(f.cmdStart->isEnabled());
        f.cmdStart->click();
    }}});
    // No overlap log: the second job's decoder started only after the first had ended.
    EXPECT_FALSE(QFileInfo::exists(lock + ".log"));
    // b.snr was never selected and stays as it was.
    EXPECT_TRUE(names().contains("a.snr.mp3") && names().contains("c.snr.mp3") && names().contains("b.snr"));
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

TEST_F(Job, TheBundledDecoderConvertsADemoResourceThatThenPlays)
{
    // The real decoder and its library replace the fixture's copies.
    for (const char *lib : {"ealayer3.exe", "libmpg123.dll"}) {
        QFile::remove(root + "Lib/" + lib);
        ASSERT_TRUE(QFile::copy(QStringLiteral(PALVEX_STAGE_DIR "/Lib/") + lib, root + "Lib/" + lib));
    }
    // Owner read and execute are enough to launch it.
    QFile::setPermissions(root + "Lib/ealayer3.exe", QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    ASSERT_TRUE(QFile::copy(PALVEX_STAGE_DIR "/PalvexRES/door_creak.snr", ResPath + "door_creak.snr"));
    ASSERT_TRUE(QFile::copy(PALVEX_STAGE_DIR "/PalvexRES/rain_light.snr", ResPath + "rain_light.snr"));
    TfrmA &f = window();
    click("door_creak.snr");
    startJob();
    click("rain_light.snr");
    f.rdbWav->click();
    startJob();
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    EXPECT_TRUE(names().contains("door_creak.snr.mp3") && names().contains("rain_light.snr.wav"));
    // Each row, now a converted file, must open without error and reach playing within 5 s.
    for (const QString &n : names()) {
        click(n);
        EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
        EXPECT_TRUE(platformtest::serveUntil([&] { return f.MPlayer->Mode() == mpPlaying; }, 5000)) << n.toStdString();
    }
}

TEST_F(Selection, TheProgramFolderIsTakenLiterally)
{
    for (const char *folder : {"path;semicolon", "path<lt", "path>gt", "2>deeper"}) {
        SCOPED_TRACE(folder);
        // The window is dropped and the list emptied so each folder is set up from scratch.
        w.reset();
        ResList.clear();
        const QString base = tmp.path() + "/" + folder + "/";
        // Decoys where a parsed text would lead: the pieces around the special characters.
        for (const QString &decoy : {tmp.path() + "/path/PalvexRES/", tmp.path() + "/semicolon/PalvexRES/",
                 tmp.path() + "/gt/PalvexRES/", tmp.path() + "/deeper/PalvexRES/", tmp.path() + "/PalvexRES/"}) {
            QDir().mkpath(decoy);
            QFile(decoy + "decoy.snr").open(QIODevice::WriteOnly);
        }
        QDir().mkpath(base + "PalvexRES/sub");
        QFile(base + "PalvexRES/mine.snr").open(QIODevice::WriteOnly);
        QFile(base + "PalvexRES/sub/deep.snr").open(QIODevice::WriteOnly);
        // The folder is taken as the program's own and then scanned.
        SetExeFolder(base);
        SetupFolders();
        // Only the direct child mine.snr is listed: no decoy and nothing from sub.
        EXPECT_EQ(names(), QStringList{"mine.snr"});
    }
}

TEST_F(Job, ANameThatIsNotUtf8IsListedConvertedAndPlayed)
{
    for (const char *lib : {"ealayer3.exe", "libmpg123.dll"}) {
        QFile::remove(root + "Lib/" + lib);
        ASSERT_TRUE(QFile::copy(QStringLiteral(PALVEX_STAGE_DIR "/Lib/") + lib, root + "Lib/" + lib));
    }
    QFile::setPermissions(root + "Lib/ealayer3.exe", QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    QFile demo(PALVEX_STAGE_DIR "/PalvexRES/door_creak.snr");
    ASSERT_TRUE(demo.open(QIODevice::ReadOnly));
    const QByteArray data = demo.readAll();
    resource("porte n\xE9.snr", data);   // Latin-1
    resource("porte n\xC3\xA9.snr", data); // the same name in UTF-8: another file
    TfrmA &f = window();
    ASSERT_EQ(f.LsbV->count(), 2);
    const QString latin = DecodeFileName(QByteArray("porte n\xE9.snr"));
    // The Latin-1 byte shows as U+FFFD in the list.
    EXPECT_EQ(f.LsbV->Text(row(latin)), QStringLiteral("porte n\uFFFD.snr"));
    clickRow(0);
    key(f.LsbV, Qt::Key_A, Qt::ControlModifier);
    startJob();
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    EXPECT_EQ(panel(5), QStringLiteral("2"));
    // The output path is built from the original bytes, so stat finds the file the job wrote.
    const QByteArray out = EncodeFileName(Mp3Path) + "porte n\xE9.snr.mp3";
    struct stat st;
    ASSERT_EQ(::stat(out.constData(), &st), 0);
    EXPECT_GT(st.st_size, 0);
    // A click on the decoded name plays the output.
    click(latin + ".mp3");
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_EQ(f.lblMsg->text(), QStringLiteral("Ecoute : porte n\uFFFD.snr.mp3"));
    EXPECT_TRUE(platformtest::serveUntil([&] { return f.MPlayer->Mode() == mpPlaying; }, 5000));
}

TEST_F(Selection, TheProgramFindsItsFolderWhateverItsName)
{
    // The real program, copied into a folder whose name is not UTF-8 and holds list syntax.
    const QByteArray folder = EncodeFileName(tmp.path()) + "/prog n\xE9;<1>/";
    // Mode 0755 so the copied program can be entered and run.
    ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
    const QByteArray copy = "cp -r '" PALVEX_STAGE_DIR "/Lib' '" PALVEX_STAGE_DIR "/PalvexRES' '" PALVEX_STAGE_DIR
                            "/Palvex_Audio_Tools' '" PALVEX_STAGE_DIR "/libpalvex-window.so' '" + folder + "'";
    ASSERT_EQ(::system(copy.constData()), 0);
    TProcessLaunch program;
    ASSERT_TRUE(program.Start(DecodeFileName(folder + "Palvex_Audio_Tools"), {}, nullptr));
    struct stat st;
    // Success means the program created its Mp3 and Wave folders inside that folder within 20 s.
    const bool created = platformtest::serveUntil([&] {
        return ::stat((folder + "Mp3").constData(), &st) == 0 && ::stat((folder + "Wave").constData(), &st) == 0;
    }, 20000);
    program.Terminate(100);
    program.WaitForEnd();
    EXPECT_TRUE(created);
}

TEST_F(Selection, ALongNameIsClippedWithoutAHorizontalScrollBar)
{
    // A 204-unit name, far wider than the list.
    resource(QByteArray(200, 'n') + ".snr");
    TfrmA &f = window();
    // Lets the layout settle before the scroll bar is checked.
    platformtest::serveFor(50);
    EXPECT_FALSE(f.LsbV->horizontalScrollBar()->isVisible());
    // The whole height stays for the rows: nothing covers the last visible one.
    EXPECT_EQ(f.LsbV->viewport()->height(), f.LsbV->height() - 2 * f.LsbV->frameWidth());
}

TEST_F(Selection, TheKeyboardWorksTheButtonsAndTheOutputChoice)
{
    resource("r.snr");
    TfrmA &f = window();
    clickRow(0);
    f.activateWindow();
    // Key events need the window to be active; waits up to 2 s for it.
    ASSERT_TRUE(platformtest::serveUntil([&] { return QApplication::activeWindow() == &f; }, 2000));
    // An arrow key moves the choice, and the choice is taken as a click.
    f.rdbMp3->setFocus();
    // Right moves the choice from MP3 to WAV, and the change sets the extension and folder as a
    // click would.
    key(f.rdbMp3, Qt::Key_Right);
    EXPECT_TRUE(f.rdbWav->isChecked());
    EXPECT_EQ(OutExt, QStringLiteral(".wav"));
    EXPECT_EQ(OutFolder, WavePath);
    key(f.rdbWav, Qt::Key_Left);
    // Back on MP3, the decoder switch is -m.
    EXPECT_EQ(OutSwitch, QStringLiteral("-m"));
    // Enter on the focused button presses it.
    f.cmdStart->setFocus();
    key(f.cmdStart, Qt::Key_Return);
    // Return on Start converts the one selected resource.
    EXPECT_EQ(runs().size(), 1);
    f.cmdQuit->setFocus();
    key(f.cmdQuit, Qt::Key_Return);
    EXPECT_TRUE(Application().Terminated());
}

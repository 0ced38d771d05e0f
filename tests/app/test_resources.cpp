// Resources from anywhere: files and folders given at start or dropped on the window, in name order.
#include "WorkbenchFixture.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>

namespace
{

class Resources : public WorkbenchTest
{
protected:
    // A file under the temporary folder, its path given as bytes so that any name can be made.
    QString file(const QByteArray &relative, const QByteArray &data = "resource")
    {
        const QByteArray path = EncodeFileName(tmp.path()) + '/' + relative;
        for (qsizetype s = path.indexOf('/', 1); s >= 0; s = path.indexOf('/', s + 1))
            ::mkdir(path.left(s).constData(), 0755);
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        EXPECT_GE(fd, 0) << path.constData();
        EXPECT_EQ(::write(fd, data.constData(), size_t(data.size())), ssize_t(data.size()));
        ::close(fd);
        return DecodeFileName(path);
    }
    QString at(const QByteArray &relative)
    {
        return DecodeFileName(EncodeFileName(tmp.path()) + '/' + relative);
    }

    TfrmA &windowWith(const QStringList &paths)
    {
        w = std::make_unique<TfrmA>(paths);
        return *w;
    }
    QStringList paths()
    {
        QStringList out;
        for (int i = 0; i < window().LsbV->count(); ++i)
            out << window().LsbV->Item(i).Path();
        return out;
    }

    // A drop of text/uri-list data onto a child of the window, as a file manager's drag ends; true when
    // the window took it.
    bool drop(const QByteArray &uriList)
    {
        QMimeData data;
        data.setData(QStringLiteral("text/uri-list"), uriList);
        QWidget *target = window().LsbV->viewport();
        const QPointF where(20, 20);
        QDragEnterEvent enter(where.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent dropped(where, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &dropped);
        platformtest::serveFor(20);
        return dropped.isAccepted();
    }
    static QByteArray uri(const QString &path)
    {
        return "file://" + EncodeFileName(path).toPercentEncoding("/") + "\r\n";
    }
};

} // namespace

TEST_F(Resources, FileArgumentsListFilesOfAnyKindAndTreesAndNameWhatIsMissingOnceTheWindowShows)
{
    resource("in_the_resource_folder.snr");
    const QString other = file("loose/music.BIN");
    const QString dash = file("loose/-dash.snr");
    const QString latin = file("loose/porte n\xE9.sns");
    file("tree/b.snr");
    file("tree/sub/A.sns");
    file("tree/sub/deeper/C.SNR");
    file("tree/sub/notes.txt");
    file("tree/.hidden.snr");
    const QByteArray fifo = EncodeFileName(at("loose/pipe.snr"));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0644), 0);
    const QString missing = at("nowhere/gone.snr");

    TfrmA &f = windowWith({ other, dash, latin, at("tree/"), missing, DecodeFileName(fifo) });
    EXPECT_EQ(paths(),
        (QStringList {
            dash, at("tree/b.snr"), at("tree/sub/deeper/C.SNR"), at("tree/sub/A.sns"), latin, other }));
    EXPECT_EQ(f.LsbV->Text(4), QStringLiteral("porte n\uFFFD.sns"));
    EXPECT_EQ(panel(1), QStringLiteral("6"));
    EXPECT_TRUE(f.grbSnr->isEnabled());
    EXPECT_FALSE(f.lblMsg->Blink());

    // The box comes over the window, once it is on screen, and names what could not be listed.
    EXPECT_TRUE(messages.isEmpty());
    f.show();
    ASSERT_TRUE(platformtest::serveUntil([&] { return !messages.isEmpty(); }, 2000));
    platformtest::serveFor(20);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(missing)) << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains(DecodeFileName(fifo))) << messages[0].toStdString();
    EXPECT_FALSE(messages[0].contains(other));

    // Each item is converted from where it is; the outputs go to the output folder.
    clickRow(0);
    key(f.LsbV, Qt::Key_A, Qt::ControlModifier);
    startJob();
    const auto r = runs();
    ASSERT_EQ(r.size(), 6);
    EXPECT_EQ(r[0][0], EncodeFileName(dash));
    EXPECT_EQ(r[5][0], EncodeFileName(other));
    EXPECT_EQ(r[5][3], EncodeFileName(Mp3Path + "music.BIN.mp3"));
    EXPECT_EQ(r[4][3], EncodeFileName(Mp3Path) + "porte n\xE9.sns.mp3");
}

TEST_F(Resources, NothingFoundInTheGivenPathsAsksForADrop)
{
    file("empty/notes.txt");
    TfrmA &f = windowWith({ at("empty") });
    EXPECT_EQ(f.LsbV->count(), 0);
    EXPECT_TRUE(f.lblMsg->Blink());
    EXPECT_FALSE(f.grbSnr->isEnabled());
    EXPECT_TRUE(f.lblMsg->text().contains(QStringLiteral("déposez")));

    // A drop then fills the list as a start with resources would have.
    const QString one = file("later/one.snr");
    EXPECT_TRUE(drop(uri(at("later"))));
    EXPECT_EQ(paths(), QStringList { one });
    EXPECT_FALSE(f.lblMsg->Blink());
    EXPECT_TRUE(f.lblMsg->text().startsWith(QStringLiteral("Sélectionnez")));
    EXPECT_TRUE(f.grbSnr->isEnabled());
    EXPECT_EQ(panel(1), QStringLiteral("1"));
}

TEST_F(Resources, OneFileUnderManySpellingsIsListedOnce)
{
    const QString a = file("d/a.snr");
    file("d/b.snr");
    const QByteArray link = EncodeFileName(at("link.snr"));
    ASSERT_EQ(::symlink(EncodeFileName(a).constData(), link.constData()), 0);
    const QByteArray hard = EncodeFileName(at("hard.snr"));
    ASSERT_EQ(::link(EncodeFileName(a).constData(), hard.constData()), 0);
    const QString tmpPath = tmp.path();
    const QStringList spellings { a, tmpPath + "//d/./a.snr", DecodeFileName(link), DecodeFileName(hard),
        at("d") };
    windowWith(spellings);
    EXPECT_EQ(paths(), (QStringList { a, at("d/b.snr") }));

    // A relative path is taken from the current folder, and kept whole.
    char *saved = ::getcwd(nullptr, 0);
    ASSERT_EQ(::chdir(EncodeFileName(tmpPath).constData()), 0);
    windowWith({ QStringLiteral("d/a.snr"), QStringLiteral("./d/b.snr") });
    ASSERT_EQ(::chdir(saved), 0);
    ::free(saved);
    EXPECT_EQ(paths(), (QStringList { a, at("d/b.snr") }));
}

TEST_F(Resources, EachGroupIsInNameOrderWithCaseIgnored)
{
    // Upper-cased unit by unit: "_" (U+005F) after the letters, "É" (U+00C9) after "_", and "ß" stays
    // itself (no single-unit upper case), after "É".
    const char *made[]
        = { "zeta.snr", "\xC3\xA9t\xC3\xA9.snr", "Alpha.snr", "alpha2.snr", "_under.snr", "BETA.snr",
              "\xC3\x9F"
              "e.snr",
              "beta.SNS", "Apple.sns",
              "\xC3\x89"
              "cho.snr" };
    for (const char *n : made)
        resource(n);
    window();
    EXPECT_EQ(names(),
        (QStringList { "Alpha.snr", "alpha2.snr", "BETA.snr", "zeta.snr", "_under.snr", "\u00C9cho.snr",
            "\u00E9t\u00E9.snr",
            "\u00DF"
            "e.snr",
            "Apple.sns", "beta.SNS" }));
    EXPECT_EQ(ResList, names());
}

TEST_F(Resources, ADropAddsFilesAndFoldersInOrderKeepingTheSelectionAndSkippingWhatIsListed)
{
    resource("b.snr");
    resource("d.snr");
    resource("f.sns");
    const QString c = file("drop/c.snr");
    const QString a = file("drop/sub/a.sns");
    const QString e = file("loose/e.snr");
    const QByteArray alias = EncodeFileName(at("alias.snr"));
    ASSERT_EQ(::symlink(EncodeFileName(ResPath + "d.snr").constData(), alias.constData()), 0);
    TfrmA &f = window();
    click("d.snr");
    click("f.sns", Qt::ControlModifier);
    ASSERT_EQ(selectedNames(), (QStringList { "d.snr", "f.sns" }));

    const QString missing = at("gone");
    ASSERT_TRUE(drop("# a comment line\r\n" + uri(at("drop")) + uri(e) + uri(DecodeFileName(alias))
        + uri(ResPath + "b.snr") + uri(missing) + "http://example.com/x.snr\r\n"));
    EXPECT_EQ(names(), (QStringList { "b.snr", "c.snr", "d.snr", "e.snr", "a.sns", "f.sns" }));
    EXPECT_EQ(paths()[1], c);
    EXPECT_EQ(paths()[4], a);
    EXPECT_EQ(selectedNames(), (QStringList { "d.snr", "f.sns" }));
    EXPECT_EQ(f.LsbV->currentRow(), row("f.sns"));
    EXPECT_EQ(f.LsbV->SelectedCount(), 2);
    EXPECT_EQ(panel(1), QStringLiteral("6"));
    EXPECT_EQ(ResCount, 6u);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(missing));

    // The same drop again adds nothing and names the missing path again.
    ASSERT_TRUE(drop(uri(at("drop")) + uri(e) + uri(missing)));
    EXPECT_EQ(names().size(), 6);
    EXPECT_EQ(messages.size(), 2);

    // A name that is not UTF-8 comes through its percent-escapes byte for byte.
    const QString latin = file("latin/n\xE9.snr");
    ASSERT_TRUE(drop("file://localhost" + EncodeFileName(at("latin")).toPercentEncoding("/") + "\r\n"));
    EXPECT_TRUE(paths().contains(latin));

    // Nothing to take: the drag is refused.
    EXPECT_FALSE(drop("http://example.com/x.snr\r\n"));
}

TEST_F(Resources, DropsDuringAJobOrATuneWaitForItsEnd)
{
    resource("a.snr");
    const QString later = file("later/z.snr");
    const QString afterTune = file("later/y.snr");
    decoder(QStringLiteral("sleep 0.4\nprintf x > \"$4\"\n"));
    TfrmA &f = window();
    click("a.snr");
    bool taken = false;
    QStringList during;
    startJob({ { 150, [&] {
                    taken = drop(uri(later));
                    during = names();
                } } });
    EXPECT_TRUE(taken);
    // The job's list is left alone while it runs; the file joins it when the job is over.
    EXPECT_EQ(during, QStringList { "a.snr" });
    EXPECT_TRUE(platformtest::serveUntil([&] { return names().contains("z.snr"); }, 2000));
    EXPECT_EQ(names(), (QStringList { "z.snr", "a.snr.mp3" }));

    for (const char *tune : { "jingle.mp3", "Intro.mp3" })
        QFile::copy(QStringLiteral(PALVEX_STAGE_DIR "/Lib/") + tune, root + "Lib/" + tune);
    taken = false;
    QTimer::singleShot(150, [&] {
        taken = drop(uri(afterTune));
        during = names();
        StopAsked = true;
    });
    f.mnuJingleClick();
    EXPECT_TRUE(taken);
    EXPECT_EQ(during, (QStringList { "z.snr", "a.snr.mp3" }));
    EXPECT_TRUE(platformtest::serveUntil([&] { return names().contains("y.snr"); }, 2000));
    EXPECT_EQ(names(), (QStringList { "y.snr", "z.snr", "a.snr.mp3" }));
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

TEST_F(Resources, AJobOverDroppedFoldersGivesEqualNamesTheirOwnOutputsAndPlaysEachFromItsPlace)
{
    const QString one = file("one/x.snr", "first");
    const QString two = file("two/x.snr", "second");
    decoder(QStringLiteral("cat \"$1\" > \"$4\"\n"));
    TfrmA &f = window();
    ASSERT_TRUE(drop(uri(at("one")) + uri(at("two"))));
    ASSERT_EQ(paths(), (QStringList { one, two }));
    clickRow(0);
    key(f.LsbV, Qt::Key_A, Qt::ControlModifier);
    startJob();
    EXPECT_EQ(paths(), (QStringList { Mp3Path + "x.snr.mp3", Mp3Path + "x.snr (2).mp3" }));
    QFile a(Mp3Path + "x.snr.mp3"), b(Mp3Path + "x.snr (2).mp3");
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll(), "first");
    EXPECT_EQ(b.readAll(), "second");

    // Listening takes the item's own path (a failing open names it).
    clickRow(1);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(f.MPlayer->FileName(), Mp3Path + "x.snr (2).mp3");
}

TEST_F(Resources, AResourceInTheOutputFolderIsNeverItsOwnOutput)
{
    // 37 units, then ".mp3": its output would carry its own name.
    const QString name = QString(37, QLatin1Char('m')) + ".mp3";
    QFile in(Mp3Path + name);
    ASSERT_TRUE(in.open(QIODevice::WriteOnly));
    in.write("input");
    in.close();
    decoder(QStringLiteral("printf out > \"$4\"\n"));
    TfrmA &f = windowWith({ Mp3Path + name });
    clickRow(0);
    EXPECT_TRUE(f.cmdStart->isEnabled()); // a resource, whatever its extension
    startJob();
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    EXPECT_EQ(in.readAll(), "input");
    EXPECT_EQ(names(), QStringList { QString(37, QLatin1Char('m')) + " (2).mp3" });
}

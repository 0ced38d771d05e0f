#pragma once
// The main window over a temporary program folder, with fake decoders written as small scripts and the
// user's mouse and keys delivered to the real list.
#include "../platform/InputHelpers.h"
#include "AnimatedPicture.h"
#include "AppFixture.h"
#include "FileNames.h"
#include "ListBox.h"
#include "MediaPlayer.h"
#include "SimpleGauge.h"
#include "StatusBar.h"
#include "TempTree.h"
#include "Wait.h"
#include "kAudio.h"
#include "kBlinkLabel.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

// Runs action from the event loop as soon as ready() holds.
inline void When(QObject *context, std::function<bool()> ready, std::function<void()> action)
{
    auto *poll = new QTimer(context);
    QObject::connect(poll, &QTimer::timeout, [poll, ready = std::move(ready), action = std::move(action)] {
        if (!ready())
            return;
        poll->stop();
        poll->deleteLater();
        action();
    });
    poll->start(10);
}

inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QByteArray &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

class WorkbenchTest : public AppFolderTest
{
protected:
    void SetUp() override
    {
        AppFolderTest::SetUp();
        touch(QStringLiteral("Lib/libmpg123.dll"));
        // A decoder that writes a small output and notes its arguments, NUL-separated, one run a line.
        decoder(QStringLiteral("printf 'converted' > \"$4\"\n"));
        SetupFolders();
        Application().OnException = [this](const QString &text) { errors << text; };
    }
    void TearDown() override
    {
        Application().OnException = nullptr;
        w.reset();
        // QTemporaryDir cannot name files whose names are not UTF-8: the tree goes by its bytes.
        testtree::RemoveTree(EncodeFileName(tmp.path()));
        AppFolderTest::TearDown();
    }

    // Lib/ealayer3.exe as a shell script: it first appends its arguments to args.log, then runs body.
    void decoder(const QString &body)
    {
        const QByteArray log = EncodeFileName(root + QStringLiteral("args.log"));
        QByteArray script = "#!/bin/sh\n";
        script += "for a in \"$@\"; do printf '%s\\0' \"$a\"; done >> '" + log + "'\n";
        script += "printf '\\n' >> '" + log + "'\n";
        script += body.toUtf8();
        touch(QStringLiteral("Lib/ealayer3.exe"), script);
        QFile::setPermissions(root + QStringLiteral("Lib/ealayer3.exe"),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    // The arguments of each decoder run so far.
    QList<QList<QByteArray>> runs() const
    {
        QFile f(root + QStringLiteral("args.log"));
        QList<QList<QByteArray>> out;
        if (!f.open(QIODevice::ReadOnly))
            return out;
        for (const QByteArray &line : f.readAll().split('\n')) {
            if (line.isEmpty())
                continue;
            QList<QByteArray> args = line.split('\0');
            args.removeLast(); // after the last NUL
            out << args;
        }
        return out;
    }

    // A resource file, its name given as bytes so that any name can be made.
    void resource(const QByteArray &name, const QByteArray &data = "resource")
    {
        const QByteArray path = EncodeFileName(root + QStringLiteral("PalvexRES/")) + name;
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0) << path.constData();
        ASSERT_EQ(::write(fd, data.constData(), size_t(data.size())), ssize_t(data.size()));
        ::close(fd);
    }

    TfrmA &window()
    {
        if (!w) {
            w = std::make_unique<TfrmA>();
            w->show();
        }
        return *w;
    }
    int row(const QString &name)
    {
        for (int i = 0; i < window().LsbV->count(); ++i)
            if (window().LsbV->Item(i).Name == name)
                return i;
        ADD_FAILURE() << "no item " << name.toStdString();
        return -1;
    }
    QStringList names()
    {
        QStringList out;
        for (int i = 0; i < window().LsbV->count(); ++i)
            out << window().LsbV->Item(i).Name;
        return out;
    }
    QStringList selectedNames()
    {
        QStringList out;
        for (int i = 0; i < window().LsbV->count(); ++i)
            if (window().LsbV->IsSelected(i))
                out << window().LsbV->Item(i).Name;
        return out;
    }

    // A mouse click on the item as the user makes it (press and release over the item).
    void clickRow(int r, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        TListBox *list = window().LsbV;
        list->scrollTo(list->model()->index(r, 0));
        const QPoint at = list->visualItemRect(r).center();
        QWidget *vp = list->viewport();
        const QPointF local(at), global(vp->mapToGlobal(at));
        QMouseEvent press(
            QEvent::MouseButtonPress, local, local, global, Qt::LeftButton, Qt::LeftButton, mods);
        QApplication::sendEvent(vp, &press);
        QMouseEvent release(
            QEvent::MouseButtonRelease, local, local, global, Qt::LeftButton, Qt::NoButton, mods);
        QApplication::sendEvent(vp, &release);
    }
    void click(const QString &name, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        clickRow(row(name), mods);
    }
    void key(
        QWidget *target, int k, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString &text = QString())
    {
        QKeyEvent press(QEvent::KeyPress, k, mods, text);
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, k, mods, text);
        QApplication::sendEvent(target, &release);
    }

    QString panel(int i) { return window().StatBar->PanelText(i); }
    QColor messageColour() { return window().lblMsg->palette().color(QPalette::WindowText); }
    QColor background() { return window().Client->palette().color(QPalette::Window); }
    bool exists(const QString &relative) { return QFileInfo::exists(root + relative); }

    // Runs the job as the user starts it, with checks at given times (ms after the click) while it runs.
    void startJob(const std::vector<std::pair<int, std::function<void()>>> &during = {})
    {
        std::vector<std::unique_ptr<QTimer>> timers;
        for (const auto &[at, check] : during) {
            auto t = std::make_unique<QTimer>();
            t->setSingleShot(true);
            QObject::connect(t.get(), &QTimer::timeout, check);
            t->start(at);
            timers.push_back(std::move(t));
        }
        window().cmdStart->click();
    }

    std::unique_ptr<TfrmA> w;
    QStringList errors;
};

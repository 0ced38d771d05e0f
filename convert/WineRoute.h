#pragma once
// A Windows decoder (a PE executable, such as the ealayer3.exe of the Windows program's Lib folder) runs
// through Wine, in a prefix of the program's own ($XDG_DATA_HOME/palvex-audio-tools/wine, never the user's
// ~/.wine), made on first use without any dialog. Wine's server and its service processes outlive every
// wine command; left in a decoder's process group they would count as its leftovers and fail the run, so a
// session starts them in sessions of their own before the first decoder and keeps them for the job. A
// session ends Wine for this prefix (wineserver -k) when the job ends; a guard process does it when the
// program dies any other way, even killed outright. Programs sharing the prefix share its server: only the
// last one to leave ends it.
//
// Wine's programs are looked for in $PALVEX_WINE_PATH (folders separated by ":") when it is set, else in
// /usr/lib/wine (where Debian keeps the loaders) and then $PATH.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

enum class TPeKind { None, Pe32, Pe32Plus };

// What kind of program a file is, by its first bytes: "MZ", the PE signature where e_lfanew points, and the
// optional header's magic (0x10b PE32, 0x20b PE32+). Anything else is None.
TPeKind PeKindOf(const QByteArray &Bytes);
TPeKind PeKind(const QString &Path);

// Why this machine cannot run Decoder, for the user: Wine (or its 32-bit half for a PE32 decoder) is
// missing, or the kernel refuses 32-bit programs. Empty when it can, and for a decoder that is not a
// Windows program.
QString WineProblem(const QString &Decoder);

// The program's Wine prefix, ending with "/".
QString WinePrefix();

// The processes running with the prefix (Wine's server, services, decoders), by process id.
QList<int> WineProcesses(const QString &Prefix);

class TWineSession
{
public:
    TWineSession() = default;
    ~TWineSession() { End(); }
    TWineSession(const TWineSession &) = delete;
    TWineSession &operator=(const TWineSession &) = delete;

    // Nothing to do, and true, for a decoder that is not a Windows program. Otherwise makes the prefix if
    // it is missing and starts Wine's server and services, serving events meanwhile; Message is told first
    // what is being done when that takes a while (FirstUse: the prefix is being made). False with the
    // reason in Error when Wine cannot run the decoder, or Stop turned true first.
    bool Begin(const QString &Decoder, const std::function<void(const QString &Text, bool FirstUse)> &Message,
        const std::function<bool()> &Stop, QString *Error);
    // Ends Wine for the prefix unless another session (of this program or another) still uses it.
    void End();
    bool Active() const { return fActive; }

private:
    bool fActive = false;
};

// How one decoder run goes through Wine: the program and arguments to launch instead of the decoder's own
// (the loader in the prefix's environment, through env: no shell), and the temporary links that give a
// safe name to an argument Wine cannot map (bytes that are not UTF-8); the links go with the object.
class TWineLaunch
{
public:
    // Null when Decoder is not a Windows program. With Session, starts a session for the program's life
    // when no job began one.
    static std::unique_ptr<TWineLaunch> For(
        const QString &Decoder, const QStringList &Arguments, bool Session = true);
    ~TWineLaunch();
    TWineLaunch(const TWineLaunch &) = delete;
    TWineLaunch &operator=(const TWineLaunch &) = delete;

    QString Program;
    QStringList Arguments;

private:
    TWineLaunch() = default;
    QString mapped(const QString &Argument);
    QByteArray fLinkDir;
    QList<QByteArray> fLinks;
};

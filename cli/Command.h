#pragma once
// A command of the command-line face: a name, a description, its options, and its work. What it prints
// goes to the streams it is handed, so that a test runs it in-process and reads what it said.
#include <QByteArray>
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

// Where a command writes. Each call writes the text as it is (no newline added).
struct TCommandStreams {
    std::function<void(const QString &)> Out;
    std::function<void(const QString &)> Err;
    // Bytes as they are, for records meant for scripts (names that are not UTF-8 stay exact).
    std::function<void(const QByteArray &)> OutBytes = nullptr;
    // The error stream is a terminal: progress is one line redrawn in place.
    bool ErrIsTerminal = false;
    // The terminal's width in columns now (0 when unknown); unset, it is not known.
    std::function<int()> ErrColumns {};
};

// The streams of this process: stdout and stderr, written at once as UTF-8.
TCommandStreams ProcessStreams();

inline constexpr char kProgramName[] = "Palvex_Audio_Tools";

// The name the program was started by (the last part of argv[0]: "palvex-audio-tools" when installed),
// so that what it prints can be typed again; kProgramName until the entry sets it.
QString ProgramName();
void SetProgramName(const char *argv0);

// Exit statuses of the command line.
enum TExitStatus {
    esOk = 0,
    esFailed = 1,
    esUsage = 2,
    esMissingDecoder = 3,
    esInterrupted = 130,
};

class TCommand
{
public:
    virtual ~TCommand() = default;
    virtual QString Name() const = 0;
    virtual QString Description() const = 0;
    // Arguments: those after the command's name.
    int Execute(const QStringList &Arguments, const TCommandStreams &Streams);
    QString HelpText() const;

protected:
    virtual QList<QCommandLineOption> Options() const = 0;
    // The positional arguments as they appear in the usage line, with their help.
    virtual QString PositionalSyntax() const = 0;
    virtual QString PositionalHelp() const = 0;
    virtual QString ExtraHelp() const { return QString(); }
    // Runs once the arguments are parsed and neither help nor version was asked for.
    virtual int ExecImpl(const QCommandLineParser &Parser, const TCommandStreams &Streams) = 0;
    // A usage error: the message and the usage on stderr; returns esUsage.
    int UsageError(const TCommandStreams &Streams, const QString &Message) const;
};

// Formats options as a help table.
QString OptionsHelp(const QList<QCommandLineOption> &Options);
QString VersionText();
// -h/--help and -v/--version, which every command and the program take.
QList<QCommandLineOption> StandardOptions();

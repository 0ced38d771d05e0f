#pragma once
// "convert": the batch conversion of resource files and folders, with no window and no display.
#include "Command.h"

#include <QCoreApplication>

class TConvertCommand : public TCommand
{
public:
    QString Name() const override { return QStringLiteral("convert"); }
    QString Description() const override;
    // The folders of the layout in use and where the decoder is looked for, as the help shows them.
    static QString FoldersHelp();
    // The decoder profiles: the built-in ones, where a user's go, and what the program encodes itself.
    static QString ProfilesHelp();

protected:
    QList<QCommandLineOption> Options() const override;
    QString PositionalSyntax() const override
    {
        return QCoreApplication::translate("Cli", "[--] [CHEMIN...]");
    }
    QString PositionalHelp() const override;
    QString ExtraHelp() const override;
    int ExecImpl(const QCommandLineParser &Parser, const TCommandStreams &Streams) override;
};

// Processors this process may run on.
int AvailableProcessors();

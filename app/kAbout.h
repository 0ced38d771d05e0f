#pragma once
// The About window: the credits rise over a gradient while the about tune plays once.
#include "kModalForm.h"

#include <QStringList>

class QPushButton;
class TMediaPlayer;
class TkGradient;
class TkScrolling;

class TfrmAb : public TModalForm
{
    Q_OBJECT
public:
    explicit TfrmAb(QWidget *owner);
    ~TfrmAb() override;

    TkGradient *kGradient1 = nullptr;
    TkScrolling *kScroll = nullptr;
    QPushButton *cmdOk = nullptr;
    TMediaPlayer *MPlayer = nullptr;

    void FormCreate();
    void cmdOkClick();
    void FormClose() override;

    // The fifteen credit lines, in display order.
    static QStringList CreditLines();
};

// The About window while it is shown by ShowAbout, else null.
extern TfrmAb *frmAb;

// Creates a new About window, shows it modally and destroys it once it is closed.
void ShowAbout(QWidget *owner);

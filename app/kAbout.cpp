/*
 * Builds the About dialog: a fixed 304×134 modal form with a gradient, a credits scroller, an OK
 * button and a hidden media player. The scroller is filled from CreditLines but kept still until
 * FormCreate, run at the end of construction, starts it and plays about.mp3 from the library
 * folder. OK stops the scroll and closes. FormClose also stops and closes the player when it is
 * open. ShowAbout passes the global frmAb to ShowModalForm.
 */
#include "kAbout.h"

#include "Application.h"
#include "Forms.h"
#include "Graphics.h"
#include "MediaPlayer.h"
#include "kGradient.h"
#include "kLibAud.h"
#include "kSite.h"
#include "kscrolling.h"

#include <QPointer>
#include <QPushButton>

// The main window closes this form through the pointer when its native window is lost.
TfrmAb *frmAb = nullptr;

namespace
{
constexpr TColor clMoneyGreen = RGB(192, 220, 192);
constexpr TColor clSkyBlue = RGB(166, 202, 240);
}

QStringList TfrmAb::CreditLines()
{
    // The empty strings give blank spacer lines; the e-mail and site lines are not passed through
    // tr.
    return {
        tr("Palvex Audio Converter v1.0"),
        QString(),
        tr("décembre 2026 - l'équipe Palvex Audio Tools"),
        QStringLiteral("contact@palvex-audio-tools.example"),
        SiteAddress,
        QString(),
        tr("Codec EALayer3   décodeur externe"),
        QString(),
        tr("Musique : Studio Palvex Audio Tools (Palvex)"),
        QString(),
        tr("Logiciel libre sous licence publique"),
        tr("générale GNU (GPL), version 3"),
        tr("ou toute version ultérieure."),
        QString(),
        tr("www.gnu.org/licenses/gpl-3.0.fr.html"),
    };
}

TfrmAb::TfrmAb(QWidget *owner)
    : TModalForm(owner)
{
    setObjectName(QStringLiteral("frmAb"));
    setWindowTitle(tr("A propos..."));
    setFixedSize(304, 134);
    SetBackgroundColor(this, Qt::white);
    setFont(LucidaFont(13));

    // The scroller's background and border use the gradient's first colour, so its edges blend in.
    kGradient1 = AddGradient(clMoneyGreen, clSkyBlue);

    kScroll = new TkScrolling(this);
    kScroll->setObjectName(QStringLiteral("kScroll"));
    // Six pixels wider than the window: the lines are centred on the scroller's own width.
    kScroll->setGeometry(0, 0, 310, 96);
    kScroll->SetCreditsFont(LucidaFont(13));
    kScroll->SetCreditsFontColor(clMaroon);
    kScroll->SetBackgroundColor(clMoneyGreen);
    kScroll->SetBorderColor(clMoneyGreen);
    // Held still here; FormCreate starts it once every widget exists.
    kScroll->SetAnimate(false);
    kScroll->SetInterval(30);
    kScroll->SetCredits(CreditLines());

    cmdOk = AddOkButton(132, 102, [this] { cmdOkClick(); });

    MPlayer = new TMediaPlayer(this);
    MPlayer->setObjectName(QStringLiteral("MPlayer"));
    MPlayer->setGeometry(0, 104, 85, 30);
    MPlayer->setVisible(false);
    MPlayer->setEnabled(false);

    // First in the tab order, so it has the focus when the window opens.
    cmdOk->setFocus();
    CentreOnScreen(this);

    // Run under the general error handler, so a tune that cannot be opened ends only FormCreate's
    // remaining steps.
    Guarded([this] { FormCreate(); });
}

TfrmAb::~TfrmAb() = default;

void TfrmAb::FormCreate()
{
    kScroll->SetAnimate(true);
    MPlayer->SetFileName(LibPath + QStringLiteral("about.mp3"));
    MPlayer->Open();
    // Plays once in the background; its end is not watched.
    MPlayer->Play();
}

void TfrmAb::cmdOkClick()
{
    kScroll->SetAnimate(false);
    Close();
}

void TfrmAb::FormClose()
{
    kScroll->SetAnimate(false);
    // A player that never opened its file has nothing to stop or close.
    if (MPlayer->IsOpen()) {
        MPlayer->Stop();
        MPlayer->Close();
    }
    Close();
}

void ShowAbout(QWidget *owner) { ShowModalForm(owner, frmAb); }

/*
 * Builds the fixed-size Help window: a yellow-to-red gradient behind a centred, underlined link to
 * SiteAddress, with a picture from the program's resources above it and an OK button below.
 * ShowHelp passes creation, the modal run and destruction to ShowModalForm, which keeps frmH set
 * while the window is shown. The OK button goes through Close, so while the window is modal it
 * only sets the cancel result, and the modal loop then hides the window.
 */
#include "kHelp.h"

#include "AnimatedPicture.h"
#include "Application.h"
#include "Forms.h"
#include "Graphics.h"
#include "kGradient.h"
#include "kLinkLabel.h"
#include "kSite.h"

#include <QPointer>
#include <QPushButton>

TfrmH *frmH = nullptr;


TfrmH::TfrmH(QWidget *owner)
    : TModalForm(owner)
{
    setObjectName(QStringLiteral("frmH"));
    setWindowTitle(tr("Aide"));
    setFixedSize(304, 154);
    SetBackgroundColor(this, ToQColor(ColorToRGB(clBtnFace)));
    setFont(LucidaFont(13));

    // Added first, so the controls created after it lie above it. It fills rect(), so it depends
    // on the fixed size set just before.
    kGradient1 = AddGradient(clYellow, clRed);

    kLinkLabel1 = new TkLinkLabel(this);
    kLinkLabel1->setObjectName(QStringLiteral("kLinkLabel1"));
    kLinkLabel1->setGeometry(4, 80, 288, 29);
    kLinkLabel1->SetAlignment(taCenter);
    kLinkLabel1->SetLayout(tlTop);
    kLinkLabel1->SetAutoSize(false);
    kLinkLabel1->SetCaption(SiteAddress);
    kLinkLabel1->SetHoverCaption(SiteAddress);
    kLinkLabel1->SetUrl(SiteAddress);
    QFont link = LucidaFont(15);
    link.setUnderline(true);
    kLinkLabel1->SetFont(link);
    kLinkLabel1->SetFontColor(clBlue);
    kLinkLabel1->SetHoverAlignment(taCenter);
    kLinkLabel1->SetHoverColor(clBtnFace);
    kLinkLabel1->SetHoverFont(LucidaFont(15));
    kLinkLabel1->SetHoverFontColor(clGreen);
    kLinkLabel1->SetHoverLayout(tlCenter);
    // The gradient shows behind the text.
    kLinkLabel1->SetTransparent(true);

    Image1 = new TAnimatedPicture(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(120, 0, 64, 64);
    Image1->SetTransparent(true);
    Image1->SetCenter(false);
    Image1->LoadPicture(QStringLiteral(":/artwork/smiley.png"));

    cmdOk = AddOkButton(132, 124, [this] { cmdOkClick(); });

    // The only control that takes the focus, so it has it when the window opens.
    cmdOk->setFocus();
    CentreOnScreen(this);
}

TfrmH::~TfrmH() = default;

void TfrmH::cmdOkClick()
{
    Close();
}

void ShowHelp(QWidget *owner) { ShowModalForm(owner, frmH); }

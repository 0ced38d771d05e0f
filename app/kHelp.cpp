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

namespace
{
QFont lucida(int pixels)
{
    QFont f(QStringLiteral("Lucida Sans Unicode"));
    f.setPixelSize(pixels);
    return f;
}
}

TfrmH::TfrmH(QWidget *owner)
    : TModalForm(owner)
{
    setObjectName(QStringLiteral("frmH"));
    setWindowTitle(QStringLiteral("Aide"));
    setFixedSize(304, 154);
    SetBackgroundColor(this, ToQColor(ColorToRGB(clBtnFace)));
    setFont(lucida(13));

    kGradient1 = new TkGradient(this);
    kGradient1->setObjectName(QStringLiteral("kGradient1"));
    kGradient1->setGeometry(rect());
    kGradient1->SetColorBegin(clYellow);
    kGradient1->SetColorEnd(clRed);

    kLinkLabel1 = new TkLinkLabel(this);
    kLinkLabel1->setObjectName(QStringLiteral("kLinkLabel1"));
    kLinkLabel1->setGeometry(4, 80, 288, 29);
    kLinkLabel1->SetAlignment(taCenter);
    kLinkLabel1->SetLayout(tlTop);
    kLinkLabel1->SetAutoSize(false);
    kLinkLabel1->SetCaption(SiteAddress);
    kLinkLabel1->SetHoverCaption(SiteAddress);
    kLinkLabel1->SetUrl(SiteAddress);
    QFont link = lucida(15);
    link.setUnderline(true);
    kLinkLabel1->SetFont(link);
    kLinkLabel1->SetFontColor(clBlue);
    kLinkLabel1->SetHoverAlignment(taCenter);
    kLinkLabel1->SetHoverColor(clBtnFace);
    kLinkLabel1->SetHoverFont(lucida(15));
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

    cmdOk = new QPushButton(QStringLiteral("&OK"), this);
    cmdOk->setObjectName(QStringLiteral("cmdOk"));
    cmdOk->setGeometry(132, 124, 40, 25);
    // Enter presses the focused button, as Space does.
    cmdOk->setAutoDefault(true);
    connect(cmdOk, &QPushButton::clicked, this, [this] { Guarded([this] { cmdOkClick(); }); });

    // The only control that takes the focus, so it has it when the window opens.
    cmdOk->setFocus();
    CentreOnScreen(this);
}

TfrmH::~TfrmH() = default;

void TfrmH::cmdOkClick()
{
    Close();
}

void ShowHelp(QWidget *owner)
{
    // Owned by its owner as well, so it may vanish with it while shown; then there is nothing to delete.
    QPointer<TfrmH> form = new TfrmH(owner);
    frmH = form;
    form->ShowModal();
    frmH = nullptr;
    delete form.data();
}

#pragma once
// The Help window: a link to the project's website under a smiley, over a gradient.
#include "kModalForm.h"

class QPushButton;
class TAnimatedPicture;
class TkGradient;
class TkLinkLabel;

class TfrmH : public TModalForm
{
    Q_OBJECT
public:
    explicit TfrmH(QWidget *owner);
    ~TfrmH() override;

    TkGradient *kGradient1 = nullptr;
    TkLinkLabel *kLinkLabel1 = nullptr;
    TAnimatedPicture *Image1 = nullptr;
    QPushButton *cmdOk = nullptr;

    void cmdOkClick();
};

// The Help window while it is shown by ShowHelp, else null.
extern TfrmH *frmH;

// Creates a new Help window, shows it modally and destroys it once it is closed.
void ShowHelp(QWidget *owner);

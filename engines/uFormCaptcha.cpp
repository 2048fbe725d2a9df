#include "uFormCaptcha.h"

TformCapt* formCapt = nullptr;

TformCapt::TformCapt(QWidget* parent) : QDialog(parent)
{
    formCapt = this;
    setObjectName("formCapt");
    setWindowTitle("Security Code");
}

TformCapt::~TformCapt()
{
    if (formCapt == this)
        formCapt = nullptr;
}

#include "uFormNewEmails.h"

TformNewMail* formNewMail = nullptr;

TformNewMail::TformNewMail(QWidget* parent) : QDialog(parent)
{
    formNewMail = this;
    setObjectName("formNewMail");
    setWindowTitle("New Email");
}

TformNewMail::~TformNewMail()
{
    if (formNewMail == this)
        formNewMail = nullptr;
}

#include "uProfileEditForm.h"

TformProfile* formProfile = nullptr;

TformProfile::TformProfile(QWidget* parent) : QDialog(parent)
{
    formProfile = this;
    setObjectName("formProfile");
    setWindowTitle("Auto Complete Values");
}

TformProfile::~TformProfile()
{
    if (formProfile == this)
        formProfile = nullptr;
}

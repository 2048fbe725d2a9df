#include "uFormSettings.h"

TformSettings* formSettings = nullptr;

TformSettings::TformSettings(QWidget* parent) : QWidget(parent)
{
    formSettings = this;
    setObjectName("formSettings");
    setWindowTitle("Settings");
}

TformSettings::~TformSettings()
{
    if (formSettings == this)
        formSettings = nullptr;
}

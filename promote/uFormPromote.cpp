#include "uFormPromote.h"

TformPromote* formPromote = nullptr;

TformPromote::TformPromote(QWidget* parent) : QWidget(parent)
{
    formPromote = this;
    setObjectName("formPromote");
    setWindowTitle("Promote");
}

TformPromote::~TformPromote()
{
    if (formPromote == this)
        formPromote = nullptr;
}

#include "uFormNewLink.h"

TformNewLink* formNewLink = nullptr;

TformNewLink::TformNewLink(QWidget* parent) : QDialog(parent)
{
    formNewLink = this;
    setObjectName("formNewLink");
    setWindowTitle("New Outgoing Link");
}

TformNewLink::~TformNewLink()
{
    if (formNewLink == this)
        formNewLink = nullptr;
}
